// The static pages and the two forms in chromium, under the site's own
// headers. The forms post to a stand-in of the hosted database on 127.0.0.1
// that records every request and can refuse with a status and a body; a second
// copy of the site is staged for it from the project's web folder with that
// address and a key. The build's staged site (without database settings)
// serves the static pages and the forms' not-configured state.
//
// usage: TARN_SITE_DIR=<staged site> TARN_SOURCE_DIR=<project root> node --test pages-browser.test.mjs

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { accessibilityProblems, openBrowser } from './lib/browser.mjs';
import { startServer } from './lib/server.mjs';
import { eventually } from './lib/eventually.mjs';
import { spacingProblems } from './lib/text-form.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const site = process.env.TARN_SITE_DIR || join(here, '..', '..', 'web');
const source = process.env.TARN_SOURCE_DIR || join(here, '..', '..');
const scratch = mkdtempSync(join(tmpdir(), 'tarn-forms-site-'));
// With a built engine in the site, an estimate on the estimate page writes the
// record the feedback page reads.
const module = join(site, 'tarn_wasm.wasm');
const realEngine = existsSync(join(site, 'engine-client.js')) && existsSync(module);

const NO_SCRIPT = "default-src 'none'; style-src 'self'; img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
// A key in the token form of the anonymous role: it also goes as a Bearer token.
const KEY = 'eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJyb2xlIjoiYW5vbiJ9.c2ln';

// The stand-in database: records requests, answers from a queue (201 when empty).
const posts = [];
const answers = [];
const held = [];
const db = createServer((req, res) => {
  const cors = {
    'Access-Control-Allow-Origin': '*',
    'Access-Control-Allow-Headers': 'content-type, apikey, authorization, prefer',
    'Access-Control-Allow-Methods': 'POST',
  };
  if (req.method === 'OPTIONS') {
    res.writeHead(204, cors);
    return res.end();
  }
  let body = '';
  req.setEncoding('utf8');
  req.on('data', (c) => { body += c; });
  req.on('end', () => {
    posts.push({ method: req.method, path: req.url, headers: req.headers, body });
    const a = answers.shift() ?? { status: 201, text: 'Created', body: '' };
    // A database that never answers: the request is held until the test ends.
    if (a.hold) {
      held.push(res);
      return;
    }
    res.writeHead(a.status, a.text, { ...cors, 'Content-Type': 'application/json' });
    res.end(a.body);
  });
});

let plain;
let configured;
let browser;
before(async () => {
  await new Promise((ok) => db.listen(0, '127.0.0.1', ok));
  const dbUrl = `http://127.0.0.1:${db.address().port}/rest/v1/`;
  const { stageSite } = await import(pathToFileURL(join(source, 'scripts', 'stage-site.mjs')).href);
  assert.deepEqual(stageSite(join(source, 'web'), scratch, { hostdb: dbUrl, hostdbKey: KEY }, realEngine ? module : ''), []);
  plain = await startServer(site);
  configured = await startServer(scratch);
  browser = await openBrowser();
});
after(async () => {
  for (const page of staticPages.values()) await page.close();
  await browser?.close();
  await plain?.close();
  await configured?.close();
  for (const res of held) res.destroy();
  await new Promise((ok) => db.close(ok));
  rmSync(scratch, { recursive: true, force: true });
});

async function visit(server, path, { status = 200 } = {}) {
  const page = await browser.newPage();
  const response = await page.goto(server.origin + path);
  assert.equal(response.status(), status, path);
  return { page, response };
}
async function leave(page) {
  await browser.collect(page);
  await page.close();
}
const text = (page, sel) => page.locator(sel).evaluate((e) => e.textContent);

// The static pages stay open from the check that visits them first to the
// one that reads them last: no script runs in them, and each check sets the
// scheme and the width it reads at.
const staticPages = new Map();
async function visitStatic(path) {
  if (!staticPages.has(path)) staticPages.set(path, (await visit(plain, path)).page);
  // The keys go to the page in front.
  await staticPages.get(path).bringToFront();
  return staticPages.get(path);
}

const STATIC = ['codes', 'intro', 'legal'];
const FORMS = ['feedback', 'contact'];
const FOLDERS = ['', '/en', '/ja'];
// The rules whose outcome for a table box depends on the window's width.
const BOX_RULES = ['scrollable-region-focusable', 'target-size'];

