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

// --- the inline route ------------------------------------------------------------

// The engine on the page's thread: every call blocks the page until it
// returns, so nothing can be cancelled.
export class InlineClient {
  #lang;
  #engine = null;

  constructor(lang) {
    this.#lang = lang;
  }

  async start() {
    const engine = await loadEngine();
    if (this.#lang) engine.setLanguage(this.#lang);
    this.#engine = engine;
    return this;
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
    this.#engine.setController(key);
  }

  async templateToml(id) {
    return this.#engine.templateToml(id);
  }

  async scan(input) {
    return noProgram(input) ? null : this.#engine.scan(input);
  }

  async setTemplate(id) {
    this.#engine.setTemplate(id);
  }

  async setMachine(toml) {
    this.#engine.setMachine(toml);
  }

  async clearMachine() {
    this.#engine.clearMachine();
  }

  async setFileMap(files) {
    this.#engine.setFileMap(files);
  }

  // Report settings are a desktop feature.
  async setReportOptions() {}

  async setOpPngs() {}

  async estimate(input, cam) {
    return estimateOn(this.#engine, input, cam);
  }

  async estimateMulti(files, cam) {
    return estimateSetOn(this.#engine, files, cam, 'ops');
  }

  async estimateSet(files, cam, mode) {
    return estimateSetOn(this.#engine, files, cam, mode, 0);
  }

  async describeSet(files, choice) {
    return this.#engine.describeSet(files, choice);
  }
}

// --- the worker route ------------------------------------------------------------

const WORKER_SCRIPT = new URL('./worker.js', import.meta.url);

// The engine in a module worker (worker.js), reached by numbered messages.
// Cancelling stops the worker outright and boots a new one with what the
// page had set: language, machine, file map and controller.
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

  // Stops the worker at once; every waiting call rejects with the cancel
  // text. Resolves when the new worker holds the earlier state again.
  async cancel() {
    if (!this.#worker) return;
    this.#worker.terminate();
    this.#worker = null;
    this.#rejectAll(t('已取消'));
    await this.#bootOnce();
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

  describeSet(files, choice) {
    return this.#call('describeSet', { files, choice });
  }

  // --- messages ---

  #send(cmd, arg) {
    return new Promise((resolve, reject) => {
      const id = ++this.#seq;
      this.#waiting.set(id, { resolve, reject });
      try {
        this.#worker.postMessage({ id, cmd, arg });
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
    if (data.err !== undefined) w.reject(new Error(data.err));
    else w.resolve(data.ok);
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
