// The worker and inline routes of the engine client in node: WorkerClient
// against a stand-in Worker (numbered messages, the waiting map, cancel and
// the boot that restores the page's settings, crashes), the fallback of
// createEngineClient, and InlineClient over hand-made modules served by a
// stubbed fetch.

import assert from 'node:assert/strict';
import { afterEach, beforeEach, test } from 'node:test';
import { setLang, t } from '../../web/lib/i18n.js';
import { REQUIRED } from '../../web/engine/tarn.js';
import { op, wasmModule } from './lib/wasm-bytes.mjs';
import { InlineClient, WorkerClient, createEngineClient } from '../../web/engine/engine-client.js';

const tick = () => new Promise((ok) => setTimeout(ok, 0));

// A stand-in worker with the engine state the boot must restore. Commands
// in `hold` are answered only by `release`; the others a moment after they
// arrive. A machine text naming "siemens" declares that controller.
class FakeWorker {
  static all = [];
  static failInit = null;

  constructor(url, options) {
    this.url = String(url);
    this.options = options;
    this.received = [];
    this.listeners = { message: [], error: [] };
    this.terminated = false;
    this.hold = new Set(['estimate', 'estimateMulti']);
    this.held = [];
    this.state = { lang: null, controller: 'fanuc', machine: null, fileMap: null };
    FakeWorker.all.push(this);
  }

  addEventListener(type, fn) {
    this.listeners[type].push(fn);
  }

  postMessage(message) {
    this.received.push(message);
    if (this.hold.has(message.cmd)) this.held.push(message);
    else setTimeout(() => this.respond(message), 0);
  }

  terminate() {
    this.terminated = true;
  }

  deliver(data) {
    if (!this.terminated) for (const fn of this.listeners.message) fn({ data });
  }

  crash(message) {
    const event = { message, defaultPrevented: false, preventDefault() { this.defaultPrevented = true; } };
    for (const fn of this.listeners.error) fn(event);
    return event;
  }

  release(cmd, ok) {
    const i = this.held.findIndex((m) => m.cmd === cmd);
    const [m] = this.held.splice(i, 1);
    this.deliver({ id: m.id, ok });
  }

  respond({ id, cmd, arg }) {
    const s = this.state;
    const ok = (value) => this.deliver({ id, ok: value });
    switch (cmd) {
      case 'init':
        if (FakeWorker.failInit) return this.deliver({ id, err: FakeWorker.failInit });
        s.lang = arg;
        return ok({ version: '0.3.1', templates: [{ id: '3axis' }], classes: [], controllers: [{ key: 'fanuc', name: 'F' }], controller: s.controller });
      case 'setMachine':
        if (arg === 'bad') return this.deliver({ id, err: '第 1 行：壞掉' });
        s.machine = arg;
        if (arg.includes('siemens')) s.controller = 'siemens';
        return ok(s.controller);
      case 'setTemplate': s.machine = `template ${arg}`; return ok(s.controller);
      case 'clearMachine': s.machine = null; return ok(s.controller);
      case 'setController': s.controller = arg; return ok(s.controller);
      case 'setFileMap': s.fileMap = arg.length ? arg : null; return ok(null);
      case 'templateToml': return ok(`toml of ${arg}`);
      default: return this.deliver({ id, err: `unknown ${cmd}` });
    }
  }
}

const last = () => FakeWorker.all.at(-1);
const cmds = (w) => w.received.map((m) => [m.cmd, m.arg]);

let savedWorker;
beforeEach(() => {
  savedWorker = globalThis.Worker;
  globalThis.Worker = FakeWorker;
  FakeWorker.all = [];
  FakeWorker.failInit = null;
});
afterEach(() => {
  globalThis.Worker = savedWorker;
  setLang('zh-Hant');
});

const SIEMENS_MACHINE = '[machine]\ncontroller = "siemens"\n';
const FILES = [{ name: 'a.nc', startLine: 1, lines: 40 }, { name: 'b.nc', startLine: 41, lines: 15 }];