test('static pages: no script, the no-script policy, the style sheet, no serious accessibility finding, light or dark', async () => {
  const problems = [];
  for (const dir of FOLDERS) {
    // The static pages of a folder are scanned side by side, each in its own
    // tab (a scan keeps one renderer process busy; the others wait for
    // nothing but their turn).
    await Promise.all(STATIC.map(async (name) => {
      const { page, response } = await visit(plain, `${dir}/${name}.html`);
      staticPages.set(`${dir}/${name}.html`, page);
      assert.equal(response.headers()['content-security-policy'], NO_SCRIPT, name);
      assert.equal(await page.locator('script').count(), 0);
      assert.equal(await page.evaluate(() => getComputedStyle(document.body).fontSize), '15px');
      assert.equal(await page.locator('.topnav [aria-current="page"]').count(), name === 'intro' ? 1 : 0);
      for (const p of await accessibilityProblems(page)) problems.push(`${dir}/${name}: ${p}`);
      // The same page in the dark scheme with every fold open.
      await page.emulateMedia({ colorScheme: 'dark' });
      await page.locator('details').evaluateAll((all) => {
        globalThis.__folded = all.filter((d) => !d.open);
        for (const d of all) d.open = true;
      });
      for (const p of await accessibilityProblems(page)) problems.push(`dark ${dir}/${name}: ${p}`);
      // The folds as the page was loaded, for the checks that read it later.
      await page.evaluate(() => { for (const d of globalThis.__folded) d.open = false; });
    }));
    for (const name of FORMS) {
      const { page } = await visit(plain, `${dir}/${name}.html`);
      assert.equal(await page.locator(`.topnav a[href="./${name}.html"]`).getAttribute('aria-current'), 'page');
      const unlabelled = await page.evaluate(() => [...document.querySelectorAll('input, select, textarea')]
        .filter((e) => !e.labels || e.labels.length === 0).map((e) => e.id));
      assert.deepEqual(unlabelled, [], `${dir}/${name}`);
      await page.locator('details').evaluateAll((all) => all.forEach((d) => { d.open = true; }));
      for (const p of await accessibilityProblems(page)) problems.push(`${dir}/${name}: ${p}`);
      await leave(page);
    }
  }
  const { page } = await visit(plain, '/404.html');
  for (const p of await accessibilityProblems(page)) problems.push(`404: ${p}`);
  await leave(page);
  assert.deepEqual(problems, []);
});

