// The engine client in chromium under the estimate page's policy: the
// worker route and the in-page route (Worker taken away before any script
// runs) give the same results, several operations share one line space, a
// worker script that cannot load falls back to the page, and the worker's
// own listener answers a command it does not know. Skips without the built
// engine in the staged site tree (TARN_SITE_DIR).
//
// usage: node --test tests/web/client-browser.test.mjs   (TARN_SITE_DIR=<staged site>)

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openBrowser } from './lib/browser.mjs';
import { startServer } from './lib/server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const site = process.env.TARN_SITE_DIR || join(here, '..', '..', 'web');
const fixtures = join(here, 'fixtures');
const skip = existsSync(join(site, 'tarn_wasm.wasm')) ? false : 'no engine module in the site tree';

const FIELDS = ['report', 'summary', 'limits', 'requirements', 'semantics', 'hasMachine', 'travel', 'html', 'xlsx',
  'diagnosis', 'diagnosticLines', 'calibration', 'traj', 'stride'];

const PROGRAM = 'O1000\nG21 G90 G17 G54\nT1 M06\nS3000 M03\nG00 X0 Y0 Z5\nG01 Z-1 F300\nG01 X40 F1200\nG02 X50 Y10 R10\nG00 Z50\nM30\n';
const SECOND = 'G21 G90 G55\nT2 M06\nG00 X0 Y0 Z5\nG01 Z-2 F200\nG01 Y30 F900\nM30\n';

let server;
let browser;
before(async () => {
  // A copy of the client's modules in a folder without worker.js.
  const broken = {};
  for (const name of ['engine-client.js', 'desktop.js', 'i18n.js', 'tarn.js', 'traj-merge.js', 'toolpath-format.js', 'tarn_wasm.wasm'])
    broken[`/_fixture/broken/${name}`] = { file: join(site, name), as: `/${name}` };
  server = await startServer(site, {
    extra: {
      '/_fixture/client': { file: join(fixtures, 'client.html'), as: '/' },
      '/_fixture/client.js': { file: join(fixtures, 'client.js'), as: '/engine-client.js' },
      ...broken,
    },
  });
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

async function clientPage({ withoutWorker = false } = {}) {
  const page = await browser.newPage();
  const warnings = [];
  // The client's own warnings (chromium adds its own about the site's headers).
  page.on('console', (m) => { if (m.type() === 'warning' && /background computation/.test(m.text())) warnings.push(m.text()); });
  if (withoutWorker) await page.addInitScript(() => { delete globalThis.Worker; });
  const response = await page.goto(`${server.origin}/_fixture/client`);
  assert.match(response.headers()['content-security-policy'], /worker-src 'self'/);
  await page.waitForFunction(() => globalThis.fixture);
  return { page, warnings };
}

async function done(page) {
  await browser.collect(page);
  await page.close();
}

// Everything a route gives for one program, several operations and the
// scans without a program.
async function runAll(page) {
  const started = await page.evaluate(() => globalThis.fixture.start('en'));
  const single = await page.evaluate((p) => globalThis.fixture.estimate(p, 60), PROGRAM);
  const multi = await page.evaluate((files) => globalThis.fixture.estimateMulti(files, 0), [
    { name: 'a.nc', text: PROGRAM, startLine: 1, lines: 10 },
    { name: 'b.nc', text: SECOND, startLine: 11 },
    { name: 'c.nc', text: SECOND, startLine: 11, lines: 6 },
  ]);
  const alone = await page.evaluate((p) => globalThis.fixture.estimate(p, 0), SECOND);
  const scans = await page.evaluate(() => globalThis.fixture.scansWithoutProgram());
  return { started, single, multi, alone, scans };
}

test('worker and in-page routes: equal results, several operations in one line space, no engine call for a scan without a program', { skip }, async () => {
  const worker = await clientPage();
  const w = await runAll(worker.page);
  await done(worker.page);
  const inline = await clientPage({ withoutWorker: true });
  const i = await runAll(inline.page);
  await done(inline.page);

  assert.deepEqual([w.started.canCancel, i.started.canCancel], [true, false]);
  assert.equal(w.started.version, '0.3.1');
  assert.equal(w.started.controller, 'fanuc');
  assert.deepEqual(worker.warnings, []);

  const { single, multi, alone } = w;
  assert.deepEqual(Object.keys(single), [...FIELDS, 'lines', 'ownsTraj', 'aside']);
  assert.equal(single.ownsTraj, true, 'the page holds the moved buffer');
  assert.equal(single.stride, 45);
  assert.ok(single.traj.length > 0 && single.summary.total > 0 && single.xlsx.length > 0);
  assert.match(single.report, /Your existing estimate +1m 00s/);

  assert.deepEqual(Object.keys(multi), [...FIELDS, 'rows', 'total', 'lines', 'ownsTraj', 'aside']);
  assert.deepEqual(multi.rows.map(([name]) => name), ['a.nc', 'b.nc', 'c.nc']);
  assert.ok(Math.abs(multi.rows[1][1] - alone.summary.total) < 0.01);
  assert.equal(multi.total, multi.rows.reduce((s, [, seconds]) => s + seconds, 0));
  // The engine counts the lines itself: b.nc follows a.nc's 10 lines, c.nc
  // follows b.nc's 6 too, whatever counts the page sent.
  const shifted = (by) => alone.lines.map((n) => (n === 0 ? 0 : n + by));
  const n = alone.lines.length;
  assert.deepEqual(multi.lines.slice(-n), shifted(16));
  assert.deepEqual(multi.lines.slice(-2 * n - 1, -n - 1), shifted(10));
  assert.deepEqual(w.scans, { answers: [null, null], posted: 0 });

  // The worker route also sends a copy of the toolpath for the decoder.
  for (const r of [w.single, w.multi, w.alone]) assert.equal(r.aside, true);
  for (const r of [i.single, i.multi, i.alone]) assert.equal(r.aside, null);
  // Equal but for that and the one thing the page may know: whether it can cancel.
  delete w.started.canCancel;
  delete i.started.canCancel;
  for (const r of [w.single, w.multi, w.alone, i.single, i.multi, i.alone]) delete r.aside;
  assert.deepEqual(i, w);
});

test('a worker script that cannot load: a console warning and the page computes itself; the worker answers an unknown command', { skip }, async () => {
  const { page, warnings } = await clientPage();
  const started = await page.evaluate(() => globalThis.fixture.start('en', '/_fixture/broken/engine-client.js'));
  assert.equal(started.canCancel, false);
  assert.equal(started.version, '0.3.1');
  assert.equal(warnings.length, 1);
  assert.match(warnings[0], /^The background computation could not start; computing in the page instead: ./);
  const report = (await page.evaluate((p) => globalThis.fixture.estimate(p, 0), PROGRAM)).report;
  assert.match(report, /^NC cycle time estimate/);

  assert.deepEqual(await page.evaluate(() => globalThis.fixture.rawWorker({ id: 7, cmd: 'frobnicate', arg: 1 })),
    { id: 7, err: '未知的指令：frobnicate' });
  assert.deepEqual(await page.evaluate(() => globalThis.fixture.rawWorker({ id: 8, cmd: 'scan', arg: [] })),
    { id: 8, err: '計算引擎還沒載入' });
  await done(page);
});

test('no page broke the policy or left the machine', () => {
  assert.deepEqual(browser.problems, []);
});
