// The engine worker: one WebAssembly Engine on its own thread, answering the
// numbered messages of WorkerClient (engine-client.js) one after another.
// handle is the whole dispatch and loads anywhere; the message listener is
// installed only inside a worker.
//
// Message in:  { id, cmd, arg }
// Answer out:  { id, ok } with the buffers whose ownership moves to the page,
//              or { id, err } with one message text, and `trap: true` when
//              the engine trapped (WebAssembly.RuntimeError): this engine is
//              then spent and the page starts another worker.

import { setLang, t } from '../lib/i18n.js';
import { estimateOn, estimateSetOn } from './engine-client.js';
import { loadEngine } from './tarn.js';

// Program bytes the page sent once, by number, so that it can name them
// again; the newest are kept, up to this many bytes in all.
const KEPT_BYTES = 32 * 1024 * 1024;

// Program bytes as a message carries them: the bytes themselves, bytes to
// keep under a number ({ keep, bytes }), or the number of bytes kept before
// ({ ref }).
function programOf(ctx, arg) {
  if (arg !== null && typeof arg === 'object' && !ArrayBuffer.isView(arg) && !(arg instanceof ArrayBuffer) && !Array.isArray(arg)) {
    const kept = (ctx.programs ??= new Map());
    if (arg.ref !== undefined) {
      const bytes = kept.get(arg.ref);
      if (!bytes) throw new Error(t('背景計算中斷了，請重新整理頁面再試一次'));
      return bytes;
    }
    if (arg.keep !== undefined) {
      const bytes = bytesOf(arg.bytes);
      kept.set(arg.keep, bytes);
      let total = 0;
      for (const b of kept.values()) total += b.length;
      for (const [k, b] of kept) {
        if (total <= KEPT_BYTES || k === arg.keep) break;
        kept.delete(k);
        total -= b.length;
      }
      return bytes;
    }
  }
  return bytesOf(arg);
}

function bytesOf(arg) {
  if (arg instanceof Uint8Array) return arg;
  if (arg instanceof ArrayBuffer) return new Uint8Array(arg);
  if (ArrayBuffer.isView(arg)) return new Uint8Array(arg.buffer, arg.byteOffset, arg.byteLength);
  if (Array.isArray(arg)) return Uint8Array.from(arg);
  throw new TypeError('program bytes must be a Uint8Array or an ArrayBuffer');
}

function engineOf(ctx) {
  if (!ctx.engine) throw new Error(t('計算引擎還沒載入'));
  return ctx.engine;
}

// The run's own trajectory buffer goes to the page without a second copy,
// with a copy made here (`trajAside`) that the page hands on to the worker
// decoding the path for the 3-D view: the page's thread copies nothing.
const moved = (result) => {
  const trajAside = result.traj.slice();
  return { value: { ...result, trajAside }, transfer: [result.traj.buffer, trajAside.buffer] };
};
const plain = (value) => ({ value, transfer: [] });

// Runs one worker command against ctx (a record holding the Engine once
// init has loaded it). Answers { value, transfer }; failures are thrown.
export async function handle(ctx, cmd, arg) {
  switch (cmd) {
    case 'init': {
      // The worker's own texts first, then a fresh engine in that language
      // before any listing is read: names are made in the language in force.
      setLang(arg);
      const engine = await loadEngine();
      ctx.engine = engine;
      if (arg) engine.setLanguage(arg);
      return plain({
        version: engine.version(),
        templates: engine.templates(),
        classes: engine.classes(),
        controllers: engine.controllers(),
        controller: engine.controller(),
      });
    }
    case 'templateToml':
      return plain(engineOf(ctx).templateToml(arg));
    case 'scan': {
      const bytes = programOf(ctx, arg);
      return plain(engineOf(ctx).scan(bytes));
    }
    case 'setTemplate': {
      const engine = engineOf(ctx);
      engine.setTemplate(arg);
      return plain(engine.controller());
    }
    case 'setMachine': {
      const engine = engineOf(ctx);
      engine.setMachine(arg);
      return plain(engine.controller());
    }
    case 'machineWarning':
      return plain(engineOf(ctx).machineWarning());
    case 'clearMachine': {
      const engine = engineOf(ctx);
      engine.clearMachine();
      return plain(engine.controller());
    }
    case 'setController': {
      const engine = engineOf(ctx);
      engine.setController(arg);
      return plain(engine.controller());
    }
    case 'setFileMap':
      engineOf(ctx).setFileMap(arg);
      return plain(null);
    case 'describeSet': {
      const files = (arg?.files ?? []).map((f) => (f?.bytes !== undefined && f?.bytes !== null ? { ...f, bytes: programOf(ctx, f.bytes) } : f));
      return plain(engineOf(ctx).describeSet(files, arg?.choice ?? {}));
    }
    case 'scanSet': {
      const files = (arg?.files ?? []).map((f) => ({ ...f, bytes: programOf(ctx, f?.bytes) }));
      return plain(engineOf(ctx).scanSet(files, { mode: arg?.mode === 'ops' ? 'ops' : 'main', main: 0 }));
    }
    case 'estimate': {
      const bytes = programOf(ctx, arg?.bytes);
      return moved(estimateOn(engineOf(ctx), bytes, arg?.cam));
    }
    case 'estimateMulti': {
      const files = (arg?.files ?? []).map((f) => ({ ...f, bytes: programOf(ctx, f?.bytes) }));
      const engine = engineOf(ctx);
      return moved(estimateSetOn(engine, files, arg?.cam, 'ops'));
    }
    case 'estimateSet': {
      const files = (arg?.files ?? []).map((f) => ({ ...f, bytes: programOf(ctx, f?.bytes) }));
      const engine = engineOf(ctx);
      return moved(estimateSetOn(engine, files, arg?.cam, arg?.mode === 'ops' ? 'ops' : 'main', 0));
    }
    default:
      throw new Error(t('未知的指令：') + cmd);
  }
}

// An error object would lose everything but its message on the way to the
// page, so only the text travels.
function messageOf(e) {
  if (e !== null && typeof e === 'object' && typeof e.message === 'string' && e.message !== '') return e.message;
  return String(e);
}

const inWorker = typeof WorkerGlobalScope === 'function' && typeof self === 'object'
  && self instanceof WorkerGlobalScope && typeof self.postMessage === 'function';

if (inWorker) {
  const ctx = { engine: null };
  self.addEventListener('message', async (event) => {
    const { id, cmd, arg } = event.data ?? {};
    try {
      const { value, transfer } = await handle(ctx, cmd, arg);
      self.postMessage({ id, ok: value }, transfer);
    } catch (e) {
      const trap = typeof WebAssembly === 'object' && e instanceof WebAssembly.RuntimeError;
      self.postMessage(trap ? { id, err: messageOf(e), trap } : { id, err: messageOf(e) });
    }
  });
}