test('table boxes on the static pages: focusable regions named by their heading, scrolled by the arrow keys, at 390 and 1600 px, light and dark', async () => {
  const problems = [];
  for (const dir of FOLDERS) {
    for (const name of STATIC) {
      const page = await visitStatic(`${dir}/${name}.html`);
      const at = `${dir}/${name}`;
      const boxes = await page.locator('.tablescroll').evaluateAll((all) => all.map((b) => ({
        tabindex: b.getAttribute('tabindex'),
        role: b.getAttribute('role'),
        name: b.getAttribute('aria-labelledby')
          ? document.getElementById(b.getAttribute('aria-labelledby'))?.textContent ?? '' : b.getAttribute('aria-label') ?? '',
        section: b.closest('section')?.id ?? '',
      })));
      assert.ok(boxes.length > 0, at);
      for (const box of boxes) {
        assert.equal(box.tabindex, '0', `${at} #${box.section}`);
        assert.equal(box.role, 'region', `${at} #${box.section}`);
        assert.notEqual(box.name.trim(), '', `${at} #${box.section}`);
        // Named in the page's language: no Chinese heading on the English copy.
        if (dir === '/en') assert.doesNotMatch(box.name, /[\u4e00-\u9fff]/, `${at} #${box.section}`);
      }
      // Every rule ran over the whole page in both schemes above; what the
      // width changes is whether a box scrolls, and so whether the keyboard
      // must reach it, and how large its targets are.
      for (const width of [390, 1600]) {
        await page.setViewportSize({ width, height: 900 });
        for (const scheme of ['light', 'dark']) {
          await page.emulateMedia({ colorScheme: scheme });
          const found = await accessibilityProblems(page, { within: '.tablescroll', rules: BOX_RULES });
          for (const p of found) problems.push(`${at} ${width} ${scheme}: ${p}`);
        }
      }
      // At 390 px a box too wide for the window scrolls on ArrowRight.
      await page.setViewportSize({ width: 390, height: 900 });
      const wide = page.locator('.tablescroll').filter({ has: page.locator('table') });
      let scrolled = 0;
      for (let i = 0; i < await wide.count(); i++) {
        const box = wide.nth(i);
        if (!(await box.evaluate((b) => b.scrollWidth > b.clientWidth + 1))) continue;
        await box.focus();
        assert.equal(await box.evaluate((b) => document.activeElement === b), true, `${at} box ${i} focused`);
        // Keyboard scrolling may be animated: each press is given until the
        // box has moved (a busy machine animates late) before the next.
        for (let k = 0; k < 3 && (await box.evaluate((b) => b.scrollLeft)) === 0; k++) {
          await page.keyboard.press('ArrowRight');
          await box.evaluate((b) => new Promise((ok) => {
            const end = performance.now() + 10000;
            const look = () => (b.scrollLeft > 0 || performance.now() > end ? ok() : requestAnimationFrame(look));
            look();
          }));
        }
        await eventually(() => box.evaluate((b) => b.scrollLeft > 0), Boolean, { message: `${at} box ${i} scrolls on ArrowRight` });
        scrolled += 1;
      }
      if (name !== 'codes') assert.ok(scrolled > 0, `${at}: some table box is wider than a phone`);
      staticPages.delete(`${dir}/${name}.html`);
      await leave(page);
    }
  }
  assert.deepEqual(problems, []);
});

test('dark scheme: 404 and the forms idle, refused and failed, no serious accessibility finding', async () => {
  const problems = [];
  const sentBefore = posts.length;
  const dark = async (server, path, status = 200) => {
    const page = await browser.newPage();
    await page.emulateMedia({ colorScheme: 'dark' });
    const response = await page.goto(server.origin + path);
    assert.equal(response.status(), status, path);
    await page.locator('details').evaluateAll((all) => all.forEach((d) => { d.open = true; }));
    return page;
  };
  const check = async (page, label) => {
    for (const p of await accessibilityProblems(page)) problems.push(`${label}: ${p}`);
  };
  const missing = await dark(plain, '/nowhere', 404);
  await check(missing, '404');
  await leave(missing);
  const page = await dark(configured, '/feedback.html');
  await check(page, 'feedback idle');
  await fillFeedback(page, { machine_text: 'M', controller: 'C', tool_change: '0' });
  await page.click('#send');
  await page.locator('#fielderr').waitFor();
  await check(page, 'feedback refused');
  await page.fill('#tool_change', '5');
  answers.push({ status: 500, text: 'Internal Server Error', body: 'db down' });
  await page.click('#send');
  await page.locator('#status.err').waitFor();
  await check(page, 'feedback failed');
  await leave(page);
  const contact = await dark(configured, '/contact.html');
  await check(contact, 'contact idle');
  await contact.fill('#body', '   ');
  await contact.click('#send');
  await contact.locator('#status.err').waitFor();
  await check(contact, 'contact refused');
  await leave(contact);
  // The failed send is this test's own; later checks count from nothing.
  posts.splice(sentBefore);
  assert.deepEqual(problems, []);
});

// Every staged page as a reader sees it in Chinese and Japanese, once its
// script (if any) has drawn what it draws at start, every fold open, and the
// notices for a browser that runs no scripts: no blank after 。 or 、, none
// before a particle.
test('every staged page and its no-script notice read in form in Chinese and Japanese', async () => {
  // What each page's script has drawn once it has started.
  const started = {
    index: '#machinesuits:not(:empty)',
    machine: '#status:not(:empty)',
  };
  const pages = ['index', 'machine', 'feedback', 'contact', ...STATIC];
  const wrong = [];
  const check = async (path, lang, ready) => {
    const { page } = await visit(plain, path);
    if (ready) await page.locator(ready).waitFor({ timeout: 60000 });
    await page.locator('details').evaluateAll((all) => all.forEach((d) => { d.open = true; }));
    const shown = await page.evaluate(() => {
      // A notice for no scripts is markup as text while scripts run: its
      // text is read as the markup reads.
      const notices = [...document.querySelectorAll('noscript')]
        .map((n) => n.textContent.replace(/<[^>]*>/g, '').replace(/\s+/g, ' '));
      return [document.title, document.body.innerText, ...notices];
    });
    for (const text of shown) for (const p of spacingProblems(text, lang)) wrong.push(`${path}: ${p}`);
    await leave(page);
  };
  for (const [dir, lang] of [['', 'zh'], ['/ja', 'ja']]) {
    for (const name of pages) {
      const ready = realEngine || name !== 'index' ? started[name] : null;
      await check(`${dir}/${name}.html`, lang, ready);
    }
  }
  await check('/404.html', 'zh', null);
  assert.deepEqual(wrong, []);
});

