// The WebAssembly engine in chromium: the loader from a page in a language
// folder, the one cache-bypassing retry for a stale module, and an estimate
// under the estimate page's policy against the same estimate in node. The
// staged site tree is TARN_SITE_DIR; the checks that need the built engine
// module skip when the tree has none.
//
// usage: node --test tests/web/engine-browser.test.mjs   (TARN_SITE_DIR=<staged site>)

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { openBrowser } from './lib/browser.mjs';
import { startServer } from './lib/server.mjs';
import { engineModule } from './lib/wasm-bytes.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const site = process.env.TARN_SITE_DIR || join(here, '..', '..', 'web');
const fixtures = join(here, 'fixtures');
const realModule = join(site, 'tarn_wasm.wasm');
const hasModule = existsSync(realModule);
const scratch = mkdtempSync(join(tmpdir(), 'tarn-engine-fixtures-'));

const { REQUIRED, loadEngine } = await import(pathToFileURL(join(site, 'tarn.js')).href);

const good = join(scratch, 'good.wasm');
const stale = join(scratch, 'stale.wasm');
writeFileSync(good, engineModule(REQUIRED));
writeFileSync(stale, engineModule(REQUIRED, { arity: { tarn_estimate: 4 } }));

let serverHasNew = false;

// Requests for the module files: [path, whether the request bypassed the cache].
const requests = [];
const bypasses = (req) => /no-cache/.test(`${req.headers['cache-control'] ?? ''} ${req.headers.pragma ?? ''}`);
const logged = (pick) => (req) => {
  requests.push([new URL(req.url, 'http://x').pathname, bypasses(req)]);
  return pick(req);
};

let server;
let browser;
before(async () => {
  server = await startServer(site, {
    extra: {
      '/en/_fixture/engine': { file: join(fixtures, 'engine.html'), as: '/en/' },
      '/en/_fixture/engine.js': { file: join(fixtures, 'engine.js'), as: '/tarn.js' },
      // Without a built engine the root address serves the stand-in module.
      '/tarn_wasm.wasm': { serve: logged(() => (hasModule ? realModule : good)), as: '/tarn_wasm.wasm' },
      '/_fixture/stale-until-reload.wasm': { serve: logged((req) => (bypasses(req) ? good : stale)), as: '/tarn_wasm.wasm' },
      '/_fixture/always-stale.wasm': { serve: logged(() => stale), as: '/tarn_wasm.wasm' },
      // An old module kept in the browser's cache for an hour, while the
      // server has the new one by now.
      '/_fixture/cached.wasm': {
        serve: logged(() => (serverHasNew ? good : stale)), as: '/tarn_wasm.wasm', headers: { 'Cache-Control': 'max-age=3600' },
      },
      '/_fixture/no-policy': { file: join(fixtures, 'plain.html'), as: '/_fixture/no-policy' },
    },
  });
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
  rmSync(scratch, { recursive: true, force: true });
});

async function enginePage() {
  const page = await browser.newPage();
  const seen = [];
  page.on('request', (r) => seen.push(new URL(r.url()).pathname));
  const response = await page.goto(`${server.origin}/en/_fixture/engine`);
  assert.equal(response.status(), 200);
  assert.match(response.headers()['content-security-policy'], /script-src 'self' 'wasm-unsafe-eval'/);
  await page.waitForFunction(() => globalThis.fixture);
  return { page, seen };
}

async function done(page) {
  await browser.collect(page);
  await page.close();
}

test('a page under /en/ loads the module beside tarn.js at the root', async () => {
  const { page, seen } = await enginePage();
  requests.length = 0;
  const r = await page.evaluate(() => globalThis.fixture.load());
  assert.deepEqual(r, { ok: true, version: '0.3.1' });
  assert.deepEqual(seen.filter((p) => p.endsWith('.wasm')), ['/tarn_wasm.wasm']);
  assert.ok(seen.includes('/tarn.js') && seen.includes('/i18n.js'), seen.join(' '));
  assert.deepEqual(requests, [['/tarn_wasm.wasm', false]]);
  await done(page);
});

