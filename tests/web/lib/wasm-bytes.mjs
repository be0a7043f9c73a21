// Hand-made WebAssembly modules for the loader tests: one memory, one
// mutable i32 global, data segments and functions whose bodies are given as
// raw instruction bytes. Enough to stand in for the engine module's export
// set (right or wrong parameter counts) without building it.

const TYPE = { i32: 0x7f, f64: 0x7c };

const uleb = (n) => {
  const out = [];
  do {
    let b = n & 0x7f;
    n >>>= 7;
    if (n) b |= 0x80;
    out.push(b);
  } while (n);
  return out;
};
const sleb = (n) => {
  const out = [];
  for (;;) {
    const b = n & 0x7f;
    n >>= 7;
    if ((n === 0 && !(b & 0x40)) || (n === -1 && b & 0x40)) return [...out, b];
    out.push(b | 0x80);
  }
};
const vec = (items) => [...uleb(items.length), ...items.flat()];
const name = (s) => vec([...Buffer.from(s, 'utf8')].map((b) => [b]));
const section = (id, body) => [id, ...uleb(body.length), ...body];

// Instruction helpers for bodies.
export const op = {
  i32: (n) => [0x41, ...sleb(n)],
  getGlobal: [0x23, 0],
  setGlobal: [0x24, 0],
};

// funcs: [{ name, params: ['i32' | 'f64', ...], result: 'i32' | null, body: [bytes] }]
// data: [{ offset, bytes }]
export function wasmModule({ funcs, pages = 1, data = [] }) {
  const sigs = [];
  const sigOf = (f) => {
    const key = `${f.params.join(',')}>${f.result ?? ''}`;
    let i = sigs.findIndex((s) => s.key === key);
    if (i < 0) i = sigs.push({ key, params: f.params, result: f.result }) - 1;
    return i;
  };
  const typeIdx = funcs.map(sigOf);
  const types = sigs.map((s) => [0x60, ...vec(s.params.map((p) => [TYPE[p]])), ...vec(s.result ? [[TYPE[s.result]]] : [])]);
  const exports = [
    ...funcs.map((f, i) => [...name(f.name), 0x00, ...uleb(i)]),
    [...name('memory'), 0x02, 0],
  ];
  const bodies = funcs.map((f) => {
    const body = [0x00, ...f.body, 0x0b]; // no locals
    return [...uleb(body.length), ...body];
  });
  const segments = data.map((d) => [0x00, ...op.i32(d.offset), 0x0b, ...vec([...d.bytes].map((b) => [b]))]);
  return new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    ...section(1, vec(types)),
    ...section(3, vec(typeIdx.map((i) => uleb(i)))),
    ...section(5, vec([[0x00, ...uleb(pages)]])),
    ...section(6, vec([[TYPE.i32, 0x01, ...op.i32(0), 0x0b]])),
    ...section(7, vec(exports)),
    ...section(10, vec(bodies)),
    ...(segments.length ? section(11, vec(segments)) : []),
  ]);
}

// A stand-in for the engine module: every export of `required` (the
// loader's REQUIRED table) with its
// parameter count (`arity` overrides some), all answering 0, except
// tarn_result_ptr (16, where "0.3.1" lies) and tarn_version_len, which
// answers the global that _initialize sets to 5.
export function engineModule(required, { arity = {}, initialize = true } = {}) {
  const funcs = required.map(([n, count]) => {
    const k = arity[n] ?? count;
    const params = Array.from({ length: k }, (_, i) => (n === 'tarn_estimate' && i === 2 ? 'f64' : 'i32'));
    let body = op.i32(0);
    if (n === 'tarn_result_ptr') body = op.i32(16);
    if (n === 'tarn_version_len') body = op.getGlobal;
    if (n === 'tarn_free' || n === 'tarn_set_language' || n === 'tarn_clear_machine') return { name: n, params, result: null, body: [] };
    return { name: n, params, result: 'i32', body };
  });
  if (initialize) funcs.push({ name: '_initialize', params: [], result: null, body: [...op.i32(5), ...op.setGlobal] });
  return wasmModule({ funcs, data: [{ offset: 16, bytes: Buffer.from('0.3.1') }] });
}