test('the language switch leads to the same page in the other folders', async () => {
  const { page } = await visit(plain, '/en/codes.html');
  const links = await page.locator('.langswitch a').evaluateAll((all) => all.map((a) => a.href));
  assert.deepEqual(links.map((h) => new URL(h).pathname), ['/codes.html', '/ja/codes.html']);
  await page.locator('.langswitch a', { hasText: '日本語' }).click();
  await page.waitForURL('**/ja/codes.html');
  assert.equal(await page.getAttribute('html', 'lang'), 'ja');
  await page.locator('.langswitch a', { hasText: '中文' }).click();
  await page.waitForURL((u) => u.pathname === '/codes.html');
  assert.equal(await page.getAttribute('html', 'lang'), 'zh-Hant');
  await leave(page);
});

test('an unknown address gets the not-found page with status 404 and root assets', async () => {
  for (const path of ['/does-not-exist', '/en/does-not-exist', '/ja/deep/er/still']) {
    const { page, response } = await visit(plain, path, { status: 404 });
    assert.equal(response.headers()['content-security-policy'], NO_SCRIPT);
    assert.equal(await page.title(), '找不到這一頁 — Tarnwick');
    assert.equal(await page.locator('meta[name="robots"]').getAttribute('content'), 'noindex');
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).fontSize), '15px');
    const icons = await page.locator('link[rel~="icon"], link[rel="apple-touch-icon"]').evaluateAll((all) => all.map((l) => l.href));
    for (const href of icons) assert.equal((await page.request.get(href)).status(), 200, href);
    assert.equal(new URL(await page.locator('main a').getAttribute('href'), page.url()).pathname, '/index.html');
    await leave(page);
  }
});

test('a build without database settings does not send', async () => {
  const { page } = await visit(plain, '/feedback.html');
  assert.ok(await page.locator('#send').isDisabled());
  assert.equal(await text(page, '#status'),
    '回饋功能還沒設定好（缺少 HOSTDB_URL / HOSTDB_ANON_KEY）。這是我們這邊的設定問題，不是你操作錯誤，請稍後再試。');
  assert.equal(await page.locator('#status').getAttribute('class'), 'err');
  assert.equal(await text(page, '#version'), '0.3.1');
  await leave(page);
  const c = await visit(plain, '/en/contact.html');
  assert.ok(await c.page.locator('#send').isDisabled());
  assert.equal(await text(c.page, '#status'), 'Messages are unavailable at the moment. Please write to contact@tarn.example.');
  assert.equal(await c.page.locator('#status a').getAttribute('href'), 'mailto:contact@tarn.example');
  await leave(c.page);
  assert.equal(posts.length, 0);
});

const LAST_RUN = {
  limits: [{ key: 'corner', seconds: 30, count: 4 }, { key: 'programmed_feed', seconds: 10, count: 9 }],
  engine_version: '0.3.1', config_hash: 'a1b2c3d4e5f60718', block_count: 120,
  semantic_source_levels: [{ key: 'canned-cycle', kind: 'assumed', name: 'n', note: 'm' }],
  diagnostics: [{ code: 'interp.unknown-g', severity: 'warning', count: 1 }],
  machine_template_id: null, machine_config: '[machine]\nname = "SHOP-SECRET"\n', total_s: 2289.6,
  at: '2026-12-01T08:30:00.000Z',
};

