// Browser harness shared by the page tests: one Debian chromium headless
// shell (driven by playwright-core) per test file, a fresh empty profile, and
// guards that turn every Content-Security-Policy violation and every request
// to a non-loopback address into a failure.

import { chromium } from 'playwright-core';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { startServer } from './server.mjs';

// The headless shell is the same chromium without the desktop browser's
// frame around the pages: the same engine and compositor, about a third less
// processor time for the same checks, which on a two-core machine is the
// suite's time. TARN_CHROMIUM names another build (the full browser runs the
// same checks).
export const CHROMIUM = process.env.TARN_CHROMIUM || '/usr/bin/chromium-headless-shell';
// One renderer process serves every tab of the site: a check's tabs and
// the tabs it keeps for the next check then start no process of their own.
// Measured on the page checks' files, back to back: 3 % (machine editor) to
// 24 % (static pages) less processor time, 13 % in all.
const FLAGS = ['--headless', '--process-per-site', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

const DEFAULT_VIEWPORT = { width: 1280, height: 720 };

const LOOPBACK = new Set(['127.0.0.1', 'localhost', '[::1]']);

function isAllowed(url) {
  if (url.startsWith('data:') || url.startsWith('blob:') || url === 'about:blank') return true;
  try {
    return LOOPBACK.has(new URL(url).hostname);
  } catch {
    return false;
  }
}

// Opens the browser. `problems` collects every guard failure of every page.
// A request off the machine is recorded and never leaves it: every name but
// the loopback ones resolves to nothing, and every address but loopback goes
// to a proxy that is not there. The browser's own switches do this, not the
// automation channel: holding each request in the check's process for a
// verdict took a fifth of the pages' time on two cores, and turned the HTTP
// cache off (the loader's retry is about that cache).
export async function openBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'tarn-web-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    viewport: DEFAULT_VIEWPORT,
    args: [...FLAGS, '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost',
      '--proxy-server=127.0.0.1:9'],
  });
  const problems = [];
  context.on('request', (request) => {
    if (!isAllowed(request.url())) problems.push(`request to a non-loopback address: ${request.url()}`);
  });
  // Runs through the automation channel, so the page's own policy stays in force.
  await context.addInitScript(() => {
    const seen = [];
    Object.defineProperty(globalThis, '__cspViolations', { value: seen });
    globalThis.addEventListener('securitypolicyviolation', (e) => {
      seen.push(`${e.violatedDirective} blocked ${e.blockedURI || 'inline'}${e.sourceFile ? ` at ${e.sourceFile}:${e.lineNumber}` : ''}`);
    });
  });
  context.on('console', (m) => {
    if (/Content.Security.Policy/i.test(m.text())) problems.push(`console: ${m.text()}`);
  });
  context.on('weberror', (e) => problems.push(`page error: ${e.error().message}`));

  // A page a check closes is kept, emptied, for the next check that asks
  // for one: a new tab starts a renderer process and compiles the page's
  // scripts anew, which on a loaded two-core machine costs as much as the
  // load itself. It comes back as a new tab would: on about:blank, its init
  // scripts gone, its session storage empty, the default window and media.
  // A page that took anything the check could leave behind (a listener, a
  // route, a binding, the clock, a protocol session) or that visited more
  // than one origin is closed for good.
  const idle = [];
  const owned = new WeakMap();
  const newCDPSession = context.newCDPSession.bind(context);
  context.newCDPSession = (page, ...rest) => {
    if (owned.has(page)) owned.get(page).spoilt = true;
    return newCDPSession(page, ...rest);
  };
  const fresh = async () => {
    const page = await context.newPage();
    const own = { scripts: [], origins: new Set(), spoilt: false };
    owned.set(page, own);
    const proto = Object.getPrototypeOf(page);
    proto.on.call(page, 'framenavigated', (frame) => {
      if (frame === page.mainFrame() && /^https?:/.test(frame.url())) own.origins.add(new URL(frame.url()).origin);
    });
    const spoil = (name) => {
      const f = page[name];
      page[name] = (...args) => {
        own.spoilt = true;
        return f.apply(page, args);
      };
    };
    for (const name of ['on', 'once', 'addListener', 'prependListener', 'route', 'routeFromHAR', 'routeWebSocket',
      'exposeBinding', 'exposeFunction', 'setExtraHTTPHeaders', 'pause']) spoil(name);
    for (const name of ['install', 'pauseAt', 'fastForward', 'runFor', 'resume', 'setFixedTime', 'setSystemTime']) {
      const f = page.clock[name];
      page.clock[name] = (...args) => {
        own.spoilt = true;
        return f.apply(page.clock, args);
      };
    }
    page.addInitScript = async (...args) => {
      const script = await proto.addInitScript.apply(page, args);
      own.scripts.push(script);
      return script;
    };
    const close = page.close.bind(page);
    page.close = async (options) => {
      if (own.spoilt || own.origins.size > 1 || idle.length >= 2 || page.isClosed()) return close(options);
      try {
        for (const script of own.scripts.splice(0)) await script.dispose();
        if (own.origins.size) {
          if (new URL(page.url()).origin !== [...own.origins][0]) return close(options);
          await page.evaluate(() => sessionStorage.clear());
        }
        await page.goto('about:blank', { timeout: 15000 });
        own.origins.clear();
        await page.emulateMedia({ media: null, colorScheme: null, reducedMotion: null, forcedColors: null, contrast: null });
        await page.setViewportSize(DEFAULT_VIEWPORT);
      } catch {
        return close(options);
      }
      idle.push(page);
      return undefined;
    };
    return page;
  };
  const newPage = async () => {
    const page = idle.pop() ?? await fresh();
    // Every wait is for a state (a selector, an event, a response); the limit
    // only ends a check that will never get there, so it is generous enough
    // for a loaded two-core machine.
    page.setDefaultTimeout(60000);
    page.setDefaultNavigationTimeout(60000);
    return page;
  };
  // Reads the violations a page recorded; call before leaving the page.
  const collect = async (page) => {
    const list = await page.evaluate(() => globalThis.__cspViolations ?? []).catch(() => []);
    for (const v of list) problems.push(`CSP violation on ${page.url()}: ${v}`);
  };
  const close = async () => {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { context, newPage, collect, problems, close };
}

