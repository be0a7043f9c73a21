// One program set, every route, the same bytes: the console (`tarn estimate`
// with --html and --xlsx), the desktop program's report mode, the desktop
// command handler (`estimate`, `estimate_multi`) and the WebAssembly module
// the pages run, over the built-in samples (each with a machine file naming
// its controller), a main program with its subprogram file in both orders
// (Fanuc and HEIDENHAIN), operation sets, one of them sharing a subprogram
// file, and sets whose roles come from their files' contents, in every order
// and with their subprogram files renamed. Every output two routes both make is compared: text
// report, HTML, workbook, summary line, merged toolpath.
//
// TARN_CLI, TARN_DESKTOP, TARN_DESKTOP_ROUTES (the handler's driver) and
// TARN_WASM_MODULE name the programs; without any of them the check skips.
// Each native route runs once over all jobs where it can (the console takes
// one set per process).

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { execFile } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Engine } from '../../web/engine/tarn.js';

const { TARN_CLI, TARN_DESKTOP, TARN_DESKTOP_ROUTES, TARN_WASM_MODULE } = process.env;
const skip = TARN_CLI && TARN_DESKTOP && TARN_DESKTOP_ROUTES && TARN_WASM_MODULE
  ? false : 'TARN_CLI, TARN_DESKTOP, TARN_DESKTOP_ROUTES and TARN_WASM_MODULE must all be set';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const STEMS = ['01-cover-plate', '02-canned-cycles', '03-arc-interpolated-holes', '04-dense-finishing',
  '05-macro-family', '06-smoothing-modes', '07-5axis-rtcp'];
const SAMPLE = {
  fanuc: (s) => `web/samples/${s}.nc`,
  siemens: (s) => `web/samples/siemens/${s}.mpf`,
  heidenhain: (s) => (s.startsWith('06') ? null : `web/samples/heidenhain/${s}.h`),
};

const lines = (...l) => `${l.join('\n')}\n`;
const PART = lines('(PART 4711 MAIN)', 'G90 G21 G17', 'T1 M6', 'S1000 M3', 'G0 X0. Y0. Z5.', 'G1 Z-1. F200.',
  'G1 X50. F500.', 'M98 P1000', 'G0 Z50.', 'M30');
const SUB = lines('O1000', 'G1 Y20. F400.', 'G1 X0.', 'M99');
const OP10 = lines('O0010', 'G21 G90 G17', 'T1 M06', 'G54 G00 X-60. Y-40. S3000 M03', 'G43 H01 Z5.',
  'G01 Z0. F1500.', 'X60.', 'Y40.', 'X-60.', 'G00 Z50.', 'M30');
const OP20 = lines('O0020', 'T2 M06', 'G54 G00 X-20. Y0. S2500 M03', 'G43 H02 Z20.',
  'G99 G81 X-20. Y0. Z-10. R2. F300.', 'X0.', 'X20.', 'G80 G00 Z50.', 'M30');
const OP30 = lines('O0030', 'T3 M06', 'G01 X1.2.3 Y20 F', 'M30');
// Without a final line feed, and with CR LF: the line rule on every route.
const CRLF = 'O0040\r\nT4 M06\r\nG0 X0 Y0 Z5 S2000 M3\r\nG1 Z-1 F200\r\nX30\r\nM30';
const NOEND = 'O0050\nT5 M06\nG0 X0 Y0 Z5 S2000 M3\nG1 Z-1 F200\nX30\nM99';
// Carriage returns alone as line ends: six lines, as its line-feed copy.
const CR = 'G90 G21 G17\rG0 X0 Y0 Z5\rG1 X50. F100\rG1 Y50.\rG1 X0.\rM30\r';
// A HEIDENHAIN main program and the program it calls, each ending with END
// PGM: one program whatever their order, with or without M30.
const MAIN_H = lines('BEGIN PGM MAIN MM', 'TOOL CALL 1 Z S3000', 'L X+0 Y+0 Z+5 R0 FMAX M3', 'L Z-1 F200',
  'L X+50 F500', 'CALL PGM SUB.H', 'L Z+50 FMAX', 'M30', 'END PGM MAIN MM');
