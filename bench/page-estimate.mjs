#!/usr/bin/env node
// The estimate page in headless chromium on the worker route:
//  1. how soon the page takes a file after navigation, before the engine is ready;
//  2. two Fanuc programs, each dropped onto the drop zone as a user drops a
//     file: a generated 5,000,000-byte one of straight and arc moves, and a
//     dense one, sample 04's blocks repeated to just under 5,120,000 bytes
//     (some 240,000 lines); each (a drop event carrying the File), Run clicked as soon
//     as the page enables it, and the 3-D view drawn: drop to the outcome
//     sentence and drop to the first frame of the view, the page's own work
//     around the engine (drop to the estimate posted to the worker; the answer
//     to the outcome sentence and to the drawn view) and the longest
//     main-thread task from the drop until the view is drawn (long-task
//     observer).
// Targets: interactive within 300 ms; drop to outcome at most 700 ms; no task
// over 100 ms; drop to the drawn view within the engine's own time + 1 s.
//
// usage: node bench/page-estimate.mjs [staged site] [node_modules dir] [runs]
//   defaults: build/host/site, build/host/tests/web/browser/node_modules, 1
//   (the site must hold tarn_wasm.wasm: a host build with TARN_WASM_BUILD_DIR);
//   with several runs each figure is printed per run, then their median.
//   TARN_BENCH_TRACE=1 also records a trace of each run and prints, for every
//   main-thread task over 50 ms, the parts of it that took over 20 ms (the
//   browser's calls into the GPU process, garbage collection, layout, script).

import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const site = resolve(process.argv[2] ?? 'build/host/site');
const modules = resolve(process.argv[3] ?? 'build/host/tests/web/browser/node_modules');
const runs = Math.max(1, Number(process.argv[4] ?? 1) || 1);
const require = createRequire(pathToFileURL(`${modules}/`).href);
const { chromium } = require('playwright-core');
const { startServer } = await import(pathToFileURL(resolve('tests/web/lib/server.mjs')).href);

// Straight and arc moves with feeds, about `size` bytes (runs in the page).
function program(size) {
  const parts = ['%\nO1000\nG90 G21 G17 G54\nT1 M6\nS8000 M3\nG0 X0 Y0 Z5.\nG1 Z-1. F800\n'];
  let n = parts[0].length;
  for (let i = 1; n < size - 10; ++i) {
    const a = (i % 720) * (Math.PI / 360);
    const line = i % 10 === 0
      ? `N${i} G2 X${(40 * Math.cos(a)).toFixed(3)} Y${(40 * Math.sin(a)).toFixed(3)} R40. F1200\n`
      : `N${i} G1 X${(40 * Math.cos(a)).toFixed(3)} Y${(40 * Math.sin(a)).toFixed(3)}\n`;
    parts.push(line);
    n += line.length;
  }
  parts.push('M30\n');
  return parts.join('');
}

// Sample 04's blocks (without its program ends) repeated, then M30: just
// under `limit` bytes.
function denseProgram(limit) {
  const blocks = readFileSync(join(site, 'samples', '04-dense-finishing.nc'), 'utf8').split('\n')
    .filter((l) => l !== '' && !/^\s*%|\bM(30|0?2)\b/.test(l)).join('\n') + '\n';
  return `${blocks.repeat(Math.floor((limit - 5) / blocks.length))}M30\n`;
}
const PROGRAMS = [
  ['generated', { make: program.toString(), bytes: 5000000 }],
  ['dense', { text: denseProgram(5120000) }],
];

