// The archive's site in real browsers: Debian's chromium (headless) and
// firefox-esr, driven by puppeteer-core, the pages opened from file://.
//   node site_test.js TALVERN-ARCHIVE SOURCE-ROOT OUT-FOLDER
// Screenshots land in OUT-FOLDER/site-screenshots.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync, spawnSync } = require('child_process');
let puppeteer, axeSource;
try {
  puppeteer = require('puppeteer-core');
  axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
} catch (e) {
  // The drivers come from tests/site/package-lock.json, installed by hand or by .ci/run.
  console.error('site test: puppeteer-core or axe-core is not installed: run npm ci --prefix tests/site');
  process.exit(1);
}

const [program, root, out] = process.argv.slice(2);
let failures = 0, passes = 0;
function check(ok, what) {
  if (ok) { ++passes; } else { ++failures; console.log('FAILED: ' + what); }
}

// The archive: the example log and one whose titles, handles and texts hold markup.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'talvern-site-'));
const archive = path.join(work, 'archive');
// versions.log: another, shorter copy of the markup log's 011, with words of its own.
// (Added one by one, so the search's index is in segments, one an add.)
for (const log of [path.join(root, 'examples/conference.log'), path.join(__dirname, 'markup.log'), path.join(__dirname, 'versions.log')]) {
  execFileSync(program, ['add', archive, log], { stdio: 'pipe' });
}
const site = path.join(archive, 'site');
const url = (name) => 'file://' + path.join(site, name);

function cliSearch(words) {
  const r = spawnSync(program, ['search', archive, '--json', '--', ...words], { encoding: 'utf8' });
  return r.stdout.split('\n').filter(Boolean).map((l) => JSON.parse(l).message_id);
}

// Every link of every page leads to a file and an anchor of the site.
function checkLinks(site) {
  const pages = [];
  (function walk(dir) {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) walk(p); else if (p.endsWith('.html')) pages.push(p);
    }
  })(site);
  const ids = new Map();
  const idsOf = (file) => {
    if (!ids.has(file)) ids.set(file, new Set([...fs.readFileSync(file, 'utf8').matchAll(/ id="([^"]+)"/g)].map((m) => m[1])));
    return ids.get(file);
  };
  let bad = 0, links = 0;
  for (const page of pages) {
    const html = fs.readFileSync(page, 'utf8');
    for (const m of html.matchAll(/(?:href|src)="([^"]*)"/g)) {
      ++links;
      const [file, anchor] = m[1].replace(/&amp;/g, '&').split('#');
      const target = path.resolve(path.dirname(page), file || path.basename(page));
      if (!target.startsWith(site) || !fs.existsSync(target) || (anchor && !idsOf(target).has(anchor))) {
        ++bad;
        console.log('  a link that leads nowhere: ' + path.relative(site, page) + ' -> ' + m[1]);
      }
    }
    check(!/<[a-z][^>]*\son[a-z]+\s*=/i.test(html) && !/<script>/.test(html), 'no inline script or handler in ' + page);
    check(/^[a-z0-9\/.-]+$/.test(path.relative(site, page)), 'a file name of [a-z0-9-]: ' + page);
  }
  check(bad === 0 && links > 50, 'every link resolves (' + links + ' links)');
  return pages;
}

async function watch(page, problems) {
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('requestfailed', (r) => problems.push('failed request: ' + r.url()));
  // data: is the browser's own (Firefox asks for a built-in font so); nothing else but the folder's files.
  page.on('request', (r) => { if (!/^(file:\/\/|data:)/.test(r.url())) problems.push('request out: ' + r.url()); });
}

async function searchIn(page, query) {
  await page.goto(url('search.html') + '?q=' + encodeURIComponent(query));
  await page.waitForSelector('body[data-search]', { timeout: 20000 });
  return page.$$eval('#results li', (lis) => lis.map((li) => li.getAttribute('data-message-id')));
}

