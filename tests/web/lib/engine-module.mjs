// The engine module of the wasm build for node tests: TARN_WASM_MODULE names
// it (CTest sets it when the host build was given a wasm build). `skip` is
// the reason to skip without it; `sharedEngine()` instantiates it once per
// test file.

import { readFileSync } from 'node:fs';
import { Engine } from '../../../web/engine/tarn.js';

export const MODULE = process.env.TARN_WASM_MODULE;
export const skip = MODULE ? false : 'TARN_WASM_MODULE is not set (no wasm build)';

let engine;
export function sharedEngine() {
  if (!engine) {
    const instance = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(MODULE)), {});
    instance.exports._initialize?.();
    engine = new Engine(instance.exports);
  }
  return engine;
}
