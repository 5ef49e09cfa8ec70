// The in-page search in headless Chromium from file://: for each word, a
// cold query (a new page, the index's scripts not yet read: the time from
// the page's start to the results shown) and a warm one (the same word
// asked again in the page's box, after another word asked there: the time
// from the box's submit to the results shown, or from the page's start
// where the submit loads the page anew); a next one (the word asked in the
// box of a page that has answered another word, so only the scripts the
// two share are read); and the bytes of the index's scripts the cold query read.
//   node bench/site_search.js ARCHIVE/site WORD...
// (puppeteer-core from tests/site: npm ci --prefix tests/site)
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require(path.join(__dirname, '../tests/site/node_modules/puppeteer-core'));

const [site, ...words] = process.argv.slice(2);
const percentile = (list, p) => { const s = [...list].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.ceil(p * s.length) - 1)]; };

(async () => {
  const root = process.getuid && process.getuid() === 0;
  const browser = await puppeteer.launch({ executablePath: process.env.TALVERN_CHROMIUM || '/usr/bin/chromium', headless: true,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync',
      ...(root ? ['--no-sandbox'] : [])], userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), 'talvern-bench-')) });
  const cold = [], warm = [], next = [], read = [];
  const address = (q) => 'file://' + path.resolve(site, 'search.html') + '?q=' + encodeURIComponent(q);
  const timed = async (page, q) => {
    await page.goto(address(q));
    await page.waitForSelector('body[data-search]', { timeout: 60000 });
    return page.evaluate(() => performance.now());
  };
  const asked = async (page, q) => {
    await page.evaluate((q) => {
      window.talvernAsked = performance.now();
      document.body.removeAttribute('data-search');
      document.getElementById('q').value = q;
      document.getElementById('q').form.requestSubmit();
    }, q);
    await page.waitForSelector('body[data-search]', { timeout: 60000 });
    return page.evaluate(() => performance.now() - (window.talvernAsked || 0));
  };
  for (const word of words) {
    const page = await browser.newPage();
    let bytes = 0;
    page.on('request', (r) => { const u = decodeURIComponent(new URL(r.url()).pathname); if (u.includes('/s/i/')) bytes += fs.statSync(u).size; });
    const c = await timed(page, word);
    const found = await page.evaluate(() => Number(document.body.getAttribute('data-found')));
    const coldBytes = bytes;
    read.push(coldBytes);
    const other = words[0] === word ? words[1] || word : words[0];
    await asked(page, other);
    const w = await asked(page, word);
    const again = await page.evaluate(() => Number(document.body.getAttribute('data-found')));
    await page.close();
    const second = await browser.newPage();
    await timed(second, other);
    const n = await asked(second, word);
    const third = await second.evaluate(() => Number(document.body.getAttribute('data-found')));
    await second.close();
    if (again !== found || third !== found) throw new Error(word + ': ' + found + ' found cold, ' + again + ' warm, ' + third + ' next');
    cold.push(c);
    warm.push(w);
    next.push(n);
    console.log(`  ${word.padEnd(12)} found ${String(found).padStart(7)}  cold ${c.toFixed(0).padStart(6)} ms  warm ${w.toFixed(0).padStart(6)} ms  next ${n.toFixed(0).padStart(6)} ms  index read ${(coldBytes / 1024).toFixed(0)} KiB (${found ? (coldBytes / found).toFixed(0) : '-'} B a match)`);
  }
  console.log(`  cold p50 ${percentile(cold, 0.5).toFixed(0)} ms p95 ${percentile(cold, 0.95).toFixed(0)} ms; warm p50 ${percentile(warm, 0.5).toFixed(0)} ms p95 ${percentile(warm, 0.95).toFixed(0)} ms; ` +
    `next p50 ${percentile(next, 0.5).toFixed(0)} ms p95 ${percentile(next, 0.95).toFixed(0)} ms`);
  await browser.close();
})().catch((e) => { console.log(e.stack || e); process.exit(1); });