async function fillFeedback(page, values) {
  await page.locator('details').evaluateAll((all) => all.forEach((d) => { d.open = true; }));
  for (const [id, v] of Object.entries(values)) {
    if (await page.locator(`#${id}`).evaluate((e) => e.localName === 'select')) await page.selectOption(`#${id}`, v);
    else await page.fill(`#${id}`, v);
  }
}

test('feedback: the row and headers posted, the matched run attached, refusals keep the form', async () => {
  posts.length = 0;
  const setup = await visit(configured, '/feedback.html');
  await setup.page.evaluate((run) => {
    localStorage.setItem('tarn.last_run', JSON.stringify(run));
    localStorage.setItem('tarn.usage', JSON.stringify({ runs: 4, first_used_on: '2026-11-02' }));
  }, LAST_RUN);
  await leave(setup.page);

  const { page } = await visit(configured, '/feedback.html?est=2290.4');
  await eventually(() => page.inputValue('#predicted'), '38:10');
  await eventually(() => text(page, '#attached-run'), /^附上的是 .+ 那次計算的診斷。$/);
  await fillFeedback(page, { machine_text: ' Brother S700X1 ', controller: 'Fanuc 0i-MF', tool_change: '5.5',
    actual: '42:30', program_kind: 'drilling', smoothing: 'exact_stop' });
  const preview = await eventually(() => text(page, '#preview'), (v) => v.startsWith('機台廠商與型號\u3000 Brother S700X1 \n'));
  assert.ok(preview.startsWith('機台廠商與型號\u3000 Brother S700X1 \n控制器\u3000Fanuc 0i-MF\n換一次刀要幾秒\u30005.5\n'), preview);
  assert.ok(preview.includes('\n程式類別\u3000鑽孔／固定循環\n聯絡方式（要回覆才需要）\u3000（未填）\n'), preview);

  // A refusal: shown as text after the lead-in, the form kept.
  answers.push({ status: 401, text: 'Unauthorized', body: '{"message":"<b>Invalid</b> API key"}' });
  await page.click('#send');
  await page.locator('#status.err').waitFor();
  assert.equal(await text(page, '#status'), '送出失敗：401 Unauthorized — {"message":"<b>Invalid</b> API key"}' +
    '表單內容還在，可以稍後再送一次，也可以先複製上方的預覽內容留著。');
  assert.equal(await page.locator('#status b').count(), 0);
  assert.equal(await page.inputValue('#machine_text'), ' Brother S700X1 ');
  assert.ok(await page.locator('#send').isEnabled());

  await page.click('#send');
  await page.locator('#status.ok').waitFor();
  assert.equal(await text(page, '#status'), '已收到，感謝提供。有填聯絡方式的話，我們看過之後會回覆。');
  assert.equal(await page.inputValue('#machine_text'), '');
  assert.equal(posts.length, 2);
  const [refused, sent] = posts;
  assert.equal(refused.body, sent.body);
  assert.equal(sent.path, '/rest/v1/contributions');
  assert.equal(sent.headers.apikey, KEY);
  assert.equal(sent.headers.authorization, `Bearer ${KEY}`);
  assert.equal(sent.headers.prefer, 'return=minimal');
  assert.equal(sent.headers['content-type'], 'application/json');
  assert.equal(sent.headers.cookie, undefined);
  const row = JSON.parse(sent.body);
  assert.equal(Object.keys(row).length, 24);
  assert.deepEqual({ ...row, anon_token: typeof row.anon_token }, {
    anon_token: 'string', limit_trigger_ratios: { corner: 0.75, programmed_feed: 0.25 }, machine_text: 'Brother S700X1',
    controller_series: 'Fanuc 0i-MF', program_kind: 'drilling', smoothing_mode: 'exact_stop', tool_change_s: 5.5,
    actual_s: 2550, predicted_s: 2290, incumbent_s: null, incumbent_tool: null, machine_template_id: null,
    config_hash: 'a1b2c3d4e5f60718', block_count: 120, semantic_source_levels: LAST_RUN.semantic_source_levels,
    diagnostics: LAST_RUN.diagnostics, feed_override: null, user_notes: null, contact: null, analysis_count: 4,
    first_used_on: '2026-11-02', engine_version: '0.3.1', sample_source: 'feedback', validated: false,
  });
  assert.ok(!sent.body.includes('SHOP-SECRET'));
  const token = row.anon_token;
  await leave(page);

  // Another estimate's report: nothing of the stored run goes along.
  const other = await visit(configured, '/en/feedback.html?est=1000');
  assert.equal(await text(other.page, '#attached-run'),
    'No diagnostics are attached this time — we cannot tell which estimate you are reporting.');
  await fillFeedback(other.page, { machine_text: 'M', controller: 'C', tool_change: '7' });
  await other.page.click('#send');
  await other.page.locator('#status.ok').waitFor();
  const second = JSON.parse(posts.at(-1).body);
  for (const k of ['limit_trigger_ratios', 'machine_template_id', 'config_hash', 'block_count', 'semantic_source_levels', 'diagnostics'])
    assert.equal(second[k], null, k);
  assert.equal(second.predicted_s, 16 * 60 + 40);
  assert.equal(second.anon_token, token);
  await leave(other.page);
});