test('worker: a module worker beside engine-client.js, ids from 1, answers matched by id, stale ids ignored', async () => {
  const c = await new WorkerClient('en').start();
  const w = last();
  assert.equal(w.url, new URL('../../web/engine/worker.js', import.meta.url).href);
  assert.deepEqual(w.options, { type: 'module' });
  assert.deepEqual(w.received, [{ id: 1, cmd: 'init', arg: 'en' }]);
  assert.equal(c.version(), '0.3.1');
  assert.deepEqual(c.templates(), [{ id: '3axis' }]);
  assert.equal(c.controller(), 'fanuc');
  assert.equal(c.canCancel, true);

  const first = c.estimate(Uint8Array.of(1), 0);
  const second = c.estimateMulti([{ name: 'a', bytes: Uint8Array.of(2) }], 5);
  assert.deepEqual(w.received.slice(1), [
    { id: 2, cmd: 'estimate', arg: { bytes: { keep: 1, bytes: Uint8Array.of(1) }, cam: 0 } },
    { id: 3, cmd: 'estimateMulti', arg: { files: [{ name: 'a', bytes: { keep: 2, bytes: Uint8Array.of(2) } }], cam: 5 } },
  ]);
  w.deliver({ id: 99, ok: 'nobody waits for this' });
  w.release('estimateMulti', { report: 'second' });
  w.release('estimate', { report: 'first' });
  assert.deepEqual(await Promise.all([first, second]), [{ report: 'first' }, { report: 'second' }]);
  w.deliver({ id: 2, ok: 'answered twice' });
  w.deliver({ id: 4, err: 'stale' });

  assert.equal(await c.templateToml('3axis'), 'toml of 3axis');
  assert.equal(w.received.at(-1).id, 4);
  await assert.rejects(c.setMachine('bad'), { message: '第 1 行：壞掉' });
  assert.equal(c.controller(), 'fanuc');

  // Routes' no-ops and the inputs a worker cannot read send nothing.
  const sent = w.received.length;
  assert.equal(await c.scan({ paths: ['/p/a.nc'] }), null);
  assert.equal(await c.scan(), null);
  assert.equal(await c.setReportOptions({ company: 'x' }), undefined);
  assert.equal(await c.setOpPngs([null]), undefined);
  assert.equal(w.received.length, sent);
});

test('cancel during an estimate: the estimate rejects with the cancel text, the boot replays the settings in order', async () => {
  setLang('en');
  const c = await new WorkerClient('en').start();
  const old = last();
  await c.setMachine(SIEMENS_MACHINE);
  await c.setFileMap(FILES);
  await c.setController('heidenhain');
  await assert.rejects(c.setMachine('bad'));
  const running = c.estimate(Uint8Array.of(1), 0);
  const other = c.templateToml('x');
  const rejected = assert.rejects(running, { message: 'Cancelled' });
  let settled = false;
  const cancelled = c.cancel().then(() => { settled = true; });
  // The run rejects at the click, before the new worker is booted.
  await rejected;
  assert.equal(settled, false);
  await cancelled;
  // A call that is no run goes on in the new worker.
  assert.equal(await other, 'toml of x');
  assert.equal(old.terminated, true);
  const fresh = last();
  assert.notEqual(fresh, old);
  assert.deepEqual(cmds(fresh), [['init', 'en'], ['setMachine', SIEMENS_MACHINE], ['setFileMap', FILES], ['setController', 'heidenhain'],
    ['templateToml', 'x']]);
  assert.equal(c.controller(), 'heidenhain');
  assert.deepEqual(fresh.state, { lang: 'en', controller: 'heidenhain', machine: SIEMENS_MACHINE, fileMap: FILES });
  // An answer of the stopped worker reaches nobody.
  old.terminated = false;
  old.release('estimate', { report: 'late' });
});