const SUB_H = lines('BEGIN PGM SUB MM', 'L Y+20 F400', 'L X+0', 'END PGM SUB MM');
// Two operations calling one subprogram file.
const OP_CALLS = lines('G90 G21 G17', 'T1 M6', 'S1000 M3', 'G0 X0. Y0. Z5.', 'G1 Z-1. F200.', 'G1 X50. F500.',
  'M98 P1000', 'G0 Z50.', 'M30');

// The sets of files a call scan reads by content: the total each gives.
const HEAD = ['G90 G21 G17', 'T1 M6', 'S1000 M3', 'G0 X0. Y0. Z5.', 'G1 Z-1. F200.'];
const O1000 = lines('O1000', 'G1 X50. F500.', 'M99');
const O2000 = lines('O2000', 'G1 Y20. F400.', 'G1 X0.', 'M99');
const SPOT = lines('G17 G90 G71 G94', 'T="SPOT" M6', 'S3000 M3', 'G0 X0 Y0 Z5', 'G1 Z-1 F200', 'G0 Z50',
  'T="DRILL" M6', 'S3000 M3', 'G0 X0 Y0 Z5', 'G1 Z-10 F200', 'G0 Z50', 'M30');
const DRILL = lines('G17 G90 G71 G94', 'T="DRILL" M6', 'S3000 M3', 'G0 X0 Y0 Z5', 'G1 Z-20 F100', 'G0 Z50', 'M30');
const OP10_MSG = lines('G17 G90 G71 G94', 'MSG("OP20")', 'T="SPOT" M6', 'S3000 M3', 'G0 X0 Y0 Z5', 'G1 Z-1 F200',
  'G0 Z50', 'M30');
const PROGRAM_SETS = [
  { id: 'calls', controller: 'fanuc', total: '0 分 25 秒', files: [
    { named: 'main.nc', free: 'main.nc', text: lines(...HEAD, 'M98 P1000', 'M98 P2000', 'G0 Z50.', 'M30') },
    { named: 'O1000.nc', free: 'sub1.nc', text: O1000 },
    { named: 'O2000.nc', free: 'contour.nc', text: O2000 }] },
  { id: 'var-call', controller: 'fanuc', total: '0 分 25 秒', files: [
    { named: 'main.nc', free: 'main.nc', text: lines(...HEAD, 'M98 P1000', '#1=2000', 'M98 P#1', 'G0 Z50.', 'M30') },
    { named: 'O1000.nc', free: 'sub1.nc', text: O1000 },
    { named: 'O2000.nc', free: 'contour.nc', text: O2000 }] },
  { id: 'sub-calls-sub', controller: 'fanuc', total: '0 分 18 秒', files: [
    { named: 'main.nc', free: 'main.nc', text: lines(...HEAD, 'M98 P1000', 'G0 Z50.', 'M30') },
    { named: 'O1000.nc', free: 'sub1.nc', text: lines('O1000', 'G1 X50. F500.', 'M98 P2000', 'M99') },
    { named: 'O2000.nc', free: 'contour.nc',
      text: lines('O2000', 'G1 Y20. F400.', 'IF[#100GT0]GOTO9', '#100=1', 'M98 P1000', 'N9 M99') }] },
  { id: 'tool-name', controller: 'siemens', total: '0 分 41 秒', ops: true, files: [
    { named: 'SPOT.MPF', free: 'SPOT.MPF', text: SPOT }, { named: 'DRILL.MPF', free: 'DRILL.MPF', text: DRILL }] },
  { id: 'message', controller: 'siemens', total: '0 分 32 秒', ops: true, files: [
    { named: 'OP10.MPF', free: 'OP10.MPF', text: OP10_MSG }, { named: 'OP20.MPF', free: 'OP20.MPF', text: DRILL }] },
];