test('feedback: a field error sits beside its field and nothing is sent', async () => {
  const before = posts.length;
  const { page } = await visit(configured, '/feedback.html');
  await fillFeedback(page, { machine_text: '   ', controller: '  ', tool_change: '5' });
  await page.click('#send');
  const err = page.locator('#fielderr');
  await err.waitFor();
  assert.equal(await text(page, '#fielderr'), '機台、控制器、換刀時間為必填欄位。');
  assert.equal(await err.getAttribute('class'), 'err small');
  assert.equal(await page.locator('#tool_change + #fielderr').count(), 1);
  assert.equal(await page.locator('#tool_change').getAttribute('aria-invalid'), 'true');
  assert.equal(await page.locator('#tool_change').getAttribute('aria-describedby'), 'fielderr');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'tool_change');
  assert.equal(await text(page, '#status'), '');

  await fillFeedback(page, { machine_text: 'M', controller: 'C', actual: '<img src=x>12 分' });
  await page.click('#send');
  await page.locator('#actual + #fielderr').waitFor();
  assert.equal(await page.locator('#fielderr').count(), 1);
  assert.equal(await page.locator('#tool_change').getAttribute('aria-invalid'), null);
  assert.equal(await page.locator('#tool_change').getAttribute('aria-describedby'), 'tool_change_note');
  assert.equal(await text(page, '#fielderr'), '實測工時看不懂「<img src=x>12 分」。寫成 42:30 或 2550 都可以。');
  assert.equal(await page.locator('#fielderr img').count(), 0);
  // The browser's own range check stops 600.1 before the script.
  await fillFeedback(page, { actual: '', tool_change: '600.1' });
  await page.click('#send');
  await eventually(() => page.locator('#tool_change').evaluate((e) => e.validity.valid), false);
  assert.equal(posts.length, before);
  await leave(page);
});

test('forms: a database that never answers is given up after 20 s, the entries kept, in every language', async () => {
  const cases = [
    ['', 'feedback', '送出失敗：資料庫 20 秒內沒有回應。', '表單內容還在'],
    ['/en', 'feedback', 'Sending failed: The database did not answer within 20 s.', null],
    ['/ja', 'contact', '送信に失敗しました：データベースが 20 秒以内に応答しませんでした。', '内容は残っています'],
  ];
  for (const [dir, form, lead, keep] of cases) {
    const page = await browser.newPage();
    await page.clock.install();
    await page.goto(`${configured.origin}${dir}/${form}.html`);
    if (form === 'feedback') await fillFeedback(page, { machine_text: 'VMC', controller: '0i-MF', tool_change: '5' });
    else await page.fill('#body', 'hello');
    answers.push({ hold: true });
    // The page's clock stands still from here on but for runFor: the seconds
    // a busy machine takes between the steps below must not count as the
    // database's.
    // at once: the page's clock, not a state an action sets.
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 60000));
    await page.click('#send');
    await page.locator('#send:disabled').waitFor();
    await page.clock.runFor(19000);
    assert.equal(await page.locator('#send').isDisabled(), true, 'still waiting before 20 s');
    await page.clock.runFor(1500);
    await page.locator('#status.err').waitFor();
    const status = await text(page, '#status');
    assert.ok(status.startsWith(lead), status);
    if (keep) assert.ok(status.includes(keep), status);
    assert.equal(await page.locator('#send').isDisabled(), false);
    if (form === 'feedback') assert.equal(await page.inputValue('#machine_text'), 'VMC');
    else assert.equal(await page.inputValue('#body'), 'hello');
    await leave(page);
  }
});

