// The one engine surface of the pages. createEngineClient picks the route
// once: the desktop back end when the page runs in the desktop window, else
// the WebAssembly engine in a module worker, else the same engine on the
// page's own thread. Every route has every method (the ones it does not need
// resolve and do nothing) and resolves an estimate to the same RunResult, so
// the page never asks where the engine runs.
//
// RunResult fields, in this order: report, summary, limits, requirements,
// semantics, hasMachine, travel, html, xlsx, diagnosis, diagnosticLines,
// calibration, traj, stride, and after several operations rows and total.

import { DesktopClient, isDesktop } from './desktop.js';
import { t } from '../lib/i18n.js';
import { loadEngine } from './tarn.js';

// --- runs on an Engine (the inline route, and the worker's) --------------------

// The RunResult of the engine's last run. The trajectory is copied first:
// the engine hands out a view of its memory that later calls may detach.
export function runResult(engine, report) {
  const traj = engine.trajectory().slice();
  return {
    report,
    summary: engine.summary(),
    limits: engine.limits(),
    requirements: engine.requirements(),
    semantics: engine.semantics(),
    hasMachine: engine.hasMachine(),
    travel: engine.travel(),
    html: engine.html(),
    xlsx: engine.xlsx(),
    diagnosis: engine.diagnosis(),
    diagnosticLines: engine.diagnosticLines(),
    calibration: engine.calibrationLevel(),
    traj,
    stride: engine.trajectoryStride(),
  };
}

export function estimateOn(engine, bytes, cam) {
  return runResult(engine, engine.estimate(bytes, { camSeconds: cam ?? 0 }));
}

// A set of program files run by the engine in one call: as one program
// (`mode` 'main', the main file first) or as operations ('ops', each a
// program of its own, summed, with the toolpaths joined in the files' line
// space), or as the engine decides. After operations the result carries
// rows [name, seconds] and their total.
export function estimateSetOn(engine, files, cam, mode, main) {
  const list = [...(files ?? [])];
  const report = engine.runSet(list, { camSeconds: cam ?? 0, mode, main });
  const result = runResult(engine, report);
  const ops = engine.setRows();
  if (ops) {
    result.rows = ops.rows;
    result.total = ops.total;
  }
  return result;
}

// A {paths} input, which only the desktop back end can read.
function isPathInput(input) {
  return input !== null && typeof input === 'object' && !(input instanceof ArrayBuffer)
    && !ArrayBuffer.isView(input) && !Array.isArray(input) && input.paths !== undefined;
}

const noProgram = (input) => input === undefined || input === null || isPathInput(input);

// A trap of the engine as the page says it, in the page's language; the
// platform's own text (in the browser's language) only as the detail.
export function trapError(detail) {
  return new Error(t('計算引擎內部出錯（{detail}）—— 再按一次「計算工時」試試；還是不行的話請告訴我們。', { detail }));
}

// --- the inline route ------------------------------------------------------------

// The controller key in force, or null from an engine without the listing.
function controllerOf(engine) {
  try {
    return engine.controller();
  } catch {
    return null;
  }
}

// The engine on the page's thread: every call blocks the page until it
// returns, so nothing can be cancelled. A trap (WebAssembly.RuntimeError)
// leaves the instance in no known state: the call fails with it, and a fresh
// instance takes over with what the page had set, as after a cancel on the
// worker route.
export class InlineClient {
  #lang;
  #engine = null;
  #machineState = null; // { cmd: 'setTemplate' | 'setMachine', arg }
  #fileMapState = null;
  #current = null;
  #restarting = null;

  constructor(lang) {
    this.#lang = lang;
  }

  async start() {
    this.#engine = await this.#load();
    this.#current = controllerOf(this.#engine);
    return this;
  }

  async #load() {
    const engine = await loadEngine();
    if (this.#lang) engine.setLanguage(this.#lang);
    return engine;
  }