test('a stale module is fetched once more bypassing the cache, and only once', async () => {
  const { page } = await enginePage();
  requests.length = 0;
  const fresh = await page.evaluate(() => globalThis.fixture.load('/_fixture/stale-until-reload.wasm'));
  assert.deepEqual(fresh, { ok: true, version: '0.3.1' });
  assert.deepEqual(requests, [['/_fixture/stale-until-reload.wasm', false], ['/_fixture/stale-until-reload.wasm', true]]);

  requests.length = 0;
  const old = await page.evaluate(() => globalThis.fixture.load('/_fixture/always-stale.wasm'));
  assert.deepEqual(old, {
    ok: false,
    abiMismatch: true,
    message: 'The WebAssembly module does not match this version of the web page scripts (tarn_estimate takes 4 arguments, expected 3).'
      + ' Force a reload with Ctrl+Shift+R; if that does not help, please tell us.',
  });
  assert.deepEqual(requests, [['/_fixture/always-stale.wasm', false], ['/_fixture/always-stale.wasm', true]]);

  // The stale copy comes from the cache; only the reload reaches the server.
  requests.length = 0;
  await page.evaluate(() => fetch('/_fixture/cached.wasm').then((r) => r.arrayBuffer()));
  serverHasNew = true;
  const cached = await page.evaluate(() => globalThis.fixture.load('/_fixture/cached.wasm'));
  assert.deepEqual(cached, { ok: true, version: '0.3.1' });
  assert.deepEqual(requests, [['/_fixture/cached.wasm', false], ['/_fixture/cached.wasm', true]]);

  requests.length = 0;
  const missing = await page.evaluate(() => globalThis.fixture.load('/_fixture/none.wasm'));
  assert.equal(missing.ok, false);
  assert.equal(missing.abiMismatch, false);
  assert.match(missing.message, /^404\b.*\/_fixture\/none\.wasm$/);
  await done(page);
});

const PROGRAM = 'O1000\nG21 G90 G17 G54\nT1 M06\nS3000 M03\nG00 X0 Y0 Z5\nG01 Z-1 F300\nG01 X40 F1200\nG02 X50 Y10 R10\nG01 Y30\nG00 Z50\nM30\n';

test('an estimate under the page policy equals the same estimate in node', { skip: !hasModule && 'no engine module in the site tree' }, async () => {
  const { page } = await enginePage();
  assert.deepEqual(await page.evaluate(() => globalThis.fixture.load()), { ok: true, version: '0.3.1' });
  const inPage = await page.evaluate((p) => globalThis.fixture.estimate(p, 'en'), PROGRAM);
  await done(page);

  const engine = await loadEngine(`${server.origin}/tarn_wasm.wasm`);
  engine.setLanguage('en');
  const report = engine.estimate(new TextEncoder().encode(PROGRAM), { camSeconds: 60 });
  const inNode = {
    report,
    summary: engine.summary(),
    limits: engine.limits(),
    diagnosis: engine.diagnosis(),
    travel: engine.travel(),
    html: engine.html(),
    xlsx: Array.from(engine.xlsx() ?? []),
    traj: Array.from(engine.trajectory()),
    stride: engine.trajectoryStride(),
  };
  assert.ok(inNode.summary.total > 0 && inNode.traj.length > 0 && inNode.xlsx.length > 0);
  assert.equal(inNode.stride, 45);
  assert.deepEqual(inPage, inNode);
});

test('no page broke the policy or left the machine', async () => {
  // The guard of this cache-keeping browser is not blind.
  const page = await browser.newPage();
  await page.goto(`${server.origin}/_fixture/no-policy`);
  await page.evaluate(() => fetch('http://tarn.example/x').catch(() => null));
  await page.close();
  const all = browser.problems.splice(0);
  assert.deepEqual(all.filter((p) => p.includes('tarn.example')), ['request to a non-loopback address: http://tarn.example/x']);
  assert.deepEqual(all.filter((p) => !p.includes('tarn.example')), []);
});