// Leaves a page without WebGL, as a browser that offers none: the estimate
// page then builds no 3-D view after a run. For checks that read nothing of
// the view, on a machine of few cores: drawing each run's view in software
// takes the cores the page's other work and the check itself wait for.
export function withoutWebGL(page) {
  return page.addInitScript(() => {
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return /^(experimental-)?webgl2?$/.test(kind) ? null : getContext.call(this, kind, ...rest);
    };
  });
}

// Runs axe-core inside the page (evaluated through the automation channel,
// never a script element, once per document) and returns the violations of
// impact serious or critical as readable lines. Only the violations are
// gathered in full: the passing and undecided results, which nothing reads,
// keep one node each, which spares most of the scan's time on a long page.
const require = createRequire(import.meta.url);
let axeSource;
// `within`: a selector whose elements (and what they hold) are all that is
// scanned; `rules`: the only rules run. Both for a check that changes only
// some elements, or only what some rules look at; every rule over the whole
// document without them.
export async function accessibilityProblems(page, { within, rules } = {}) {
  axeSource ??= readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
  if (!(await page.evaluate(() => typeof globalThis.axe?.run === 'function'))) await page.evaluate(axeSource);
  // The scan names no element (a unique selector per result is most of the
  // time left once the rules have run on a long page); a scan that finds
  // something runs again, naming them, for the message.
  // A violation's impact is its rule's (a rule without one takes the highest
  // of its failing checks'), fixed in axe's data: a rule that can report
  // nothing above moderate is turned off, since nothing reads what it finds
  // (the landmark and region rules walk every element of a long page).
  const scan = (selectors) => page.evaluate(async ({ selector, only, named }) => {
    const high = (impact) => impact === 'serious' || impact === 'critical';
    const checks = globalThis.axe._audit.data.checks ?? {};
    const below = only ? [] : globalThis.axe._audit.rules.filter((r) => !(r.impact ? high(r.impact)
      : [...r.any, ...r.all, ...r.none].some((c) => high(checks[c.id ?? c]?.impact)))).map((r) => r.id);
    return (await globalThis.axe.run(
      selector ? { include: [...document.querySelectorAll(selector)] } : document,
      { resultTypes: ['violations'], selectors: named, ...(only ? { runOnly: { type: 'rule', values: only } } : {}),
        ...(below.length ? { rules: Object.fromEntries(below.map((id) => [id, { enabled: false }])) } : {}) })).violations
      .filter((v) => high(v.impact));
  }, { selector: within ?? null, only: rules ?? null, named: selectors });
  let violations = await scan(false);
  if (violations.length) {
    const named = await scan(true);
    if (named.length) violations = named;
  }
  return violations.map((v) => `${v.impact} ${v.id}: ${v.help} (${v.nodes.map((n) => (n.target ?? []).join(' ')).join('; ')})`);
}