// Marks the page's moments: the first sample card (the module body has
// wired the page), the drop, estimate messages to and answers from the
// worker, long tasks, the outcome sentence and the end of the task that made
// the first WebGL draw call after the answer. Run is clicked (a click on the
// page's button) as soon as the page enables it after the drop.
function instrument() {
  const m = { tasks: [], posted: null, answered: null, id: null, dropped: null };
  globalThis.__bench = m;
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) m.tasks.push({ start: e.startTime, duration: e.duration });
  }).observe({ type: 'longtask', buffered: true });
  new MutationObserver(() => {
    if (m.wired === undefined && document.querySelector('.qs-sample-card')) {
      m.wired = performance.now();
      m.hintAtWired = document.getElementById('hint')?.textContent;
    }
    const run = document.getElementById('run');
    if (m.dropped !== null && m.clicked === undefined && run && !run.disabled) {
      m.clicked = performance.now();
      run.click();
    }
    const status = document.getElementById('runstatus');
    if (status && status.textContent && m.outcome === undefined && m.answered !== null) m.outcome = performance.now();
  }).observe(document, { childList: true, subtree: true, characterData: true, attributes: true, attributeFilter: ['disabled'] });
  const Original = globalThis.Worker;
  globalThis.Worker = class extends Original {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (e) => { if (e.data?.id === m.id && m.answered === null) m.answered = performance.now(); });
    }
    postMessage(msg, ...rest) {
      if (msg?.cmd === 'estimate') {
        m.posted = performance.now();
        m.id = msg.id;
      }
      return super.postMessage(msg, ...rest);
    }
  };
  // The first draw after the answer: the view is drawn when that task ends.
  for (const proto of [globalThis.WebGL2RenderingContext?.prototype, globalThis.WebGLRenderingContext?.prototype]) {
    if (!proto) continue;
    for (const name of ['drawArrays', 'drawElements']) {
      const original = proto[name];
      proto[name] = function draw(...args) {
        if (m.answered !== null && m.drawCalled === undefined) {
          m.drawCalled = performance.now();
          const ch = new MessageChannel();
          ch.port1.onmessage = () => { m.drawn = performance.now(); };
          ch.port2.postMessage(null);
        }
        return original.apply(this, args);
      };
    }
  }
  globalThis.__dropProgram = (file) => {
    const dt = new DataTransfer();
    dt.items.add(file);
    m.dropped = performance.now();
    document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  };
}