// The machine file of a controller: a built-in template with the word added.
function machineText(controller, fiveAxis) {
  const template = readFileSync(join(root, 'machines', 'templates',
    fiveAxis ? '5axis-table-table+general.toml' : '3axis+general.toml'), 'utf8');
  return `controller = "${controller}"\n${template}`;
}

function jobsIn(dir) {
  const jobs = [];
  const machines = {};
  const machineFile = (controller, fiveAxis) => {
    const key = `${controller}${fiveAxis ? '-5axis' : ''}`;
    if (!machines[key]) {
      machines[key] = join(dir, `${key}.toml`);
      writeFileSync(machines[key], machineText(controller, fiveAxis));
    }
    return machines[key];
  };
  const add = (id, controller, files, fiveAxis = false) => {
    const folder = join(dir, 'in', id);
    mkdirSync(folder, { recursive: true });
    const written = files.map(({ name, text }) => {
      const path = join(folder, name);
      writeFileSync(path, text);
      return { name, path };
    });
    jobs.push({ id, controller, machine: machineFile(controller, fiveAxis), files: written });
  };
  for (const [controller, fileOf] of Object.entries(SAMPLE)) {
    for (const stem of STEMS) {
      const rel = fileOf(stem);
      if (!rel) continue;
      const name = rel.split('/').at(-1);
      add(`${controller}-${stem}`, controller, [{ name, text: readFileSync(join(root, rel)) }], stem.startsWith('07'));
    }
  }
  add('sub-first', 'fanuc', [{ name: 'O1000.nc', text: SUB }, { name: 'part.nc', text: PART }]);
  add('main-first', 'fanuc', [{ name: 'part.nc', text: PART }, { name: 'O1000.nc', text: SUB }]);
  add('ops-2', 'fanuc', [{ name: 'op10.nc', text: OP10 }, { name: 'op20.nc', text: OP20 }]);
  add('ops-3', 'fanuc', [{ name: 'op10.nc', text: OP10 }, { name: 'op20.nc', text: OP20 }, { name: 'op30.nc', text: OP30 }]);
  add('op30', 'fanuc', [{ name: 'op30.nc', text: OP30 }]);
  add('ends', 'fanuc', [{ name: 'crlf.nc', text: CRLF }, { name: 'empty.nc', text: '' }, { name: 'noend.nc', text: NOEND }]);
  add('one-noend', 'fanuc', [{ name: 'noend.nc', text: NOEND }]);
  add('cr', 'fanuc', [{ name: 'cr.nc', text: CR }]);
  add('pgm-main-first', 'heidenhain', [{ name: 'MAIN.H', text: MAIN_H }, { name: 'SUB.H', text: SUB_H }]);
  add('pgm-sub-first', 'heidenhain', [{ name: 'SUB.H', text: SUB_H }, { name: 'MAIN.H', text: MAIN_H }]);
  add('pgm-no-m30', 'heidenhain', [{ name: 'SUB.H', text: SUB_H }, { name: 'MAIN.H', text: MAIN_H.replace('M30\n', '') }]);
  add('ops-shared', 'fanuc', [{ name: 'O1000.nc', text: SUB }, { name: 'op10.nc', text: OP_CALLS },
    { name: 'op20.nc', text: OP_CALLS }]);
  // Program sets read by content, in every order of their files and with
  // the subprogram files named after their program or freely.
  for (const set of PROGRAM_SETS) {
    for (const named of [true, false]) {
      permutations(set.files).forEach((order, k) => {
        add(`${set.id}-${named ? 'named' : 'free'}-${k}`, set.controller,
          order.map((f) => ({ name: named ? f.named : f.free, text: f.text })));
      });
    }
  }
  return jobs;
}

function permutations(list) {
  if (list.length <= 1) return [list];
  return list.flatMap((x, i) => permutations([...list.slice(0, i), ...list.slice(i + 1)]).map((rest) => [x, ...rest]));
}