async function run(name, launch) {
  console.log('== ' + name);
  const browser = await puppeteer.launch(launch);
  const problems = [];
  try {
    const page = await browser.newPage();
    await watch(page, problems);
    await page.setViewport({ width: 1280, height: 800 });
    // index -> forum -> room -> thread, by clicking.
    await page.goto(url('index.html'));
    await Promise.all([page.waitForNavigation(), page.click('xpath/.//a[text()="FPCGAME"]')]);
    check(/\/f\/[0-9a-f]{16}\.html$/.test(page.url()), name + ': a forum page');
    await Promise.all([page.waitForNavigation(), page.click('xpath/.//a[text()="ゲーム全般"]')]);
    check(/\/r\/[0-9a-f]{16}\/1\.html$/.test(page.url()), name + ': a room page');
    await Promise.all([page.waitForNavigation(), page.click('xpath/.//a[text()="新作ＲＰＧの感想"]')]);
    const thread = await page.evaluate(() => [...document.querySelectorAll('article')].map((a) => ({
      number: a.querySelector('.meta').textContent.split(' ')[0], depth: a.className, parent: (a.querySelector('.parent a') || {}).textContent || '' })));
    check(thread.length === 2 && thread[0].number === 'No.001' && thread[1].number === 'No.002' &&
          thread[1].depth.includes('d1') && thread[1].parent.startsWith('No.001'), name + ': 002 under 001 ' + JSON.stringify(thread));
    // The fixed-width block: a full-width character is two half-width ones.
    const widths = await page.evaluate(() => {
      const pre = document.querySelector('pre.text');
      const probe = document.createElement('pre');
      probe.className = 'text';
      document.querySelector('main').appendChild(probe);
      const width = (s) => { probe.textContent = s; const r = document.createRange(); r.selectNodeContents(probe.firstChild); return r.getBoundingClientRect().width; };
      const w = { full: width('全全全全全全全全全全'), half: width('aaaaaaaaaaaaaaaaaaaa'), kana: width('ｱｱｱｱｱｱｱｱｱｱｱｱｱｱｱｱｱｱｱｱ'), blank: width('　　　　　　　　　　'), font: getComputedStyle(pre).fontFamily };
      probe.remove();
      return w;
    });
    check(Math.abs(widths.full - widths.half) < 0.5 && Math.abs(widths.kana - widths.half) < 0.5 && Math.abs(widths.blank - widths.half) < 0.5,
          name + ': full-width characters twice the half-width ones ' + JSON.stringify(widths));
    // Search: the command line's messages, in its order.
    // Full-width, half-width and cased forms; words of one, two and more
    // characters; several words and quoted ones; a handle, an ID, markup; a
    // word only an older version holds (in half-width kana that join); the
    // wave dash code page 932 writes two ways; words found nowhere.
    const queries = ['ＲＰＧ', 'rpg', 'ｒｐｇ', '炎', 'の', 'す', 'ゲーム', 'ｅｍｓ　ｘｍｓ', 'EMS XMS', '"全角の　並び"', '"AB  half"',
      'すずき', 'abc01234', '<script>', '"><img', 'ガイド', 'ｶﾞｲﾄﾞ', '古い', '～波', '〜波', 'ない語です', '炎 rpg', 'ｶ'];
    let found = 0;
    for (const q of queries) {
      const got = await searchIn(page, q);
      const want = cliSearch([q]);
      found += want.length;
      check(JSON.stringify(got) === JSON.stringify(want), name + ': search ' + q + ' ' + JSON.stringify(got) + ' against ' + JSON.stringify(want));
    }
    check(found > 30, name + ': the queries find messages (' + found + ')');
    // Asked again in the page's box, as a user does: answered in the page
    // (the address changed, the document the same), each index script read
    // once, a query asked before reading none, and Back showing the query before.
    const idsShown = () => page.$$eval('#results li', (lis) => lis.map((li) => li.getAttribute('data-message-id')));
    const scriptsRead = () => page.$$eval('script[src]', (list) => list.map((s) => s.getAttribute('src')));
    const askInPage = async (q) => {
      await page.$eval('#q', (box, q) => { box.value = q; }, q);
      await page.focus('#q');
      await page.keyboard.press('Enter');
      await page.waitForSelector('body[data-search]', { timeout: 20000 });
      return idsShown();
    };
    await page.goto(url('search.html'));
    await page.evaluate(() => { window.talvernStayed = true; });
    const inPage = [...queries].reverse().concat(queries.slice(0, 4));
    let apart = [];
    for (const q of inPage) {
      if (JSON.stringify(await askInPage(q)) !== JSON.stringify(cliSearch([q]))) apart.push(q);
    }
    check(apart.length === 0, name + ': queries asked in one page give the command line\'s messages (apart: ' + apart.join(' ') + ')');
    const read = await scriptsRead();
    await askInPage(queries[1]);
    const readAgain = await scriptsRead();
    await page.evaluate(() => { document.body.removeAttribute('data-search'); history.back(); });
    await page.waitForSelector('body[data-search]', { timeout: 20000 });
    const back = await idsShown();
    const stay = await page.evaluate(() => [window.talvernStayed === true, new URLSearchParams(location.search).get('q'), document.getElementById('q').value]);
    check(stay[0] && stay[1] === queries[3] && stay[2] === queries[3] && JSON.stringify(back) === JSON.stringify(cliSearch([queries[3]])),
          name + ': the queries answered in one page, Back the one before ' + JSON.stringify(stay));
    check(new Set(read).size === read.length && readAgain.length === read.length,
          name + ': each index script read once a page (' + read.length + ' read, ' + readAgain.length + ' after a query asked before)');
    // A query asked while one before it is still under way: only the last one's results.
    await page.goto(url('search.html') + '?q=rpg');
    await page.waitForSelector('body[data-search]', { timeout: 20000 });
    await page.evaluate(() => {
      const box = document.getElementById('q');
      for (const q of ['rpg', '炎 rpg']) { box.value = q; box.form.requestSubmit(); }
    });
    await page.waitForSelector('body[data-search]', { timeout: 20000 });
    check(JSON.stringify(await idsShown()) === JSON.stringify(cliSearch(['炎', 'rpg'])) && cliSearch(['炎', 'rpg']).length !== cliSearch(['rpg']).length,
          name + ': of two queries asked at once, the last one\'s results');
    // Many results: 50 a page, the pages one after another the command line's list.
    const long = path.join(work, 'long');
    const pagesOf = [];
    let next = 'file://' + path.join(long, 'site/search.html') + '?q=' + encodeURIComponent('text');
    while (next && pagesOf.length < 30) {
      await page.goto(next);
      await page.waitForSelector('body[data-search]', { timeout: 20000 });
      pagesOf.push(await page.$$eval('#results li', (lis) => lis.map((li) => li.getAttribute('data-message-id'))));
      next = await page.evaluate(() => { const a = [...document.querySelectorAll('#pages a')].find((x) => x.textContent.startsWith('次')); return a ? a.href : null; });
    }
    const longWant = spawnSync(program, ['search', long, '--json', 'text'], { encoding: 'utf8' }).stdout.split('\n').filter(Boolean).map((l) => JSON.parse(l).message_id);
    check(pagesOf.map((x) => x.length).join() === Array(22).fill(50).join() && JSON.stringify(pagesOf.flat()) === JSON.stringify(longWant),
          name + ': 1,100 results on pages of 50 (' + pagesOf.map((x) => x.length) + ')');
    // The links to the next pages followed in the page: the same pages.
    await page.goto('file://' + path.join(long, 'site/search.html') + '?q=' + encodeURIComponent('text'));
    await page.waitForSelector('body[data-search]', { timeout: 20000 });
    await page.evaluate(() => { window.talvernStayed = true; });
    const followed = [await idsShown()];
    while (followed.length < 3) {
      await page.evaluate(() => [...document.querySelectorAll('#pages a')].find((x) => x.textContent.startsWith('次')).click());
      await page.waitForSelector('body[data-search]', { timeout: 20000 });
      followed.push(await idsShown());
    }
    check(await page.evaluate(() => window.talvernStayed === true && location.search.endsWith('from=100')) &&
          JSON.stringify(followed) === JSON.stringify(pagesOf.slice(0, 3)), name + ': the next pages of results followed in the page');
    // Typed into the index page's box, as a user does.
    await page.goto(url('index.html'));
    await page.type('#q', 'ＥＭＳ');
    await Promise.all([page.waitForNavigation(), page.keyboard.press('Enter')]);
    await page.waitForSelector('body[data-search]', { timeout: 20000 });
    const typed = await page.$$eval('#results li', (lis) => lis.map((li) => li.getAttribute('data-message-id')));
    check(typed.length > 0 && JSON.stringify(typed) === JSON.stringify(cliSearch(['ＥＭＳ'])), name + ': the index page\'s search box ' + JSON.stringify(typed));
    // A result leads to its message in its thread page.
    await Promise.all([page.waitForNavigation(), page.click('#results li a')]);
    const target = await page.evaluate(() => { const t = document.getElementById(location.hash.slice(1)); return t ? t.tagName : null; });
    check(target === 'ARTICLE', name + ': a result opens its message (' + target + ')');
    await page.goto(url('search.html') + '?q=' + encodeURIComponent('"unended'));
    await page.waitForSelector('body[data-search="failed"]');
    check(spawnSync(program, ['search', archive, '"unended']).status === 2, name + ': a quote not ended is refused by both');
    // Markup in titles, handles and texts shows as its characters.
    await page.goto(url('index.html'));
    await Promise.all([page.waitForNavigation(), page.click('xpath/.//a[text()="FPCGAME"]')]);
    await Promise.all([page.waitForNavigation(), page.click('xpath/.//a[text()="ゲーム全般"]')]);
    await Promise.all([page.waitForNavigation(), page.click('xpath/.//a[text()="<script>alert(1)</script>"]')]);
    const shown = await page.evaluate(() => ({ scripts: document.scripts.length, images: document.images.length, italics: document.querySelectorAll('main i, main b').length, text: document.querySelector('main').textContent }));
    check(shown.scripts === 0 && shown.images === 0 && shown.italics === 0 && shown.text.includes('"><img src=x onerror=alert(2)>') &&
          shown.text.includes('</pre><script>alert(4)</script>') && shown.text.includes('<b>yamada</b>'), name + ': markup escaped ' + JSON.stringify({ ...shown, text: undefined }));
    // axe over each kind of page.
    const kinds = { index: url('index.html'), forum: null, room: null, thread: null, writer: null, month: url('months.html'), logs: url('logs.html'), search: url('search.html') + '?q=rpg' };
    const html = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
    kinds.forum = url(html.match(/href="(f\/[^"]+)"/)[1]);
    const forumHtml = fs.readFileSync(path.join(site, html.match(/href="(f\/[^"]+)"/)[1]), 'utf8');
    kinds.room = url(forumHtml.match(/href="\.\.\/(r\/[^"]+)"/)[1]);
    const roomHtml = fs.readFileSync(path.join(site, forumHtml.match(/href="\.\.\/(r\/[^"]+)"/)[1]), 'utf8');
    kinds.thread = url(roomHtml.match(/href="\.\.\/\.\.\/(t\/[^"]+)"/)[1]);
    const threadHtml = fs.readFileSync(path.join(site, roomHtml.match(/href="\.\.\/\.\.\/(t\/[^"]+)"/)[1]), 'utf8');
    kinds.writer = url(threadHtml.match(/href="\.\.\/\.\.\/(w\/[^"]+)"/)[1]);
    for (const [kind, address] of Object.entries(kinds)) {
      await page.goto(address);
      if (kind === 'search') await page.waitForSelector('body[data-search]');
      await page.evaluate(axeSource);
      const result = await page.evaluate(async () => { const r = await axe.run(document, { preload: false }); return r.violations.map((v) => v.id + ': ' + v.nodes.map((n) => n.target.join(' ')).join(', ')); });
      check(result.length === 0, name + ': axe on the ' + kind + ' page: ' + result.join('; '));
    }
    // Screenshots, wide and narrow.
    if (out) {
      const shots = path.join(out, 'site-screenshots');
      fs.mkdirSync(shots, { recursive: true });
      for (const [w, h] of [[1280, 800], [390, 844]]) {
        await page.setViewport({ width: w, height: h });
        for (const kind of ['index', 'room', 'thread', 'search']) {
          await page.goto(kinds[kind]);
          if (kind === 'search') await page.waitForSelector('body[data-search]');
          await page.screenshot({ path: path.join(shots, `${name}-${kind}-${w}x${h}.png`) });
        }
      }
    }
    await page.close();
    // Without JavaScript, the pages read whole.
    // (Firefox is told by its preference, in a browser of its own.)
    const plainBrowser = launch.browser === 'firefox'
      ? await puppeteer.launch({ ...launch, extraPrefsFirefox: { ...launch.extraPrefsFirefox, 'javascript.enabled': false } }) : browser;
    const plain = await plainBrowser.newPage();
    if (plainBrowser === browser) await plain.setJavaScriptEnabled(false);
    const plainText = { index: 'FPCGAME', forum: 'ゲーム全般', room: '新作ＲＰＧの感想', thread: 'やまださん、どうも。' };
    for (const kind of ['index', 'forum', 'room', 'thread']) {
      await plain.goto(kinds[kind]);
      const text = await plain.evaluate(() => document.body.innerText);
      check(text.includes(plainText[kind]), name + ': ' + kind + ' page without JavaScript');
    }
    await plain.close();
    if (plainBrowser !== browser) await plainBrowser.close();
  } finally {
    await browser.close();
  }
  check(problems.length === 0, name + ': no console error, failed or outgoing request: ' + problems.join('; '));
}

// What a write keeps: the same bytes from the same store, nothing written
// again, the manifest whole, and a thread page whose name changed (an older
// parent arrived) leading on to the new one.
function checkKept() {
  const again = spawnSync(program, ['site', archive], { encoding: 'utf8' });
  check(again.status === 0 && /^site: 0 files written, \d+ unchanged, 0 removed$/m.test(again.stderr), 'a write again writes nothing: ' + again.stderr);
  check(spawnSync('sha256sum', ['-c', '--quiet', 'MANIFEST.sha256'], { cwd: site }).status === 0, 'sha256sum -c of the manifest');
  const other = path.join(work, 'moved');
  const lines = fs.readFileSync(path.join(__dirname, 'markup.log')).toString('latin1').split('\r\n');
  // The reply alone first: its thread is its placeholder parent's.
  fs.writeFileSync(path.join(work, 'reply.log'), Buffer.from([...lines.slice(0, 4), ...lines.slice(8)].join('\r\n'), 'latin1'));
  execFileSync(program, ['add', other, path.join(work, 'reply.log')], { stdio: 'pipe' });
  const before = fs.readFileSync(path.join(other, 'site/index.html'));
  const oldThreads = [];
  (function walk(dir) { for (const e of fs.readdirSync(dir, { withFileTypes: true })) { const p = path.join(dir, e.name); if (e.isDirectory()) walk(p); else oldThreads.push(p); } })(path.join(other, 'site/t'));
  const added = spawnSync(program, ['add', other, path.join(__dirname, 'markup.log')], { encoding: 'utf8' });
  check(/^site: [1-9]\d* files? written/m.test(added.stderr), 'an add says how many files it wrote: ' + added.stderr);
  check(!before.equals(fs.readFileSync(path.join(other, 'site/index.html'))), 'the index written again');
  for (const old of oldThreads) {
    const html = fs.existsSync(old) ? fs.readFileSync(old, 'utf8') : '';
    const lead = html.match(/<li id="m-([0-9a-f]{16})"><a href="([^"]+)"/);
    check(lead !== null && fs.existsSync(path.resolve(path.dirname(old), lead[2].split('#')[0])) && lead[2].endsWith('#m-' + lead[1]),
          'the old thread page leads on: ' + path.relative(other, old));
  }
  check(oldThreads.length === 1, 'one thread page before the parent came');
  // A remove takes its messages' pages away, and the site follows.
  const removed = spawnSync(program, ['remove', other, path.join(__dirname, 'markup.log')], { encoding: 'utf8' });
  check(removed.status === 0 && /^site: \d+ files? written, \d+ unchanged, [1-9]\d* removed$/m.test(removed.stderr) &&
        fs.readFileSync(path.join(other, 'site/index.html'), 'utf8').includes('記事 1 件') &&
        spawnSync('sha256sum', ['-c', '--quiet', 'MANIFEST.sha256'], { cwd: path.join(other, 'site') }).status === 0, 'a remove writes the site again: ' + removed.stderr);
  // A site that cannot be written: the add is kept and the problem named
  // (status 1); the site command fails (status 3). One line each.
  const blocked = path.join(work, 'blocked');
  execFileSync(program, ['add', '--no-site', blocked, path.join(root, 'examples/conference.log')], { stdio: 'pipe' });
  check(!fs.existsSync(path.join(blocked, 'site')), 'add --no-site writes no site');
  fs.writeFileSync(path.join(blocked, 'site'), '');
  const add = spawnSync(program, ['add', blocked, path.join(__dirname, 'markup.log')], { encoding: 'utf8' });
  const siteRun = spawnSync(program, ['site', blocked], { encoding: 'utf8' });
  const line = blocked + '/site: not a folder (the site is a folder of its own)\n';
  check(add.status === 1 && add.stderr.endsWith('talvern-archive: ' + line) && /2 new/.test(add.stderr), 'an add whose site cannot be written: ' + add.status + ' ' + add.stderr);
  check(siteRun.status === 3 && siteRun.stderr === 'talvern-archive: ' + line, 'site where it cannot be written: ' + siteRun.status + ' ' + siteRun.stderr);
}

// The page's fold against the generator's own (tools/make_fold_table.py
// --json): every code point, alone and after a letter, and every pair
// that joins, from the two characters that fold to it.
function checkFold() {
  const json = path.join(work, 'fold.json');
  execFileSync('python3', [path.join(root, 'tools/make_fold_table.py'), path.join(work, 'fold_table.cpp'), '--json', json], { stdio: 'pipe' });
  const want = JSON.parse(fs.readFileSync(json, 'utf8'));
  const vm = require('vm');
  const sandbox = { window: { location: { search: '' } }, URLSearchParams };
  sandbox.window.window = sandbox.window;
  vm.createContext(sandbox);
  vm.runInContext(fs.readFileSync(path.join(site, 's/fold.js'), 'utf8') + '\nwindow.talvernFold = talvernFold;', sandbox);
  vm.runInContext('var talvernFold = window.talvernFold;\n' + fs.readFileSync(path.join(site, 's/search.js'), 'utf8'), sandbox);
  const fold = sandbox.window.talvernIndex.fold;
  let bad = 0;
  for (let cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const expect = want.fold[cp] || [cp];
    const got = fold(String.fromCodePoint(cp));
    if (got.length !== expect.length || got.some((c, k) => c !== expect[k])) {
      if (++bad < 5) console.log('  fold of U+' + cp.toString(16) + ': ' + JSON.stringify(got) + ' against ' + JSON.stringify(expect));
    }
  }
  check(bad === 0, 'the page folds every code point as the table does (' + bad + ' apart)');
  let joined = 0;
  for (const [a, b, c] of want.pairs) {
    const got = fold(String.fromCodePoint(a, b));
    // (A composite of one code point as its own fold gives it.)
    const expect = (c.length === 1 && want.fold[c[0]]) || c;
    if (JSON.stringify(got) === JSON.stringify(expect)) ++joined;
    else if (bad++ < 10) console.log('  pair ' + [a, b] + ': ' + JSON.stringify(got) + ' against ' + JSON.stringify(expect));
  }
  check(joined === want.pairs.length, 'pairs joined as the table joins them (' + joined + ' of ' + want.pairs.length + ')');
}

// The search page's script run in node over a site's files, each index
// script read as the page asks for it; answers the Message-IDs shown on
// the page of results from `from`, or the problem said.
function searchInNode(site, query, from) {
  const vm = require('vm');
  return new Promise((resolve) => {
    const element = () => ({ attributes: {}, children: [], textContent: '', setAttribute(k, v) { this.attributes[k] = v; },
      getAttribute(k) { return this.attributes[k]; }, appendChild(c) { this.children.push(c); } });
    const byId = { results: element(), status: element(), pages: element(), q: element() };
    const body = element();
    body.setAttribute = (k, v) => {
      body.attributes[k] = v;
      if (k === 'data-search') resolve(v === 'done' ? byId.results.children.map((li) => li.getAttribute('data-message-id')) : 'failed: ' + byId.status.textContent);
    };
    const sandbox = { URLSearchParams, Promise, setTimeout, console };
    sandbox.window = sandbox;
    sandbox.location = { search: '?q=' + encodeURIComponent(query) + (from ? '&from=' + from : '') };
    sandbox.document = { body, getElementById: (id) => byId[id], createElement: element, createTextNode: (t) => ({ textContent: t }),
      head: { appendChild(script) {
        setTimeout(() => {
          const file = path.join(site, script.src);
          if (!fs.existsSync(file)) { script.onerror(); return; }
          vm.runInContext(fs.readFileSync(file, 'utf8'), sandbox);
          script.onload();
        }, 0);
      } } };
    vm.createContext(sandbox);
    for (const name of ['s/fold.js', 's/search.js']) vm.runInContext(fs.readFileSync(path.join(site, name), 'utf8'), sandbox);
  });
}

// An archive grown add by add, then a log removed: the index's segments,
// merged when they are many, give the command line's messages at each step.
async function checkSegments() {
  const lines = fs.readFileSync(path.join(__dirname, 'markup.log')).toString('latin1').split('\r\n');
  const grown = path.join(work, 'grown');
  const queries = ['text', 't', 'te', 'tex', 'of 0', 'title 0005', 'text of 00057', 'handle00103', 'ABC01234', '0', '00', 'xt o', 'again', 'of 00012', '012', 'nowhere',
    'abcd', 'x bcdy', 'aaaa', 'aaaaa', 'aaaaaa', '00001text', 'abcx aaaaa'];
  const compare = async (when) => {
    let bad = 0;
    for (const q of queries) {
      const want = spawnSync(program, ['search', grown, '--json', '--', q], { encoding: 'utf8' }).stdout.split('\n').filter(Boolean).map((l) => JSON.parse(l).message_id);
      // Every page of results, one after another.
      let got = [];
      for (let page; (page = await searchInNode(path.join(grown, 'site'), q, got.length)).length > 0 && typeof page !== 'string';) {
        got = got.concat(page);
        if (page.length < 50) break;
      }
      if (JSON.stringify(got) !== JSON.stringify(want)) { ++bad; console.log('  ' + when + ': ' + q + ' ' + JSON.stringify(got).slice(0, 200) + ' against ' + JSON.stringify(want).slice(0, 200)); }
    }
    return bad;
  };
  let bad = 0, most = 0;
  for (let k = 0; k < 11; ++k) {
    const log = [...lines.slice(0, 3), lines[3].slice(0, 2) + 'MES 1'];
    // Each log a room's messages of its own, but the last, which brings
    // messages of the first again with other texts (new versions).
    for (let n = 1; n <= 12; ++n) {
      const number = String(k === 10 ? n : k * 12 + n).padStart(5, '0');
      log.push(`${number}/01100 ABC01234  ${('handle' + number).padEnd(17)}title ${number}`);
      log.push(`       96/07/${String(1 + k).padStart(2, '0')} 10:${String(n).padStart(2, '0')}  00000`);
      log.push(k === 10 ? `text of ${number} again` : `text of ${number}`);
      // (Triples of a word that stand apart, or repeat.)
      if (n === 1) log.push('abcx bcdy aaaaa');
    }
    log.push('CCS(N)>', '');
    const file = path.join(work, `grown${k}.log`);
    fs.writeFileSync(file, Buffer.from(log.join('\r\n'), 'latin1'));
    execFileSync(program, ['add', grown, file], { stdio: 'pipe' });
    most = Math.max(most, (fs.readFileSync(path.join(grown, 'site/s/i/meta.js'), 'utf8').match(/\{id:/g) || []).length);
    if (k === 1 || k >= 7) bad += await compare('after add ' + (k + 1));
  }
  check(most >= 2 && most <= 8, 'the index in at most 8 segments (' + most + ')');
  // A copy of the first log: only sightings new.
  fs.copyFileSync(path.join(work, 'grown0.log'), path.join(work, 'grown-copy.log'));
  execFileSync(program, ['add', grown, path.join(work, 'grown-copy.log')], { stdio: 'pipe' });
  execFileSync(program, ['remove', grown, path.join(work, 'grown3.log')], { stdio: 'pipe' });
  bad += await compare('after a remove');
  const again = spawnSync(program, ['site', grown], { encoding: 'utf8' });
  check(/^site: 0 files written/m.test(again.stderr), 'a grown site written again writes nothing: ' + again.stderr);
  // The pages a site grown add by add keeps are those a site written anew
  // makes (but the search index, in segments of its history).
  const pagesOf = (dir) => new Map(fs.readdirSync(dir, { recursive: true }).filter((n) => !n.startsWith('s/i/') && n !== 'MANIFEST.sha256' &&
    fs.statSync(path.join(dir, n)).isFile()).map((n) => [n, fs.readFileSync(path.join(dir, n), 'latin1')]));
  const grownPages = pagesOf(path.join(grown, 'site'));
  fs.rmSync(path.join(grown, 'site'), { recursive: true, force: true });
  spawnSync(program, ['site', grown]);
  const anew = pagesOf(path.join(grown, 'site'));
  const apart = [...anew.keys()].filter((n) => grownPages.get(n) !== anew.get(n));
  check(apart.length === 0 && grownPages.size === anew.size && [...anew.values()].some((p) => p.includes('grown-copy.log')),
        'a site grown add by add holds the pages of one written anew (' + apart.slice(0, 5).join(', ') + ')');
  bad += await compare('written anew');
  check(bad === 0 && spawnSync('sha256sum', ['-c', '--quiet', 'MANIFEST.sha256'], { cwd: path.join(grown, 'site') }).status === 0,
        'the search in segments gives the command line\'s messages at every step (' + bad + ' apart)');
}

// A thread of 1,100 messages, each after the first answering it: cut into
// pages of 500 that link on, every message where its address says; its
// writer's and its month's pages cut at 1,000.
function checkLongThread() {
  const lines = fs.readFileSync(path.join(__dirname, 'markup.log')).toString('latin1').split('\r\n');
  const log = [...lines.slice(0, 3), lines[3].slice(0, 2) + 'MES 1'];  // the room's heading, then its messages
  for (let n = 1; n <= 1100; ++n) {
    const number = String(n).padStart(5, '0');
    log.push(`${number}/01100 ABC01234  ${('handle' + number).padEnd(17)}title ${number}`);
    log.push(`       96/07/${String(1 + Math.floor(n / 60)).padStart(2, '0')} 10:${String(n % 60).padStart(2, '0')}  ${n === 1 ? '00000' : '00001'}`);
    log.push(`text of ${number}`);
  }
  log.push('CCS(N)>', '');
  const long = path.join(work, 'long');
  fs.writeFileSync(path.join(work, 'long.log'), Buffer.from(log.join('\r\n'), 'latin1'));
  execFileSync(program, ['add', long, path.join(work, 'long.log')], { stdio: 'pipe' });
  const under = (dir) => {
    const found = [];
    (function walk(d) { for (const e of fs.readdirSync(d, { withFileTypes: true })) { const p = path.join(d, e.name); if (e.isDirectory()) walk(p); else found.push(p); } })(dir);
    return found.sort();
  };
  const count = (f, what) => (fs.readFileSync(f, 'utf8').match(what) || []).length;
  const threads = under(path.join(long, 'site/t'));
  const [first, second, third] = [/\/[0-9a-f]{16}\.html$/, /-2\.html$/, /-3\.html$/].map((r) => threads.find((f) => r.test(f)));
  check(threads.length === 3 && first && second && third && [first, second, third].map((f) => count(f, /<article /g)).join() === '500,500,100',
        'a thread of 1,100 on three pages: ' + threads.map((f) => count(f, /<article /g)));
  check(fs.readFileSync(third, 'utf8').includes('title 01100') && fs.readFileSync(first, 'utf8').includes('href="../../' + path.relative(path.join(long, 'site'), second) + '"'),
        'the first page links on to the second, the third holds the last message');
  // (The first page's name is the shorter.)
  const writer = under(path.join(long, 'site/w')).sort((a, b) => a.length - b.length);
  const month = under(path.join(long, 'site/m')).sort((a, b) => a.length - b.length);
  check(writer.length === 2 && writer.map((f) => count(f, /<li><time>/g)).join() === '1000,100', 'the writer\'s pages: ' + writer.map((f) => count(f, /<li><time>/g)));
  check(month.length === 2 && month.map((f) => count(f, /<tr><td>/g)).join() === '1000,100', 'the month\'s pages: ' + month.map((f) => count(f, /<tr><td>/g)));
  checkLinks(path.join(long, 'site'));
  // Killed at any moment, a write leaves every page whole; the next one
  // finishes the site (and removes what a killed one left aside).
  let whole = true;
  for (const ms of [1, 3, 6, 10, 20, 40, 80]) {
    fs.rmSync(path.join(long, 'site'), { recursive: true, force: true });
    spawnSync('timeout', ['-s', 'KILL', (ms / 1000).toFixed(3), program, 'site', long]);
    (function walk(dir) {
      if (!fs.existsSync(dir)) return;
      for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
        const p = path.join(dir, e.name);
        if (e.isDirectory()) walk(p);
        // (A file still being written aside is no page: its name starts with a dot.)
        else if (p.endsWith('.html') && !e.name.startsWith('.') && !fs.readFileSync(p, 'utf8').endsWith('</html>\n')) { whole = false; console.log('  half a page: ' + p); }
      }
    })(path.join(long, 'site'));
  }
  check(whole, 'pages whole after writes killed at 1 to 80 ms');
  spawnSync(program, ['site', long]);
  check(spawnSync('sha256sum', ['-c', '--quiet', 'MANIFEST.sha256'], { cwd: path.join(long, 'site') }).status === 0 &&
        !fs.readdirSync(path.join(long, 'site'), { recursive: true }).some((n) => path.basename(n).startsWith('.')), 'the write after them whole, nothing left aside');
}

(async () => {
  checkLinks(site);
  checkLongThread();
  checkFold();
  checkKept();
  await checkSegments();
  // The sandbox is the browser's own protection: turned off only where the tests run as root, which it refuses.
  const root = process.getuid && process.getuid() === 0;
  const quiet = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--allow-file-access-from-files'];
  const chromium = process.env.TALVERN_CHROMIUM || '/usr/bin/chromium';
  const firefox = process.env.TALVERN_FIREFOX || '/usr/bin/firefox-esr';
  await run('chromium', { executablePath: chromium, headless: true, args: root ? [...quiet, '--no-sandbox'] : quiet,
    userDataDir: fs.mkdtempSync(path.join(work, 'chromium-')) });
  await run('firefox', { browser: 'firefox', executablePath: firefox, headless: true,
    extraPrefsFirefox: { 'network.proxy.type': 0, 'app.update.enabled': false } });
  fs.rmSync(work, { recursive: true, force: true });
  console.log(`site: ${passes} passed, ${failures} failed`);
  process.exit(failures ? 1 : 0);
})().catch((e) => { console.log('FAILED: ' + (e.stack || e)); process.exit(1); });