test('cancel replays only what is remembered: the table of earlier settings', async () => {
  const cases = [
    ['after clearMachine no machine', async (c) => { await c.setTemplate('5axis'); await c.clearMachine(); }, [['init', 'ja']]],
    ['template then file map', async (c) => { await c.setTemplate('5axis'); await c.setFileMap(FILES); },
      [['init', 'ja'], ['setTemplate', '5axis'], ['setFileMap', FILES]]],
    ['an empty file map forgets the map', async (c) => { await c.setFileMap(FILES); await c.setFileMap([]); }, [['init', 'ja']]],
    ['a file-named controller, then the chosen key', async (c) => { await c.setMachine(SIEMENS_MACHINE); await c.setController('fanuc'); },
      [['init', 'ja'], ['setMachine', SIEMENS_MACHINE], ['setController', 'fanuc']]],
    ['the file-named controller itself is not sent again', async (c) => { await c.setMachine(SIEMENS_MACHINE); },
      [['init', 'ja'], ['setMachine', SIEMENS_MACHINE]]],
  ];
  for (const [what, steps, replay] of cases) {
    const c = await new WorkerClient('ja').start();
    await steps(c);
    const key = c.controller();
    await c.cancel();
    assert.deepEqual(cmds(last()), replay, what);
    assert.equal(c.controller(), key, what);
  }
});

test('a call made while the boot after cancel runs waits for it, then reaches the new engine', async () => {
  const c = await new WorkerClient('en').start();
  await c.setTemplate('5axis');
  const cancelled = c.cancel();
  const fresh = last();
  const after = c.setController('siemens');
  const toml = c.templateToml('3axis');
  assert.deepEqual(cmds(fresh), [['init', 'en']]);
  await cancelled;
  await after;
  assert.equal(await toml, 'toml of 3axis');
  assert.deepEqual(cmds(fresh), [['init', 'en'], ['setTemplate', '5axis'], ['setController', 'siemens'], ['templateToml', '3axis']]);
  assert.equal(c.controller(), 'siemens');
});

test('a controller change waiting behind a cancelled run reaches the new worker, after the replayed settings', async () => {
  const c = await new WorkerClient('en').start();
  await c.setTemplate('5axis');
  const running = c.estimate(Uint8Array.of(1), 0);
  const change = c.setController('siemens');
  await Promise.all([assert.rejects(running, { message: t('已取消') }), c.cancel()]);
  await change;
  assert.deepEqual(cmds(last()), [['init', 'en'], ['setTemplate', '5axis'], ['setController', 'siemens']]);
  assert.equal(c.controller(), 'siemens');
  assert.equal(last().state.controller, 'siemens');
});

test('a trap in the worker\'s engine fails that call only; a new worker with the settings answers the next run', async () => {
  const c = await new WorkerClient('en').start();
  await c.setMachine(SIEMENS_MACHINE);
  await c.setFileMap(FILES);
  await c.setController('heidenhain');
  const old = last();
  const running = c.estimate(Uint8Array.of(1), 0);
  const multi = c.estimateMulti(FILES, 0);
  await tick();
  const first = old.held.shift();
  old.deliver({ id: first.id, err: 'memory access out of bounds', trap: true });
  // The page's own text, the platform's only as its detail.
  await assert.rejects(running, { message: /^計算引擎內部出錯（memory access out of bounds）—— / });
  assert.equal(old.terminated, true);
  const fresh = last();
  assert.notEqual(fresh, old);
  // The next run waits for the boot, then reaches the new worker.
  const next = c.estimate(Uint8Array.of(2), 0);
  for (let i = 0; i < 20 && fresh.held.length < 2; ++i) await tick();
  assert.deepEqual(cmds(fresh).map(([cmd]) => cmd),
    ['init', 'setMachine', 'setFileMap', 'setController', 'estimateMulti', 'estimate']);
  assert.deepEqual(fresh.state, { lang: 'en', controller: 'heidenhain', machine: SIEMENS_MACHINE, fileMap: FILES });
  fresh.release('estimateMulti', { report: 'multi' });
  fresh.release('estimate', { report: 'next' });
  assert.deepEqual(await multi, { report: 'multi' });
  assert.deepEqual(await next, { report: 'next' });
  // An error that is no trap keeps the worker.
  fresh.hold.add('scan');
  const scan = c.scan(Uint8Array.of(3));
  await tick();
  fresh.deliver({ id: fresh.held.shift().id, err: 'bad input' });
  await assert.rejects(scan, { message: 'bad input' });
  assert.equal(last(), fresh);
  assert.equal(fresh.terminated, false);
});