// A program's exit status and output; a status of 1 (errors in the program)
// is an answer like 0.
function run(file, args, opts = {}) {
  return new Promise((resolve) => {
    execFile(file, args, { encoding: 'utf8', maxBuffer: 1 << 26, ...opts }, (error, stdout, stderr) => {
      resolve({ status: error ? (typeof error.code === 'number' ? error.code : -1) : 0, stdout, stderr });
    });
  });
}

// Runs the calls a few at a time: the programs start slowly (the desktop
// program loads its window toolkit even for a report) but finish quickly.
async function pooled(calls, width = 4) {
  const out = new Array(calls.length);
  let next = 0;
  const worker = async () => {
    while (next < calls.length) {
      const i = next++;
      out[i] = await calls[i]();
    }
  };
  await Promise.all(Array.from({ length: width }, worker));
  return out;
}

// The console: one process per set, with the files named as typed in their
// folder. Its standard output is the text report, after a line naming the
// mode when there are several files; an operations run prints a table
// instead of a report.
async function consoleRun(job, out) {
  const args = ['estimate', '--machine', job.machine, '--html', join(out, `${job.id}.html`),
    '--xlsx', join(out, `${job.id}.xlsx`), ...job.files.map((f) => f.name)];
  const r = await run(TARN_CLI, args, { cwd: dirname(job.files[0].path) });
  assert.ok(r.status === 0 || r.status === 1, `${job.id}: tarn ended with ${r.status}: ${r.stderr}`);
  let text = r.stdout;
  if (job.files.length > 1) {
    const nl = text.indexOf('\n');
    if (!text.slice(0, nl).includes('串接後分析')) return { ops: true };
    text = text.slice(nl + 1);
  }
  writeFileSync(join(out, `${job.id}.txt`), text);
  return { ops: false };
}

async function desktopReport(job, out) {
  const r = await run(TARN_DESKTOP, ['--report', job.files[0].path, '--out', join(out, `${job.id}.txt`),
    '--machine', job.machine]);
  assert.equal(r.status, 0, `${job.id}: tarn-desktop --report: ${r.stderr}`);
}

// The module as the page runs it: the machine file, then the set in the mode
// the engine chooses.
function wasmRuns(jobs, out) {
  const instance = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(TARN_WASM_MODULE)), {});
  instance.exports._initialize?.();
  const x = instance.exports;
  const engine = new Engine(x);
  const raw = (len) => Buffer.from(new Uint8Array(x.memory.buffer, x.tarn_result_ptr() >>> 0, len >>> 0));
  for (const job of jobs) {
    engine.setMachine(readFileSync(job.machine, 'utf8'));
    const files = job.files.map((f) => ({ name: f.name, bytes: readFileSync(f.path) }));
    const report = engine.runSet(files, {});
    writeFileSync(join(out, `${job.id}.txt`), report);
    writeFileSync(join(out, `${job.id}.summary`), raw(x.tarn_summary_len()));
    writeFileSync(join(out, `${job.id}.html`), engine.html() ?? '');
    writeFileSync(join(out, `${job.id}.xlsx`), engine.xlsx() ?? new Uint8Array());
    writeFileSync(join(out, `${job.id}.traj`), engine.trajectory());
  }
}

function same(a, b, what) {
  const x = readFileSync(a);
  const y = readFileSync(b);
  if (x.equals(y)) return null;
  let at = 0;
  while (at < x.length && at < y.length && x[at] === y[at]) ++at;
  const near = (buf) => JSON.stringify(buf.subarray(Math.max(0, at - 40), at + 40).toString('utf8'));
  return `${what}: ${x.length} and ${y.length} bytes, first difference at byte ${at}:\n  ${near(x)}\n  ${near(y)}`;
}