// The tasks over 50 ms of the page's main thread between the drop (marked
// "drop") and `endMs` after it, each with its parts over 20 ms, from the
// trace events of one run.
function traceTasks(events, endMs) {
  const drop = events.find((e) => e.name === 'drop');
  const main = drop && events.find((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain' && e.pid === drop.pid);
  if (!main) return ['  (no main thread in the trace)'];
  const own = events.filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === 'X' && e.ts >= drop.ts && e.ts <= drop.ts + endMs * 1000);
  // The GPU waits nest in wrappers of the command buffer; the named call is enough.
  const wrapper = /^(CommandBuffer|ImplementationBase|V8\.GC_|v8\.callFunction|RunMicrotasks|TimerFire|FunctionCall$)/;
  const out = [];
  for (const task of own.filter((e) => e.name === 'RunTask' && e.dur > 50000)) {
    out.push(`  task at +${((task.ts - drop.ts) / 1000).toFixed(0)} ms: ${(task.dur / 1000).toFixed(0)} ms`);
    for (const e of own) {
      if (e === task || e.ts < task.ts || e.ts + e.dur > task.ts + task.dur || e.dur <= 20000 || wrapper.test(e.name)) continue;
      const d = e.args?.data ?? {};
      const where = d.functionName !== undefined ? ` ${d.functionName || '(anonymous)'} ${String(d.url ?? '').split('/').pop()}:${d.lineNumber ?? ''}` : '';
      out.push(`    +${((e.ts - task.ts) / 1000).toFixed(0)} ms ${(e.dur / 1000).toFixed(0)} ms ${e.name}${where}`);
    }
  }
  return out;
}

// The observer reports tasks of 50 ms or more only.
const longest = (ms) => (ms >= 50 ? `${ms.toFixed(0)} ms` : 'under 50 ms');

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const server = await startServer(site);
// The compositor draws with the GPU (here the software one), as in a browser
// with graphics acceleration: with a software compositor the frame that first
// shows the view also waits while the whole canvas is read back, hundreds of
// milliseconds for a long path, whatever the page does.
// TARN_BENCH_SOFTWARE_COMPOSITING=1 measures that road instead.
const softwareCompositing = process.env.TARN_BENCH_SOFTWARE_COMPOSITING === '1';
const tracing = process.env.TARN_BENCH_TRACE === '1';
const args = softwareCompositing ? ['--headless', '--no-sandbox']
  : ['--headless=new', '--no-sandbox', '--ignore-gpu-blocklist', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
const browser = await chromium.launch({ executablePath: process.env.TARN_CHROMIUM || '/usr/bin/chromium', args });
const figures = new Map(PROGRAMS.map(([name]) => [name, []]));
try {
  for (let k = 0; k < runs; ++k) {
    for (const [name, source] of PROGRAMS) {
      const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
      await page.addInitScript(instrument);
      await page.goto(`${server.origin}/`);
      await page.waitForFunction(() => globalThis.__bench.wired !== undefined);
      const wired = await page.evaluate(() => globalThis.__bench);
      console.log(`[${name}] interactive after navigation: ${wired.wired.toFixed(0)} ms (hint then: "${wired.hintAtWired}")`);
      await page.locator('#hint', { hasText: '準備好了' }).waitFor({ timeout: 60000 });
      await page.locator('#qs-enter-btn').click();
      await page.locator('#quickstart-backdrop').waitFor({ state: 'hidden' });

      const size = await page.evaluate(({ make, bytes, text }) => {
        // eslint-disable-next-line no-new-func
        const body = text ?? new Function(`return (${make})`)()(bytes);
        globalThis.__file = new File([body], 'big.nc', { type: 'text/plain' });
        return globalThis.__file.size;
      }, source);
      // Settle before the drop: the long tasks counted are the drop's own.
      await page.waitForTimeout(300);
      let traced = null;
      if (tracing) {
        const cdp = await page.context().newCDPSession(page);
        const events = [];
        cdp.on('Tracing.dataCollected', (d) => { for (const e of d.value) events.push(e); });
        const complete = new Promise((ok) => { cdp.once('Tracing.tracingComplete', ok); });
        await cdp.send('Tracing.start', {
          categories: 'devtools.timeline,disabled-by-default-devtools.timeline,v8,v8.execute,blink.user_timing,gpu',
          transferMode: 'ReportEvents',
        });
        traced = { cdp, events, complete };
      }
      await page.evaluate(() => {
        performance.mark('drop');
        globalThis.__dropProgram(globalThis.__file);
      });
      await page.waitForFunction(() => globalThis.__bench.outcome !== undefined && globalThis.__bench.drawn !== undefined,
        null, { timeout: 600000 });
      const r = await page.evaluate(() => globalThis.__bench);
      if (traced) {
        await traced.cdp.send('Tracing.end');
        await traced.complete;
        traced.lines = traceTasks(traced.events, r.drawn - r.dropped);
      }
      const during = r.tasks.filter((x) => x.start + x.duration > r.dropped && x.start < r.drawn);
      const f = {
        toOutcome: r.outcome - r.dropped,
        toDrawn: r.drawn - r.dropped,
        before: r.posted - r.dropped,
        engine: r.answered - r.posted,
        afterAnswer: r.outcome - r.answered,
        drawAfterAnswer: r.drawn - r.answered,
        longest: Math.max(0, ...during.map((x) => x.duration)),
        count: during.length,
      };
      figures.get(name).push(f);
      console.log(`[${name}] program: ${size} bytes; outcome: ${await page.locator('#runstatus').textContent()}`);
      console.log(`[${name}] drop to outcome sentence: ${f.toOutcome.toFixed(0)} ms; drop to 3-D view drawn: ${f.toDrawn.toFixed(0)} ms `
        + `(engine + 1 s: ${(f.engine + 1000).toFixed(0)} ms)`);
      console.log(`[${name}] page work before the estimate (drop to estimate posted, Run clicked at ${(r.clicked - r.dropped).toFixed(0)} ms): ${f.before.toFixed(0)} ms`);
      console.log(`[${name}] engine in the worker: ${f.engine.toFixed(0)} ms`);
      console.log(`[${name}] page work after the answer: to the outcome sentence ${f.afterAnswer.toFixed(0)} ms, to the view drawn ${f.drawAfterAnswer.toFixed(0)} ms`);
      console.log(`[${name}] longest main-thread task from the drop to the view drawn: ${longest(f.longest)} (${f.count} tasks over 50 ms)`);
      if (traced) console.log(`[${name}] main-thread tasks over 50 ms, with their parts over 20 ms:\n${traced.lines.join('\n')}`);
      await page.close();
    }
  }
  if (runs > 1) {
    for (const [name, list] of figures) {
      const med = (key) => median(list.map((f) => f[key])).toFixed(0);
      console.log(`[${name}] median of ${runs}: drop to outcome ${med('toOutcome')} ms; drop to drawn ${med('toDrawn')} ms; before the estimate ${med('before')} ms; `
        + `engine ${med('engine')} ms; answer to outcome ${med('afterAnswer')} ms; answer to drawn ${med('drawAfterAnswer')} ms; `
        + `longest task ${longest(Number(med('longest')))}`);
    }
  }
} finally {
  await browser.close();
  await server.close();
}