  // Runs one engine call; after a trap the next instance is ready before the
  // call rejects, so the page's next call reaches it.
  async #use(fn) {
    if (this.#restarting) await this.#restarting.catch(() => {});
    try {
      return fn(this.#engine);
    } catch (e) {
      if (!(e instanceof WebAssembly.RuntimeError)) throw e;
      await this.#restart();
      throw trapError(e.message);
    }
  }

  // The one list of what a fresh instance is given, in the worker's order:
  // language, machine command, file map, then the controller in force.
  #restart() {
    this.#restarting ??= (async () => {
      try {
        const engine = await this.#load();
        if (this.#machineState) engine[this.#machineState.cmd](this.#machineState.arg);
        if (this.#fileMapState) engine.setFileMap(this.#fileMapState);
        if (this.#current !== null && controllerOf(engine) !== this.#current) engine.setController(this.#current);
        this.#engine = engine;
      } finally {
        this.#restarting = null;
      }
    })();
    return this.#restarting.catch(() => {});
  }

  get canCancel() {
    return false;
  }

  async cancel() {}

  version() {
    return this.#engine.version();
  }

  templates() {
    return this.#engine.templates();
  }

  classes() {
    return this.#engine.classes();
  }

  controllers() {
    return this.#engine.controllers();
  }

  controller() {
    return this.#engine.controller();
  }

  async setController(key) {
    await this.#use((e) => e.setController(key));
    this.#current = controllerOf(this.#engine);
  }

  async templateToml(id) {
    return this.#use((e) => e.templateToml(id));
  }

  async scan(input) {
    return noProgram(input) ? null : this.#use((e) => e.scan(input));
  }

  async #setMachine(cmd, arg) {
    await this.#use((e) => e[cmd](arg));
    this.#machineState = { cmd, arg };
    this.#current = controllerOf(this.#engine);
  }

  async setTemplate(id) {
    await this.#setMachine('setTemplate', id);
  }

  async setMachine(toml) {
    await this.#setMachine('setMachine', toml);
  }

  async machineWarning() {
    return this.#use((e) => e.machineWarning());
  }

  async clearMachine() {
    await this.#use((e) => e.clearMachine());
    this.#machineState = null;
    this.#current = controllerOf(this.#engine);
  }

  async setFileMap(files) {
    await this.#use((e) => e.setFileMap(files));
    this.#fileMapState = Array.isArray(files) && files.length > 0 ? files : null;
  }

  // Report settings are a desktop feature.
  async setReportOptions() {}

  async setOpPngs() {}

  async estimate(input, cam) {
    return this.#use((e) => estimateOn(e, input, cam));
  }

  async estimateMulti(files, cam) {
    return this.#use((e) => estimateSetOn(e, files, cam, 'ops'));
  }

  async estimateSet(files, cam, mode) {
    return this.#use((e) => estimateSetOn(e, files, cam, mode, 0));
  }

  async describeSet(files, choice) {
    return this.#use((e) => e.describeSet(files, choice));
  }

  async scanSet(files, mode) {
    return this.#use((e) => e.scanSet([...(files ?? [])], { mode, main: 0 }));
  }
}

// --- the worker route ------------------------------------------------------------

const WORKER_SCRIPT = new URL('./worker.js', import.meta.url);

// The calls a cancel stops; the others are settings the page still wants.
const RUNS = new Set(['estimate', 'estimateMulti', 'estimateSet']);

// A message whose program bytes the worker already holds names them instead
// of sending them again: a large program crosses to the worker once per
// batch, not once for its description, once for its scan and once per run.
// `known` maps byte arrays sent to this worker to their number. The page
// keeps its own bytes for the next run, so they are cloned, not moved.
function outgoing(cmd, arg, known, next) {
  const program = (b) => {
    if (!(b instanceof Uint8Array)) return b;
    const ref = known.get(b);
    if (ref !== undefined) return { ref };
    const keep = next();
    known.set(b, keep);
    return { keep, bytes: b };
  };
  const files = () => (arg?.files ?? []).map((f) => (f?.bytes instanceof Uint8Array ? { ...f, bytes: program(f.bytes) } : f));
  switch (cmd) {
    case 'scan': return program(arg);
    case 'estimate': return { ...arg, bytes: program(arg?.bytes) };
    case 'estimateMulti':
    case 'estimateSet':
    case 'scanSet':
    case 'describeSet': return { ...arg, files: files() };
    default: return arg;
  }
}