test('every route gives the same bytes for every output two of them make', { skip }, async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tarn-routes-'));
  try {
    const jobs = jobsIn(dir);
    const outs = {};
    for (const route of ['cli', 'desktop', 'handler', 'wasm']) {
      outs[route] = join(dir, route);
      mkdirSync(outs[route]);
    }
    writeFileSync(join(dir, 'jobs.json'), JSON.stringify(jobs));
    const single = jobs.filter((job) => job.files.length === 1);
    const [handler, consoleRuns] = await Promise.all([
      run(TARN_DESKTOP_ROUTES, [join(dir, 'jobs.json'), outs.handler]),
      pooled(jobs.map((job) => () => consoleRun(job, outs.cli))),
      pooled(single.map((job) => () => desktopReport(job, outs.desktop))),
    ]);
    assert.equal(handler.status, 0, `the handler's driver: ${handler.stderr}`);
    wasmRuns(jobs, outs.wasm);

    const faults = [];
    jobs.forEach((job, k) => {
      const at = (route, ext) => join(outs[route], `${job.id}.${ext}`);
      const pairs = [['handler', 'wasm', 'txt'], ['handler', 'wasm', 'html'], ['handler', 'wasm', 'xlsx'],
        ['handler', 'wasm', 'summary'], ['handler', 'wasm', 'traj'],
        ['cli', 'wasm', 'html'], ['cli', 'wasm', 'xlsx']];
      if (!consoleRuns[k].ops) pairs.push(['cli', 'wasm', 'txt']);
      if (job.files.length === 1) pairs.push(['desktop', 'wasm', 'txt']);
      for (const [a, b, ext] of pairs) {
        assert.ok(existsSync(at(a, ext)), `${job.id}: ${a} wrote no ${ext}`);
        const fault = same(at(a, ext), at(b, ext), `${job.id} ${ext}, ${a} against ${b}`);
        if (fault) faults.push(fault);
      }
    });
    assert.deepEqual(faults, []);

    // What the sets themselves must give, read once from the module's outputs.
    const wasm = (id, ext) => readFileSync(join(outs.wasm, `${id}.${ext}`), 'utf8');
    assert.equal(wasm('sub-first', 'txt'), wasm('main-first', 'txt'), 'the order of a main program and its subprogram file');
    assert.match(wasm('main-first', 'txt'), /程式 +part\.nc\n[^]*預估總工時 +0 分 25 秒/);
    assert.doesNotMatch(wasm('main-first', 'txt'), /macro\.m99-in-main/);
    for (const id of ['ops-2', 'ops-3']) {
      assert.match(wasm(id, 'html'), id === 'ops-2' ? /0 分 38 秒/ : /op30\.nc:L3/);
      assert.doesNotMatch(wasm(id, 'html'), /串接/);
    }
    assert.match(wasm('ops-2', 'html'), /2 道工序/);
    assert.match(wasm('cr', 'txt'), /預估總工時 +1 分 32 秒[^]*檔案行數 +6\n/);
    assert.equal(wasm('pgm-sub-first', 'txt'), wasm('pgm-main-first', 'txt'), 'the order of MAIN.H and SUB.H');
    for (const id of ['pgm-main-first', 'pgm-no-m30']) {
      assert.match(wasm(id, 'txt'), /程式 +MAIN\.H\n[^]*預估總工時 +0 分 26 秒/, id);
      assert.doesNotMatch(wasm(id, 'txt'), /subprogram-not-found/, id);
    }
    // Every program set gives its total in every order and name, as one
    // program or as its operations (whose report is the sum), on every route.
    for (const set of PROGRAM_SETS) {
      for (const job of jobs.filter((j) => j.id.startsWith(`${set.id}-`))) {
        const text = wasm(job.id, 'txt');
        assert.match(text, new RegExp(`預估總工時 +${set.total}\n`), job.id);
        assert.doesNotMatch(text, /subprogram-not-found|m99-in-main/, job.id);
        assert.equal(consoleRuns[jobs.indexOf(job)].ops, !!set.ops, job.id);
      }
    }
    assert.match(wasm('ops-shared', 'html'), /2 道工序/);
    assert.match(wasm('ops-shared', 'html'), /<td>op20\.nc<\/td><td class="num">9<\/td><td class="num">0 分 25 秒/);
    assert.doesNotMatch(wasm('ops-shared', 'html'), /<td>O1000\.nc<\/td>|subprogram-not-found/);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