test('program bytes cross to a worker once: later calls name them; a new worker is sent them again', async () => {
  const c = await new WorkerClient('en').start();
  const w = last();
  const bytes = Uint8Array.of(71, 49, 10);
  const other = Uint8Array.of(77, 51, 48, 10);
  w.hold.add('describeSet');
  w.hold.add('scan');
  const calls = [c.describeSet([{ name: 'a.nc', text: 'G1\n', bytes }], {}), c.scan(bytes), c.estimate(bytes, 0),
    c.estimateMulti([{ name: 'a.nc', bytes }, { name: 'b.nc', bytes: other }], 0)];
  for (const p of calls) p.catch(() => {});
  await tick();
  const sent = w.received.filter((m) => m.cmd !== 'init').map((m) => m.arg);
  assert.deepEqual(sent[0].files, [{ name: 'a.nc', text: undefined, bytes: { keep: 1, bytes } }]);
  assert.deepEqual(sent[1], { ref: 1 });
  assert.deepEqual(sent[2].bytes, { ref: 1 });
  assert.deepEqual(sent[3].files.map((f) => f.bytes), [{ ref: 1 }, { keep: 2, bytes: other }]);
  await c.cancel();
  const again = c.estimate(bytes, 0);
  await tick();
  assert.notEqual(last(), w);
  // The description and scan waiting behind the run go on in the new worker,
  // the first of them sending the bytes again.
  const fresh = last().received.filter((m) => ['describeSet', 'scan', 'estimate'].includes(m.cmd));
  assert.deepEqual(fresh.map((m) => m.cmd), ['describeSet', 'scan', 'estimate']);
  assert.deepEqual(fresh[0].arg.files[0].bytes, { keep: 3, bytes });
  assert.deepEqual(fresh[1].arg, { ref: 3 });
  assert.deepEqual(fresh[2].arg.bytes, { ref: 3 });
  last().release('estimate', { report: 'again' });
  assert.deepEqual(await again, { report: 'again' });
});

test('a crash rejects every waiting call with its message, or with the interruption text', async () => {
  for (const [message, want] of [['Uncaught RangeError: out of memory', 'Uncaught RangeError: out of memory'],
    ['', t('背景計算中斷了，請重新整理頁面再試一次')], [undefined, t('背景計算中斷了，請重新整理頁面再試一次')]]) {
    const c = await new WorkerClient().start();
    const w = last();
    const calls = [c.estimate(Uint8Array.of(1)), c.estimateMulti([]), c.estimate(Uint8Array.of(2))];
    const event = w.crash(message);
    assert.equal(event.defaultPrevented, true);
    for (const p of calls) await assert.rejects(p, { message: want });
    w.release('estimate', {});
    await tick();
    // Nothing is left waiting: the next call gets the next id and its answer.
    assert.equal(await c.templateToml('t'), 'toml of t');
    assert.equal(w.received.at(-1).id, 5);
  }
});

test('cancel before start and a failed start', async () => {
  const idle = new WorkerClient();
  await idle.cancel();
  assert.equal(FakeWorker.all.length, 0);

  FakeWorker.failInit = 'fetch failed';
  await assert.rejects(new WorkerClient('en').start(), { message: 'fetch failed' });
  assert.equal(last().terminated, true);
});

// --- fallback and the inline route -----------------------------------------------

// fetch stubbed to serve module bytes; `requests` records the addresses.
let savedFetch;
const requests = [];
function serve(bytes) {
  savedFetch ??= globalThis.fetch;
  requests.length = 0;
  globalThis.fetch = async (url) => {
    requests.push(String(url));
    return new Response(bytes, { status: 200 });
  };
}
afterEach(() => {
  if (savedFetch) globalThis.fetch = savedFetch;
});

test('createEngineClient: a worker that cannot start warns on the console and the page computes inline', async () => {
  serve(trappingModule());
  const warnings = [];
  const savedWarn = console.warn;
  console.warn = (...args) => warnings.push(args.join(' '));
  try {
    setLang('en');
    FakeWorker.failInit = 'The worker script did not load';
    const c = await createEngineClient('en');
    assert.ok(c instanceof InlineClient);
    assert.equal(c.canCancel, false);
    assert.equal(c.version().length, 2, 'the language was set');
    assert.deepEqual(warnings, ['The background computation could not start; computing in the page instead: The worker script did not load']);
    assert.equal(last().terminated, true);

    FakeWorker.failInit = null;
    warnings.length = 0;
    assert.ok(await createEngineClient('en') instanceof WorkerClient);
    delete globalThis.Worker;
    assert.ok(await createEngineClient('en') instanceof InlineClient);
    assert.deepEqual(warnings, []);
  } finally {
    console.warn = savedWarn;
  }
});