// Structural comparison of two images (PNG buffers), done on a canvas in a
// blank page: both are scaled down to a grid x grid raster, each cell is
// background or ink by its distance from the corner colour, and the two
// classifications must agree on at least `agreement` of the cells. Each
// colour of `colours` (hex) must be near the mean colour of some ink cell of
// the second image. Returns a list of problems (empty when alike).
export async function compareStructure(newPage, expected, actual, { grid = 16, agreement = 0.92, colours = [] } = {}) {
  const page = await newPage();
  try {
    return await page.evaluate(async ({ a, b, grid, agreement, colours }) => {
      const load = (src) => new Promise((ok, fail) => {
        const img = new Image();
        img.onload = () => ok(img);
        img.onerror = () => fail(new Error('image did not load'));
        img.src = src;
      });
      const cells = async (src) => {
        const img = await load(src);
        const canvas = document.createElement('canvas');
        canvas.width = grid;
        canvas.height = grid;
        const g = canvas.getContext('2d', { willReadFrequently: true });
        g.imageSmoothingQuality = 'high';
        g.drawImage(img, 0, 0, grid, grid);
        const d = g.getImageData(0, 0, grid, grid).data;
        const bg = [d[0], d[1], d[2]];
        const out = [];
        for (let i = 0; i < grid * grid; ++i) {
          const c = [d[4 * i], d[4 * i + 1], d[4 * i + 2]];
          const dist = Math.hypot(c[0] - bg[0], c[1] - bg[1], c[2] - bg[2]);
          out.push({ ink: dist > 48, c });
        }
        return out;
      };
      const ca = await cells(a);
      const cb = await cells(b);
      const problems = [];
      const same = ca.filter((cell, i) => cell.ink === cb[i].ink).length / ca.length;
      if (same < agreement) problems.push(`shapes agree on ${(same * 100).toFixed(1)}% of the cells, need ${agreement * 100}%`);
      if (!cb.some((c) => c.ink)) problems.push('second image has no ink');
      for (const hex of colours) {
        const want = [1, 3, 5].map((k) => parseInt(hex.slice(k, k + 2), 16));
        const near = cb.some((cell) => Math.hypot(...cell.c.map((v, k) => v - want[k])) < 40);
        if (!near) problems.push(`colour ${hex} not found`);
      }
      return problems;
    }, { a: `data:image/png;base64,${expected.toString('base64')}`, b: `data:image/png;base64,${actual.toString('base64')}`, grid, agreement, colours });
  } finally {
    await page.close();
  }
}

// One server of `site` and one browser for a test file, opened before its
// first test unless `skip` and closed after the last; read them as
// `env.server` and `env.browser` inside the tests.
export function siteAndBrowser(site, skip) {
  const env = { server: null, browser: null };
  before(async () => {
    if (skip) return;
    env.server = await startServer(site);
    env.browser = await openBrowser();
  });
  after(async () => {
    await env.browser?.close();
    await env.server?.close();
  });
  return env;
}

// The estimate page's pair of servers of `site` and one browser: `fake`
// serves the stand-in client file `fakeClient` as engine-client.js, `real`
// the site as it is. Read them as env.fake, env.real and env.browser once
// env.ready has settled.
export function fakeAndRealSites(site, fakeClient) {
  let opened;
  const env = { fake: null, real: null, browser: null, ready: new Promise((ok) => { opened = ok; }) };
  before(async () => {
    env.fake = await startServer(site, { extra: { '/engine-client.js': { file: fakeClient, as: '/engine-client.js' } } });
    env.real = await startServer(site);
    env.browser = await openBrowser();
    opened();
  });
  after(async () => {
    await env.browser?.close();
    await env.fake?.close();
    await env.real?.close();
  });
  return env;
}
