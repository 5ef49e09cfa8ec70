// The site's style and the search page's script, written as they are.
#include "site/search_data.h"

namespace talvern {

// Fixed-width blocks in fonts whose full-width characters are exactly two
// half-width ones, so the log's alignment holds.
const char kSiteStyle[] = R"css(:root { color-scheme: light dark; --fg: #1a1a1a; --bg: #ffffff; --muted: #4a4a4a; --link: #0b4f9c; --line: #c8c8c8; --block: #f4f4f0; }
@media (prefers-color-scheme: dark) { :root { --fg: #e8e8e8; --bg: #161616; --muted: #b8b8b8; --link: #8cc4ff; --line: #444444; --block: #222222; } }
body { margin: 0 auto; max-width: 60rem; padding: 0 1rem 2rem; color: var(--fg); background: var(--bg); font-family: sans-serif; line-height: 1.5; }
a { color: var(--link); }
header nav { padding: 0.5rem 0; border-bottom: 1px solid var(--line); }
header nav a { margin-right: 1rem; }
h1 { font-size: 1.5rem; }
h2 { font-size: 1.15rem; margin: 0.25rem 0; }
table { border-collapse: collapse; width: 100%; }
th, td { border-bottom: 1px solid var(--line); padding: 0.25rem 0.5rem; text-align: left; vertical-align: top; }
.meta, .parent, .replies, .room { color: var(--muted); margin: 0.25rem 0; }
.message { border-top: 1px solid var(--line); padding: 0.5rem 0; }
.d1 { margin-left: 1rem; } .d2 { margin-left: 2rem; } .d3 { margin-left: 3rem; } .d4 { margin-left: 4rem; }
.d5 { margin-left: 5rem; } .d6 { margin-left: 6rem; } .d7 { margin-left: 7rem; } .d8 { margin-left: 8rem; } .d9 { margin-left: 9rem; }
pre.text { font-family: "MS Gothic", "ＭＳ ゴシック", "IPAGothic", "IPAゴシック", "Noto Sans Mono CJK JP", monospace; font-size: 1rem; line-height: 1.4;
  background: var(--block); padding: 0.5rem; overflow-x: auto; white-space: pre; font-variant-ligatures: none; font-kerning: none; }
pre.text:focus { outline: 2px solid var(--link); }
.pages span { font-weight: bold; margin-right: 0.5rem; }
.pages a { margin-right: 0.5rem; }
@media (max-width: 40rem) { .d1, .d2, .d3, .d4, .d5, .d6, .d7, .d8, .d9 { margin-left: 0.5rem; } th, td { padding: 0.2rem 0.25rem; font-size: 0.85rem; overflow-wrap: anywhere; } body { padding: 0 0.5rem 2rem; } }
@media print { header, .pages, form { display: none; } pre.text { white-space: pre-wrap; overflow: visible; } a { color: inherit; } }
)css";

const char kSearchScript[] = R"js(// The archive's search in the page: the words folded as the command line
// folds them, the index's scripts loaded only as the query needs them.
(function () {
  'use strict';
  var F = talvernFold;
  var MANY = 0x80000000, JOINS = 0x40000000, CP = 0x1FFFFF;
  var data = { meta: null, postings: {}, messages: {}, decoded: {} };
  window.talvernIndex = {
    meta: function (m) {
      m.segments.forEach(function (g) { g.seqs = places(varints(g.seqs)); });
      var at = 0;
      m.runs = varints(m.runs).map(function (step) { at += step; return at; });
      data.meta = m;
    },
    postings: function (g, b, d) { data.postings[g + '/' + b] = d; },
    messages: function (n, d) { data.messages[n] = d; },
    fold: function (text) { return fold(text); }
  };
  // Varints: base-45 digits, least first; a digit of the last 45 goes on.
  var DIGITS = "#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}", VALUE = [];
  for (var d = 0; d < DIGITS.length; ++d) VALUE[DIGITS.charCodeAt(d)] = d;
  function varints(text) {
    var out = [], v = 0, scale = 1;
    for (var i = 0; i < text.length; ++i) {
      var c = VALUE[text.charCodeAt(i)];
      if (c >= 45) { v += (c - 45) * scale; scale *= 45; } else { out.push(v + c * scale); v = 0; scale = 1; }
    }
    return out;
  }
  // Each place's message in the archive's order, or -1 for a version gone.
  function places(steps) {
    var last = 0;
    return steps.map(function (s) {
      if (s === 0) return -1;
      last += (s - 1) % 2 ? -(s / 2) : (s - 1) / 2;
      return last;
    });
  }
  // A key's places: the first, then each step less one; a triple's with
  // where it stands in each (2n + 1 for one more to come, else 2n; the
  // first from 0, the rest from the one before, less one).
  function postingsOf(text, triple) {
    var places = [], from = [], at = [], v = 0, scale = 1, last = -1, inPlace = false, lastAt = -1;
    for (var i = 0; i < text.length; ++i) {
      var c = VALUE[text.charCodeAt(i)];
      if (c >= 45) { v += (c - 45) * scale; scale *= 45; continue; }
      v += c * scale;
      if (!inPlace) {
        last = last < 0 ? v : last + 1 + v;
        places.push(last);
        if (triple) { from.push(at.length); inPlace = true; lastAt = -1; }
      } else {
        lastAt = lastAt < 0 ? Math.floor(v / 2) : lastAt + 1 + Math.floor(v / 2);
        at.push(lastAt);
        inPlace = v % 2 === 1;
      }
      v = 0;
      scale = 1;
    }
    from.push(at.length);
    return { places: places, from: from, at: at };
  }
  // A script of the index is read once a page: what it defines is kept in
  // `data` by its name, and a read under way is shared by every query asking.
  var reading = {};
  function load(name, have) {
    if (have()) return Promise.resolve();
    if (reading[name]) return reading[name];
    return (reading[name] = new Promise(function (resolve, reject) {
      var s = document.createElement('script');
      s.src = 's/i/' + name + '.js';
      s.onload = function () { delete reading[name]; resolve(); };
      s.onerror = function () { delete reading[name]; reject(new Error(name)); };
      document.head.appendChild(s);
    }));
  }
  function entry(cp) { return F.entries[F.blockOf[cp >>> 8] * 256 + (cp & 255)]; }
  function pair(a, b) {
    var low = 0, high = F.pairs.length / 3;
    while (low < high) {
      var mid = (low + high) >>> 1, f = F.pairs[3 * mid], s = F.pairs[3 * mid + 1];
      if (f < a || (f === a && s < b)) low = mid + 1; else high = mid;
    }
    if (3 * low < F.pairs.length && F.pairs[3 * low] === a && F.pairs[3 * low + 1] === b) return F.pairs[3 * low + 2];
    return -1;
  }
  // A text's fold as code points (a lone surrogate is U+FFFD, as in UTF-8).
  function fold(text) {
    var out = [], held = 0, holding = false;
    function take(cp, mayJoin) {
      if (!holding) { held = cp; holding = true; return; }
      if (mayJoin) {
        var j = pair(held, cp);
        if (j >= 0) {
          if ((j & MANY) === 0) { held = j & CP; return; }
          var at = j & CP, n = (j >>> 21) & 511;
          for (var k = 0; k + 1 < n; ++k) out.push(F.pool[at + k]);
          held = F.pool[at + n - 1];
          return;
        }
      }
      out.push(held);
      held = cp;
    }
    for (var ch of text) {
      var cp = ch.codePointAt(0);
      if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
      var e = entry(cp);
      if (e === 0) take(cp, false);
      else if ((e & MANY) === 0) take(e & CP, (e & JOINS) !== 0);
      else {
        var start = e & CP, length = (e >>> 21) & 511;
        take(F.pool[start], (e & JOINS) !== 0);
        for (var i = 1; i < length; ++i) take(F.pool[start + i], true);
      }
    }
    if (holding) out.push(held);
    return out;
  }
  // Words split at blanks (U+0020, U+3000); a word in double quotes keeps its blanks.
  function words(text) {
    var list = [], i = 0, n = text.length;
    function blank(c) { return c === ' ' || c === '\u3000'; }
    while (i < n) {
      if (blank(text[i])) { ++i; continue; }
      var start = i, quoted = false, quotes = 0;
      while (i < n) {
        if (text[i] === '"') { quoted = !quoted; ++quotes; ++i; continue; }
        if (!quoted && blank(text[i])) break;
        ++i;
      }
      if (quoted) return { problem: 'ダブルクォートが閉じていません' };
      var word = text.slice(start, i);
      if (quotes === 2 && word[0] === '"' && word[word.length - 1] === '"') word = word.slice(1, -1);
      else if (quotes !== 0) return { problem: 'ダブルクォートは語全体を囲みます' };
      if (word.length === 0) continue;
      if (list.length === 32) return { problem: '語は 32 まで' };
      list.push(word);
    }
    return { words: list };
  }
  function keyHash(cps) {
    var h = 2166136261;
    for (var k = 0; k < cps.length; ++k) h = Math.imul(h ^ cps[k], 16777619) >>> 0;
    return h;
  }
  function intersect(a, b) {
    var out = [], i = 0, j = 0;
    while (i < a.length && j < b.length) {
      if (a[i] < b[j]) ++i; else if (a[i] > b[j]) ++j; else { out.push(a[i]); ++i; ++j; }
    }
    return out;
  }
  function loadAll(names, have) {
    return Promise.all(names.map(function (name) { return load(name, function () { return have(name); }); }));
  }
  // Whether the word whose triples are `lists` (each with where it stands)
  // is in the place: somewhere each triple stands one after the one before.
  function standsInOrder(lists, place, cursors) {
    for (var i = 0; i < lists.length; ++i) {
      while (lists[i].places[cursors[i]] < place) ++cursors[i];
    }
    var first = lists[0], k0 = cursors[0];
    for (var a = first.from[k0]; a < first.from[k0 + 1]; ++a) {
      var start = first.at[a], all = true;
      for (var t = 1; t < lists.length && all; ++t) {
        var l = lists[t], k = cursors[t], found = false;
        for (var b = l.from[k]; b < l.from[k + 1] && !found; ++b) found = l.at[b] === start + t;
        all = found;
      }
      if (all) return true;
    }
    return false;
  }
  // One segment's places whose versions hold every word: the keys'
  // postings intersected; a word of four characters or more where its
  // triples stand one after another.
  function searchSegment(g, keys, longWords) {
    var files = {};
    keys.forEach(function (key) { files[g.id + '/p/' + (keyHash(key.cps) & (g.buckets - 1))] = true; });
    return loadAll(Object.keys(files), function (n) { return data.postings[n.replace('/p/', '/')] !== undefined; }).then(function () {
      var decoded = {};
      keys.forEach(function (key) {
        var name = g.id + '/' + key.text;
        if (!Object.prototype.hasOwnProperty.call(data.decoded, name)) {
          var bucket = data.postings[g.id + '/' + (keyHash(key.cps) & (g.buckets - 1))];
          data.decoded[name] = Object.prototype.hasOwnProperty.call(bucket, key.text) ? postingsOf(bucket[key.text], key.cps.length === 3)
            : { places: [], from: [0], at: [] };
        }
        decoded[key.text] = data.decoded[name];
      });
      var lists = keys.map(function (key) { return decoded[key.text].places; });
      lists.sort(function (a, b) { return a.length - b.length; });
      var candidates = lists[0];
      for (var i = 1; i < lists.length && candidates.length > 0; ++i) candidates = intersect(candidates, lists[i]);
      longWords.forEach(function (word) {
        var triples = word.triples.map(function (t) { return decoded[t]; }), cursors = triples.map(function () { return 0; });
        candidates = candidates.filter(function (place) { return standsInOrder(triples, place, cursors); });
      });
      return candidates;
    });
  }
  // The messages' places in the archive's order whose versions hold every word.
  function search(query) {
    var split = words(query);
    if (split.problem) return Promise.reject(new Error(split.problem));
    var keys = {}, longWords = [];
    for (var w = 0; w < split.words.length; ++w) {
      var cps = fold(split.words[w]);
      if (cps.indexOf(0) >= 0) return Promise.reject(new Error('語に U+0000 は入りません'));
      if (cps.length > 3) {
        var triples = [];
        for (var t = 0; t + 3 <= cps.length; ++t) triples.push(String.fromCodePoint.apply(null, cps.slice(t, t + 3)));
        longWords.push({ triples: triples });
      }
      for (var k = 0; k + Math.min(cps.length, 3) <= cps.length; ++k) {
        var part = cps.slice(k, k + Math.min(cps.length, 3));
        keys[String.fromCodePoint.apply(null, part)] = { text: String.fromCodePoint.apply(null, part), cps: part };
      }
    }
    var list = Object.keys(keys).map(function (k) { return keys[k]; });
    if (list.length === 0) return Promise.resolve([]);
    return load('meta', function () { return data.meta !== null; }).then(function () {
      return Promise.all(data.meta.segments.map(function (g) { return searchSegment(g, list, longWords); }));
    }).then(function (each) {
      var found = [];
      each.forEach(function (placesFound, s) {
        var seqs = data.meta.segments[s].seqs;
        placesFound.forEach(function (place) { if (seqs[place] >= 0) found.push(seqs[place]); });
      });
      found.sort(function (a, b) { return a - b; });
      return found.filter(function (seq, k) { return k === 0 || found[k - 1] !== seq; });
    });
  }
  // The results from `from` on, kPage of them, with links on to the others.
  var kPage = 50;
  function show(found, query, from, current) {
    var shown = found.slice(from, from + kPage), chunks = {};
    // A message's line: in its room's chunks, counted from the room's first.
    function lineOf(seq) {
      var runs = data.meta.runs, low = 0, high = runs.length;
      while (high - low > 1) { var mid = (low + high) >>> 1; if (runs[mid] <= seq) low = mid; else high = mid; }
      var n = seq - runs[low];
      return { file: data.meta.runNames[low] + '-' + Math.floor(n / data.meta.chunk), at: n % data.meta.chunk };
    }
    shown.forEach(function (seq) { chunks[lineOf(seq).file] = true; });
    return Promise.all(Object.keys(chunks).map(function (c) {
      return load('r/' + c, function () { return data.messages[c] !== undefined; });
    })).then(function () {
      if (!current()) return;
      var list = document.getElementById('results');
      list.setAttribute('start', String(from + 1));
      shown.forEach(function (seq) {
        var line = lineOf(seq), m = data.messages[line.file][line.at];
        var li = document.createElement('li'), a = document.createElement('a');
        a.href = m[1];
        a.textContent = m[2];
        li.setAttribute('data-message-id', m[0]);
        li.appendChild(a);
        list.appendChild(li);
      });
      document.getElementById('status').textContent = found.length + ' 件' +
        (found.length > shown.length ? '（' + (from + 1) + '–' + (from + shown.length) + ' 件目）' : '');
      var pages = document.getElementById('pages');
      [[from - kPage, '前の ' + kPage + ' 件'], [from + kPage, '次の ' + kPage + ' 件']].forEach(function (p) {
        if (p[0] < 0 || p[0] >= found.length) return;
        var a = document.createElement('a');
        a.href = 'search.html?q=' + encodeURIComponent(query) + '&from=' + p[0];
        a.textContent = p[1];
        pages.appendChild(a);
        pages.appendChild(document.createTextNode(' '));
      });
      document.body.setAttribute('data-found', String(found.length));
      document.body.setAttribute('data-search', 'done');
    });
  }
  // A query: its results in place of the last one's. One asked while an
  // earlier one still reads its scripts leaves that one unshown.
  var asked = 0;
  function run(q, from) {
    var mine = ++asked, current = function () { return mine === asked; };
    var box = document.getElementById('q');
    if (box.value !== q) box.value = q;
    document.getElementById('status').textContent = '検索中…';
    search(q).then(function (found) {
      if (!current()) return;
      document.getElementById('results').textContent = '';
      document.getElementById('pages').textContent = '';
      if (found.length === 0 && !data.meta) {
        document.getElementById('status').textContent = '0 件';
        document.body.setAttribute('data-found', '0');
        document.body.setAttribute('data-search', 'done');
        return;
      }
      return show(found, q, from, current);
    }).catch(function (e) {
      if (!current()) return;
      document.getElementById('results').textContent = '';
      document.getElementById('pages').textContent = '';
      document.getElementById('status').textContent = e.message;
      document.body.setAttribute('data-search', 'failed');
    });
  }
  function ask(search) {
    var params = new URLSearchParams(search), q = params.get('q');
    if (q === null) return false;
    run(q, Math.max(0, parseInt(params.get('from') || '0', 10) || 0));
    return true;
  }
  ask(window.location.search);
  // Further queries in this page, so the scripts read stay read: the box
  // and the links to other pages of results answer here, the address
  // changed as a visit would (a browser refusing that goes to the page).
  if (!window.history || !history.pushState) return;
  var form = document.getElementById('q').form;
  if (!form) return;
  function visit(address, event) {
    try { history.pushState(null, '', address); } catch (e) { return; }
    event.preventDefault();
    document.body.removeAttribute('data-search');
    ask(window.location.search);
  }
  form.addEventListener('submit', function (event) {
    visit('search.html?q=' + encodeURIComponent(document.getElementById('q').value), event);
  });
  document.getElementById('pages').addEventListener('click', function (event) {
    var a = event.target.closest('a');
    if (!a || event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) return;
    visit(a.getAttribute('href'), event);
  });
  window.addEventListener('popstate', function () {
    document.body.removeAttribute('data-search');
    if (!ask(window.location.search)) {
      ++asked;
      ['results', 'pages', 'status'].forEach(function (id) { document.getElementById(id).textContent = ''; });
      document.getElementById('q').value = '';
    }
  });
})();
)js";

}  // namespace talvern