test('feedback: a field note goes once its field is edited', async () => {
  const { page } = await visit(configured, '/feedback.html');
  await fillFeedback(page, { machine_text: 'M', controller: 'C', tool_change: '0' });
  await page.click('#send');
  await page.locator('#tool_change + #fielderr').waitFor();
  // 600.1 is stopped by the browser before the page sees the submit: the old note must not stay.
  await page.fill('#tool_change', '600.1');
  await page.click('#send');
  await eventually(() => page.locator('#fielderr').count(), 0);
  await eventually(() => page.locator('#tool_change').getAttribute('aria-invalid'), null);
  await leave(page);
});

test('a language folder without its slash goes to it, under a policy', async () => {
  for (const dir of ['/en', '/ja']) {
    const page = await browser.newPage();
    const response = await page.goto(plain.origin + dir);
    assert.equal(new URL(page.url()).pathname, `${dir}/`);
    assert.equal(response.status(), 200);
    assert.ok(response.headers()['content-security-policy']?.startsWith("default-src 'none'"));
    assert.equal(await page.getAttribute('html', 'lang'), dir.slice(1));
    // Its "./" links stay in the folder.
    const intro = await page.locator('a[href="./intro.html"]').first().evaluate((a) => a.href);
    assert.equal(new URL(intro).pathname, `${dir}/intro.html`);
    await leave(page);
  }
});

test('contact: keyboard alone, the topic of the address, the row and a refusal', async () => {
  posts.length = 0;
  const { page } = await visit(configured, '/ja/contact.html?topic=feature');
  assert.equal(await page.inputValue('#topic'), 'feature');
  // Tab to the message, type, tab to the button, press Enter.
  const tabTo = async (id) => {
    for (let i = 0; i < 40; ++i) {
      if (await page.evaluate(() => document.activeElement?.id) === id) return;
      await page.keyboard.press('Tab');
    }
    assert.fail(`Tab never reached #${id}`);
  };
  await tabTo('body');
  await page.keyboard.type('  こんにちは <b>G12.1</b>  ');
  await tabTo('sender_email');
  await page.keyboard.type('a@b.example');
  answers.push({ status: 500, text: 'Internal Server Error', body: 'db down' });
  await tabTo('send');
  await page.keyboard.press('Enter');
  await page.locator('#status.err').waitFor();
  assert.equal(await text(page, '#status'), '送信に失敗しました：500 Internal Server Error — db down' +
    '内容は残っています。後でもう一度送信するか、直接こちらへ送ってください：contact@tarn.example。');
  assert.equal(await page.inputValue('#body'), '  こんにちは <b>G12.1</b>  ');
  await tabTo('send');
  await page.keyboard.press('Enter');
  await page.locator('#status.ok').waitFor();
  assert.equal(await text(page, '#status'), '受け付けました。ありがとうございます。ご記入のアドレスに返信します。サイクルタイム見積りに戻る');
  assert.equal(await page.locator('#status a').getAttribute('href'), './index.html');
  assert.equal(await page.inputValue('#body'), '');
  assert.equal(await page.inputValue('#topic'), '');
  assert.equal(posts.length, 2);
  const sent = posts[1];
  assert.equal(sent.path, '/rest/v1/messages');
  assert.equal(sent.headers.prefer, 'return=minimal');
  assert.equal(sent.headers.apikey, KEY);
  const row = JSON.parse(sent.body);
  assert.deepEqual({ ...row, anon_token: typeof row.anon_token }, {
    body: 'こんにちは <b>G12.1</b>', topic: 'feature', sender_name: null, sender_email: 'a@b.example', page_lang: 'ja',
    anon_token: 'string', engine_version: '0.3.1',
  });
  await leave(page);

  // Unknown topic values are ignored; an empty message is refused in the status line.
  const other = await visit(configured, '/contact.html?topic=sales');
  assert.equal(await other.page.inputValue('#topic'), '');
  await other.page.fill('#body', '   ');
  await other.page.click('#send');
  await other.page.locator('#status.err').waitFor();
  assert.equal(await text(other.page, '#status'), '留言內容不能空白。');
  assert.equal(posts.length, 2);
  await leave(other.page);
});