// A stand-in module with every required export: the language export records
// its byte count in the global, where the version length is read; `bodies`
// gives the body of an export by name; the rest answer 0 or nothing.
function standInModule(bodies) {
  const funcs = REQUIRED.map(([name, count]) => {
    const params = Array.from({ length: count }, (_, i) => (name === 'tarn_estimate' && i === 2 ? 'f64' : 'i32'));
    if (bodies[name]) return { name, params, result: 'i32', body: bodies[name] };
    if (name === 'tarn_set_language') return { name, params, result: null, body: [0x20, 1, ...op.setGlobal] };
    if (name === 'tarn_free' || name === 'tarn_clear_machine') return { name, params, result: null, body: [] };
    if (name === 'tarn_alloc') return { name, params, result: 'i32', body: op.i32(64) };
    if (name === 'tarn_version_len') return { name, params, result: 'i32', body: op.getGlobal };
    return { name, params, result: 'i32', body: op.i32(0) };
  });
  return wasmModule({ funcs });
}

// A module whose run exports trap: the inline route must not reach them for
// inputs it cannot read, and sets the language right after loading.
function trappingModule() {
  const unreachable = [0x00];
  return standInModule({ tarn_scan: unreachable, tarn_estimate: unreachable });
}

// A module that traps once an estimate has trapped in it: the estimate
// marks the instance (global 99) and traps; a scan on a marked instance traps
// too, elsewhere answers null.
function spentAfterTrapModule() {
  return standInModule({
    tarn_estimate: [...op.i32(99), ...op.setGlobal, 0x00],
    // global == 99 ? unreachable : 0
    tarn_scan: [...op.getGlobal, ...op.i32(99), 0x46, 0x04, 0x40, 0x00, 0x0b, ...op.i32(0)],
  });
}

test('InlineClient: a trap fails its call, and a fresh instance in the same language answers the next', async () => {
  serve(spentAfterTrapModule());
  const c = await new InlineClient('ja').start();
  await c.setTemplate('3axis');
  assert.equal(await c.scan(Uint8Array.of(1)), null);
  await assert.rejects(c.estimate(Uint8Array.of(1), 0), { message: /^計算引擎內部出錯（.+）—— / });
  assert.equal(requests.length, 2, 'a second instance was loaded');
  assert.equal(c.version().length, 2, 'with the language set');
  assert.equal(await c.scan(Uint8Array.of(1)), null, 'the spent instance is gone');
});

test('InlineClient: language set after loading; scan of {paths} or nothing never calls the engine; no-ops resolve', async () => {
  serve(trappingModule());
  const c = await new InlineClient('en').start();
  assert.equal(requests.length, 1);
  assert.match(requests[0], /\/web\/engine\/tarn_wasm\.wasm$/);
  // tarn_set_language stored its byte count (2 for "en") where the version length is read.
  assert.equal(c.version().length, 2);
  assert.equal(await c.scan({ paths: ['/p/a.nc'] }), null);
  assert.equal(await c.scan(), null);
  assert.equal(await c.scan(null), null);
  await assert.rejects(c.scan(Uint8Array.of(1)), { message: /^計算引擎內部出錯/ });
  await assert.rejects(c.estimate(Uint8Array.of(1), 0), { message: /^計算引擎內部出錯/ });
  assert.equal(await c.cancel(), undefined);
  assert.equal(await c.setReportOptions({}), undefined);
  assert.equal(await c.setOpPngs([]), undefined);
  // No file at all: the engine's own answer (this module has no set export).
  await assert.rejects(c.estimateMulti([], 0), { abiMismatch: true });

  const quiet = await new InlineClient().start();
  assert.equal(quiet.version(), '', 'no language given: none set');
});