// The engine in a module worker (worker.js), reached by numbered messages.
// Cancelling stops the worker outright and boots a new one with what the
// page had set: language, machine, file map and controller. A trap in the
// worker's engine does the same for the call that met it: that call fails
// with the trap's text and every other call goes on in the new worker.
export class WorkerClient {
  #lang;
  #seq = 0;
  #waiting = new Map();
  #worker = null;
  #info = {};
  #current = null;
  #machineState = null; // { cmd: 'setTemplate' | 'setMachine', arg }
  #fileMapState = null;
  #booting = null;
  #programs = new WeakMap(); // program bytes this worker holds, by number
  #programSeq = 0;

  constructor(lang) {
    this.#lang = lang;
  }

  get canCancel() {
    return true;
  }

  async start() {
    try {
      await this.#bootOnce();
    } catch (e) {
      this.#worker?.terminate();
      this.#worker = null;
      throw e;
    }
    return this;
  }

  // Stops the worker at once; every waiting run rejects with the cancel
  // text at once. Resolves when the new worker holds the earlier state again
  // and has been sent the other waiting calls (a controller or machine change
  // made during the run), whose answers then come from it.
  async cancel() {
    if (!this.#worker) return;
    await this.#restart((w) => RUNS.has(w.cmd), t('已取消'));
  }

  // A new worker in place of the current one. Waiting calls that `drop`
  // picks reject with `message`; the others are sent again once the new
  // worker is booted, or reject with the boot's failure.
  async #restart(drop, message) {
    this.#worker?.terminate();
    this.#worker = null;
    const waiting = [...this.#waiting.values()];
    this.#waiting.clear();
    const again = [];
    for (const w of waiting) {
      if (drop(w)) w.reject(new Error(message));
      else again.push(w);
    }
    try {
      await this.#bootOnce();
    } catch (e) {
      for (const w of again) w.reject(e);
      throw e;
    }
    for (const w of again) this.#send(w.cmd, w.arg).then(w.resolve, w.reject);
  }

  version() {
    return this.#info.version;
  }

  templates() {
    return this.#info.templates ?? [];
  }

  classes() {
    return this.#info.classes ?? [];
  }

  controllers() {
    return this.#info.controllers ?? [];
  }

  controller() {
    return this.#current;
  }

  async setController(key) {
    this.#current = await this.#call('setController', key);
  }

  templateToml(id) {
    return this.#call('templateToml', id);
  }

  async scan(input) {
    return noProgram(input) ? null : this.#call('scan', input);
  }

  async setTemplate(id) {
    this.#current = await this.#call('setTemplate', id);
    this.#machineState = { cmd: 'setTemplate', arg: id };
  }

  async setMachine(toml) {
    this.#current = await this.#call('setMachine', toml);
    this.#machineState = { cmd: 'setMachine', arg: toml };
  }

  machineWarning() {
    return this.#call('machineWarning');
  }

  async clearMachine() {
    this.#current = await this.#call('clearMachine');
    this.#machineState = null;
  }

  async setFileMap(files) {
    this.#fileMapState = Array.isArray(files) && files.length > 0 ? files : null;
    await this.#call('setFileMap', files);
  }

  async setReportOptions() {}

  async setOpPngs() {}

  estimate(input, cam) {
    return this.#call('estimate', { bytes: input, cam });
  }

  estimateMulti(files, cam) {
    return this.#call('estimateMulti', { files, cam });
  }

  estimateSet(files, cam, mode) {
    return this.#call('estimateSet', { files, cam, mode });
  }

  scanSet(files, mode) {
    return this.#call('scanSet', { files, mode });
  }

  // The engine reads a file's bytes where it has them: its text is not sent
  // as well, one copy of a large program crossing to the worker, not two.
  describeSet(files, choice) {
    const records = [...(files ?? [])].map((f) => (f?.bytes instanceof Uint8Array && typeof f.text === 'string'
      ? { ...f, text: undefined } : f));
    return this.#call('describeSet', { files: records, choice });
  }

  // --- messages ---

  #send(cmd, arg) {
    return new Promise((resolve, reject) => {
      const id = ++this.#seq;
      this.#waiting.set(id, { cmd, arg, resolve, reject });
      try {
        const out = outgoing(cmd, arg, this.#programs, () => ++this.#programSeq);
        this.#worker.postMessage({ id, cmd, arg: out });
      } catch (e) {
        this.#waiting.delete(id);
        reject(e);
      }
    });
  }

  // A page call waits for a boot under way: the new worker's engine is not
  // loaded before the boot's init has finished.
  async #call(cmd, arg) {
    while (this.#booting) {
      const boot = this.#booting;
      await boot.catch(() => {});
      if (this.#booting === boot) break;
    }
    return this.#send(cmd, arg);
  }

  #rejectAll(message) {
    const waiting = [...this.#waiting.values()];
    this.#waiting.clear();
    for (const w of waiting) w.reject(new Error(message));
  }

  #answer(worker, data) {
    if (worker !== this.#worker) return;
    const w = this.#waiting.get(data?.id);
    if (!w) return;
    this.#waiting.delete(data.id);
    if (data.err === undefined) {
      w.resolve(data.ok);
      return;
    }
    w.reject(data.trap === true ? trapError(data.err) : new Error(data.err));
    if (data.trap === true) this.#restart(() => false).catch(() => {});
  }

  #crash(worker, event) {
    if (worker !== this.#worker) return;
    event?.preventDefault?.();
    const message = typeof event?.message === 'string' ? event.message : '';
    this.#rejectAll(message || t('背景計算中斷了，請重新整理頁面再試一次'));
  }

  // --- boot ---

  async #bootOnce() {
    const boot = this.#boot();
    this.#booting = boot;
    try {
      await boot;
    } finally {
      if (this.#booting === boot) this.#booting = null;
    }
  }

  // The one list of what a new worker must be given: language (inside
  // init), the last machine command, the file map, and last the controller,
  // which is the result of everything before it (a machine file naming its
  // controller would otherwise overwrite the user's choice).
  async #boot() {
    const keep = this.#current;
    const worker = new Worker(WORKER_SCRIPT, { type: 'module' });
    this.#programs = new WeakMap();
    worker.addEventListener('message', (e) => this.#answer(worker, e.data));
    worker.addEventListener('error', (e) => this.#crash(worker, e));
    this.#worker = worker;
    const info = await this.#send('init', this.#lang);
    this.#info = info !== null && typeof info === 'object' ? info : {};
    this.#current = this.#info.controller ?? null;
    if (this.#machineState) this.#current = await this.#send(this.#machineState.cmd, this.#machineState.arg);
    if (this.#fileMapState) await this.#send('setFileMap', this.#fileMapState);
    if (keep !== null && keep !== this.#current) this.#current = await this.#send('setController', keep);
  }
}

// --- the choice ------------------------------------------------------------------

// A started client for the page's language. The desktop comes first: its
// web view offers workers too, and the worker route there would lose the
// path-based file intake. A worker that cannot start leaves a console
// warning and the page computes on its own thread.
export async function createEngineClient(lang) {
  if (isDesktop) return new DesktopClient(lang).start();
  if (typeof globalThis.Worker === 'function') {
    try {
      return await new WorkerClient(lang).start();
    } catch (e) {
      console.warn(t('背景計算無法啟動，改在頁面內計算：') + (e?.message ?? String(e)));
    }
  }
  return new InlineClient(lang).start();
}
