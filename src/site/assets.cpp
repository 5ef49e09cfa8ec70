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
  var data = { meta: null, postings: {}, texts: {}, messages: {} };
  window.talvernIndex = {
    meta: function (m) { data.meta = m; },
    postings: function (n, d) { data.postings[n] = d; },
    texts: function (n, d) { data.texts[n] = d; },
    messages: function (n, d) { data.messages[n] = d; },
    seqs: function (d) { data.seqs = decode(d); },
    fold: function (text) { return fold(text); }
  };
  function load(name, have) {
    if (have()) return Promise.resolve();
    return new Promise(function (resolve, reject) {
      var s = document.createElement('script');
      s.src = 's/i/' + name + '.js';
      s.onload = function () { resolve(); };
      s.onerror = function () { reject(new Error(name)); };
      document.head.appendChild(s);
    });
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
  function decode(list) {
    var out = [], last = 0, parts = list.split(',');
    for (var k = 0; k < parts.length; ++k) { last += parseInt(parts[k], 36); out.push(last); }
    return out;
  }
  function intersect(a, b) {
    var out = [], i = 0, j = 0;
    while (i < a.length && j < b.length) {
      if (a[i] < b[j]) ++i; else if (a[i] > b[j]) ++j; else { out.push(a[i]); ++i; ++j; }
    }
    return out;
  }
  function segmentOf(v) {
    var s = data.meta.segments, low = 0, high = s.length;
    while (high - low > 1) { var mid = (low + high) >>> 1; if (s[mid] <= v) low = mid; else high = mid; }
    return low;
  }
  // The messages' places in the archive's order whose versions hold every word.
  function search(query) {
    var split = words(query);
    if (split.problem) return Promise.reject(new Error(split.problem));
    var folded = [], keys = {};
    for (var w = 0; w < split.words.length; ++w) {
      var cps = fold(split.words[w]);
      if (cps.indexOf(0) >= 0) return Promise.reject(new Error('語に U+0000 は入りません'));
      folded.push(String.fromCodePoint.apply(null, cps));
      if (cps.length === 1) keys[String.fromCodePoint(cps[0])] = [cps[0]];
      for (var k = 0; k + 1 < cps.length; ++k) keys[String.fromCodePoint(cps[k], cps[k + 1])] = [cps[k], cps[k + 1]];
    }
    if (folded.length === 0) return Promise.resolve([]);
    return load('meta', function () { return data.meta !== null; }).then(function () {
      var names = Object.keys(keys), buckets = {};
      names.forEach(function (key) { buckets[keyHash(keys[key]) & (data.meta.buckets - 1)] = true; });
      return Promise.all(Object.keys(buckets).map(function (b) {
        return load('p/' + b, function () { return data.postings[b] !== undefined; });
      })).then(function () {
        var candidates = null;
        for (var i = 0; i < names.length; ++i) {
          var b = keyHash(keys[names[i]]) & (data.meta.buckets - 1);
          var list = Object.prototype.hasOwnProperty.call(data.postings[b], names[i]) ? decode(data.postings[b][names[i]]) : [];
          candidates = candidates === null ? list : intersect(candidates, list);
        }
        if (candidates === null) {
          candidates = [];
          for (var v = 0; v < data.meta.versions; ++v) candidates.push(v);
        }
        // A word of one or two characters is its own key: its postings are
        // its versions. Only longer words are looked for in the texts.
        var exact = folded.every(function (word) { return Array.from(word).length <= 2; });
        if (exact && candidates.length > 0) {
          return load('seqs', function () { return data.seqs !== undefined; }).then(function () {
            var found = [], last = -1;
            candidates.forEach(function (v) { var seq = data.seqs[v]; if (seq !== last) { found.push(seq); last = seq; } });
            return found;
          });
        }
        var segments = {};
        candidates.forEach(function (v) { segments[segmentOf(v)] = true; });
        return Promise.all(Object.keys(segments).map(function (s) {
          return load('t/' + s, function () { return data.texts[s] !== undefined; });
        })).then(function () {
          var found = [], seen = {};
          candidates.forEach(function (v) {
            var s = segmentOf(v), row = data.texts[s][v - data.meta.segments[s]];
            var all = folded.every(function (word) {
              for (var f = 1; f <= 4; ++f) if (row[f].indexOf(word) >= 0) return true;
              return false;
            });
            if (all && !seen[row[0]]) { seen[row[0]] = true; found.push(row[0]); }
          });
          found.sort(function (a, b) { return a - b; });
          return found;
        });
      });
    });
  }
  // The results from `from` on, kPage of them, with links on to the others.
  var kPage = 200;
  function show(found, query, from) {
    var shown = found.slice(from, from + kPage), chunks = {};
    shown.forEach(function (seq) { chunks[Math.floor(seq / data.meta.chunk)] = true; });
    return Promise.all(Object.keys(chunks).map(function (c) {
      return load('r/' + c, function () { return data.messages[c] !== undefined; });
    })).then(function () {
      var list = document.getElementById('results');
      list.setAttribute('start', String(from + 1));
      shown.forEach(function (seq) {
        var m = data.messages[Math.floor(seq / data.meta.chunk)][seq % data.meta.chunk];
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
  var q = new URLSearchParams(window.location.search).get('q');
  if (q === null) return;
  document.getElementById('q').value = q;
  document.getElementById('status').textContent = '検索中…';
  var from = Math.max(0, parseInt(new URLSearchParams(window.location.search).get('from') || '0', 10) || 0);
  search(q).then(function (found) {
    if (found.length === 0 && !data.meta) {
      document.getElementById('status').textContent = '0 件';
      document.body.setAttribute('data-found', '0');
      document.body.setAttribute('data-search', 'done');
      return;
    }
    return show(found, q, from);
  }).catch(function (e) {
    document.getElementById('status').textContent = e.message;
    document.body.setAttribute('data-search', 'failed');
  });
})();
)js";

}  // namespace talvern