test('feedback: keyboard alone opens the folded sections and sends', async () => {
  const { page } = await visit(configured, '/en/feedback.html');
  const tabTo = async (id) => {
    for (let i = 0; i < 60; ++i) {
      if (await page.evaluate(() => document.activeElement?.id) === id) return;
      await page.keyboard.press('Tab');
    }
    assert.fail(`Tab never reached #${id}`);
  };
  for (const [id, value] of [['machine_text', 'Brother S700X1'], ['controller', 'Fanuc 0i-MF'], ['tool_change', '4.5']]) {
    await tabTo(id);
    await page.keyboard.type(value);
  }
  // The folded "more details" opens with Enter on its summary.
  for (let i = 0; i < 60 && !(await page.evaluate(() => document.activeElement?.localName === 'summary')); ++i)
    await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await tabTo('override');
  await page.keyboard.type('80');
  await tabTo('send');
  await page.keyboard.press('Enter');
  await page.locator('#status.ok').waitFor();
  const row = JSON.parse(posts.at(-1).body);
  assert.deepEqual([row.machine_text, row.controller_series, row.tool_change_s, row.feed_override], ['Brother S700X1', 'Fanuc 0i-MF', 4.5, 80]);
  await leave(page);
});

test('after an estimate the feedback page attaches its digest, and not for another estimate', { skip: !realEngine }, async () => {
  const { page } = await visit(configured, '/index.html');
  await page.evaluate(() => localStorage.clear());
  const enter = page.locator('#qs-enter-btn');
  if (await enter.isVisible()) await enter.click();
  await page.locator('#file').setInputFiles([{ name: 'part.nc', mimeType: 'text/plain',
    buffer: Buffer.from('G90 G54 G17\nT1 M06\nS2000 M03\nG0 X0 Y0 Z5\nG1 Z-1 F300\nG1 X80 Y40 F800\nG2 X100 Y60 R20\nM30\n') }]);
  // A file taken before the engine is ready runs by itself first; the page
  // also fetches the 3-D view's library meanwhile.
  await page.locator('#run:enabled').click({ timeout: 60000 });
  await page.locator('#runstatus:not(:empty)').waitFor({ timeout: 60000 });
  const run = await page.evaluate(() => JSON.parse(localStorage.getItem('tarn.last_run')));
  const usage = await page.evaluate(() => JSON.parse(localStorage.getItem('tarn.usage')));
  assert.ok(run.total_s > 0);
  await leave(page);

  const sent = [];
  for (const est of [run.total_s, run.total_s + 2]) {
    const form = await visit(configured, `/feedback.html?est=${est}`);
    const attached = await text(form.page, '#attached-run');
    assert.ok(attached.startsWith(est === run.total_s ? '附上的是 ' : '這次沒有帶入診斷資訊'), attached);
    await fillFeedback(form.page, { machine_text: 'M', controller: 'C', tool_change: '6' });
    await form.page.click('#send');
    await form.page.locator('#status.ok').waitFor();
    sent.push(JSON.parse(posts.at(-1).body));
    await leave(form.page);
  }
  const [same, other] = sent;
  assert.equal(same.config_hash, run.config_hash);
  assert.equal(same.block_count, run.block_count);
  assert.equal(same.machine_template_id, run.machine_template_id);
  assert.deepEqual(same.diagnostics, run.diagnostics);
  assert.ok(same.limit_trigger_ratios && typeof same.limit_trigger_ratios === 'object');
  for (const k of ['limit_trigger_ratios', 'machine_template_id', 'config_hash', 'block_count', 'semantic_source_levels', 'diagnostics'])
    assert.equal(other[k], null, k);
  assert.ok(usage.runs >= 1);
  assert.equal(same.analysis_count, usage.runs);
  assert.equal(same.first_used_on, usage.first_used_on);
  for (const row of sent) assert.ok(!JSON.stringify(row).includes('G90'));
});

test('no page broke the policy or left the machine', () => {
  assert.deepEqual(browser.problems, []);
});
