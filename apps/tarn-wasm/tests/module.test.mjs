// The built tarn_wasm.wasm under node, called as a page calls it: through
// its exports, with inputs copied into its memory and answers read from its
// result buffer. TARN_WASM_MODULE names the module; without it every test
// here is skipped. TARN_WASM_NATIVE names the native reference program whose
// answers the module must match.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

const MODULE = process.env.TARN_WASM_MODULE;
const NATIVE = process.env.TARN_WASM_NATIVE;
const skip = MODULE ? false : 'TARN_WASM_MODULE is not set (no wasm build)';

const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8', { fatal: true });

// Every export with its parameter count, 42 in all: the program-set calls
// (their scan among them), the text-report reader and the machine's warning
// joined the first 35.
const EXPORTS = {
  tarn_alloc: 1, tarn_free: 2, tarn_result_ptr: 0, tarn_version_len: 0, tarn_set_language: 2,
  tarn_templates_len: 0, tarn_classes_len: 0, tarn_controllers_len: 0, tarn_controller_len: 0,
  tarn_set_controller: 2, tarn_set_template: 2, tarn_template_toml: 2, tarn_check_machine: 2,
  tarn_set_machine: 2, tarn_clear_machine: 0, tarn_has_machine: 0, tarn_set_file_map: 2, tarn_estimate: 3,
  tarn_scan: 2, tarn_summary_len: 0, tarn_limits_len: 0, tarn_requirements_len: 0, tarn_semantics_len: 0,
  tarn_travel_len: 0, tarn_html_len: 0, tarn_xlsx_len: 0, tarn_diagnosis_len: 0, tarn_diagnostic_lines_len: 0,
  tarn_calibration_len: 0, tarn_trajectory_ptr: 0, tarn_trajectory_len: 0, tarn_trajectory_stride: 0,
  tarn_work_transform: 1, tarn_apply_probe: 4, tarn_calibrate: 2,
  tarn_program_set_describe: 5, tarn_program_set_map: 2, tarn_program_set_run: 5, tarn_program_set_rows_len: 0,
  tarn_program_set_scan: 4, tarn_text_report_len: 0, tarn_machine_warning_len: 0,
};

const PROGRAM = 'G90 G21 G94\nG1 X10. F600\nG2 X20. Y10. R10.\nG0 Z-5.\nT2 M06\nG4 X1.5\nG1 X0 Y0 A15. F300\nM30\n';
// A program whose run leaves machining out: a subprogram not loaded and a
// branch on a machine input.
const LEFT_OUT = 'G90 G21 G94\nG1 X10. F600\nM98 P1234\nIF[#1000NE0]GOTO10\nG1 Y10.\nN10 M30\n';

test('the module carries no debug sections and no names', { skip }, () => {
  const bytes = readFileSync(MODULE);
  const names = customSectionNames(bytes);
  assert.deepEqual(names.filter((n) => n.startsWith('.debug') || n === 'name'), [], names.join(' '));
  // The call scan of program sets, the range checks of machine values and the
  // longer refusal texts took it past 1.3 MiB; the fits' search over their
  // whole bounds with its refusals, the set's note in three languages and the
  // dialect signs past 1.35 MiB; the notes of what a run left out of its
  // total, in three languages, past 1.45 MiB; the values to write printed
  // inside the ranges the readings allow, the machine-input reads of the
  // second dialect and the files of another controller named in a set, up
  // to 1.5 MiB; the codes catalogue's 840D procedures and addresses in three
  // languages, the polar, dwell and section-repeat forms and the findings
  // that say their kind of time left out, to 1.6 MiB; roundings and
  // chamfers, words nothing reads, wait loops, the drilling cycles' own
  // sequences and the notes' bounds, past 1.65 MiB; the sign scan's copy for
  // programs without M98 and M99 and the plain move's own path, past 1.7 MiB.
  // Growth beyond this is a question.
  assert.ok(bytes.length <= 1.75 * 1024 * 1024, `${bytes.length} bytes`);
  // The copy for looking into stays beside it in the build, with its names.
  const unstripped = readFileSync(MODULE.replace(/tarn_wasm\.wasm$/, 'tarn_wasm_unstripped.wasm'));
  assert.ok(customSectionNames(unstripped).includes('name'));
});

let compiled;
function compiledModule() {
  compiled ??= new WebAssembly.Module(readFileSync(MODULE));
  return compiled;
}

// A fresh instance with the helpers a host needs: every access makes a new
// view of the memory's current buffer, since any call may grow it.
function instance() {
  const { exports: e } = new WebAssembly.Instance(compiledModule(), {});
  e._initialize?.();
  const bytes = (ptr, len) => new Uint8Array(e.memory.buffer, ptr, len).slice();
  const result = (len) => bytes(e.tarn_result_ptr(), len);
  const text = (len) => decoder.decode(result(len));
  const put = (data) => {
    const b = typeof data === 'string' ? encoder.encode(data) : data;
    const ptr = e.tarn_alloc(b.length);
    assert.notEqual(ptr, 0);
    new Uint8Array(e.memory.buffer, ptr, b.length).set(b);
    return [ptr, b.length];
  };
  // Calls the export with every text or byte argument copied in as an
  // address and a length (numbers go as they are), and frees the copies in
  // every case.
  const call = (name, ...args) => {
    const blocks = [];
    try {
      const flat = [];
      for (const arg of args) {
        if (typeof arg === 'number') {
          flat.push(arg);
        } else {
          blocks.push(put(arg));
          flat.push(...blocks.at(-1));
        }
      }
      return e[name](...flat);
    } finally {
      for (const [ptr, len] of blocks) e.tarn_free(ptr, len);
    }
  };
  return { e, bytes, result, text, call };
}

test('imports nothing and exports the 40 functions and the memory', { skip }, () => {
  const module = compiledModule();
  assert.deepEqual(WebAssembly.Module.imports(module), []);
  const exported = new Map(WebAssembly.Module.exports(module).map((x) => [x.name, x.kind]));
  assert.equal(exported.get('memory'), 'memory');
  const functions = [...exported].filter(([name, kind]) => kind === 'function' && name.startsWith('tarn_'));
  assert.deepEqual(functions.map(([name]) => name).sort(), Object.keys(EXPORTS).sort());
  const { e } = instance();
  for (const [name, count] of Object.entries(EXPORTS)) assert.equal(e[name].length, count, name);
});

// An unsigned LEB128 number at bytes[at]: its value and the offset after it.
function leb(bytes, at) {
  let value = 0;
  for (let shift = 0; ; shift += 7) {
    const b = bytes[at++];
    value += (b & 0x7f) * 2 ** shift;
    if (!(b & 0x80)) return [value, at];
  }
}

// The sections of a module's binary form in order, as [id, payload].
function sectionList(bytes) {
  const out = [];
  let at = 8;  // magic and version
  while (at < bytes.length) {
    const id = bytes[at++];
    let size;
    [size, at] = leb(bytes, at);
    out.push([id, bytes.subarray(at, at + size)]);
    at += size;
  }
  return out;
}

// The sections by id (for a custom section, id 0, the last one).
const sections = (bytes) => new Map(sectionList(bytes));

// The names of the custom sections, in order.
function customSectionNames(bytes) {
  return sectionList(bytes).filter(([id]) => id === 0).map(([, payload]) => {
    const [length, at] = leb(payload, 0);
    return new TextDecoder().decode(payload.subarray(at, at + length));
  });
}

test('memory without a maximum and at least 1 MiB of stack', { skip }, () => {
  const s = sections(readFileSync(MODULE));
  // Memory section: one memory whose limits carry no maximum (flag 0).
  const memory = s.get(5);
  assert.equal(memory[0], 1);
  assert.equal(memory[1], 0, 'the memory has a maximum');
  // Global section: the first global is the stack pointer, a mutable i32
  // whose start value is the top of the stack (the stack is placed first,
  // so the top is its size).
  const globals = s.get(6);
  assert.deepEqual([...globals.subarray(1, 4)], [0x7f, 0x01, 0x41]);
  let top = 0;
  for (let i = 4, shift = 0; ; ++i, shift += 7) {
    top += (globals[i] & 0x7f) * 2 ** shift;
    if (!(globals[i] & 0x80)) break;
  }
  assert.ok(top >= 1 << 20, `stack of ${top} bytes`);
});

test('version, stride and listings', { skip }, () => {
  const { e, text } = instance();
  assert.equal(text(e.tarn_version_len()), '0.3.1');
  assert.equal(e.tarn_trajectory_stride(), 45);
  const templates = text(e.tarn_templates_len()).split('\n');
  assert.equal(templates.length, 12);
  assert.deepEqual(templates[0].split('\t').slice(0, 1).concat(templates[0].split('\t').slice(3, 5)), ['3axis', '1', '3']);
  assert.equal(text(e.tarn_classes_len()).split('\n').length, 4);
  assert.equal(text(e.tarn_controller_len()), 'fanuc');
});

test('language tags', { skip }, () => {
  const cases = [
    ['EN', 'Fanuc series'],
    [' ja ', 'Fanuc シリーズ'],
    ['ja-JP', 'Fanuc シリーズ'],
    ['zh-Hant', 'Fanuc 系列'],
    ['e', 'Fanuc 系列'],
    ['', 'Fanuc 系列'],
  ];
  for (const [tag, name] of cases) {
    const { e, text, call } = instance();
    call('tarn_set_language', 'en');
    assert.equal(call('tarn_set_language', tag), undefined);
    assert.equal(text(e.tarn_controllers_len()).split('\n')[0], `fanuc\t${name}`, JSON.stringify(tag));
  }
});

test('refused template and file map leave the machine and the map in force', { skip }, () => {
  const { e, text, call } = instance();
  assert.equal(call('tarn_set_template', '4axis-head'), 0);
  assert.equal(call('tarn_set_file_map', 'part.nc\t1\t8\n'), 0);
  const travel = text(e.tarn_travel_len());

  const refused = call('tarn_set_template', 'no-such-kind');
  assert.ok(refused > 0);
  assert.match(text(refused), /沒有這個內建範本。可用的是：/);
  const badMap = call('tarn_set_file_map', 'other.nc\tone\t8\n');
  assert.ok(badMap > 0);
  assert.match(text(badMap), /^檔案對照表的行號不是數字：/);

  assert.equal(e.tarn_has_machine(), 1);
  assert.equal(text(e.tarn_travel_len()), travel);
  const report = text(call('tarn_estimate', PROGRAM, 0));
  assert.match(report, /part\.nc/);
  assert.doesNotMatch(report, /other\.nc/);
});

// A machine file's controller word that selects nothing is said, with the
// controller in force, in the language in force; the run's warnings say it
// too. A known word, a template or no machine says nothing.
test('a controller word the engine does not take is said', { skip }, () => {
  const { e, text, call } = instance();
  assert.equal(e.tarn_machine_warning_len(), 0);
  const machine = (word) => {
    const base = text(call('tarn_template_toml', '3axis'));
    const at = base.indexOf('\n[');
    return `${base.slice(0, at + 1)}controller = "${word}"\n${base.slice(at + 1)}`;
  };
  assert.equal(call('tarn_set_controller', 'heidenhain'), 0);
  assert.equal(call('tarn_set_machine', machine('sinumerik')), 0);
  assert.equal(text(e.tarn_machine_warning_len()),
    '機台設定檔的 controller「sinumerik」不是認得的控制器 —— 只能是 fanuc、siemens、heidenhain 或留空；這次改用 heidenhain 讀程式。');
  assert.match(text(call('tarn_estimate', PROGRAM, 0)), /warning \[machine\.unknown-controller\] 機台設定檔的 controller「sinumerik」/);
  call('tarn_set_language', 'en');
  assert.match(text(e.tarn_machine_warning_len()), /^The machine file's controller "sinumerik" .* read as heidenhain instead\.$/);
  for (const word of ['siemens-840dsl', 'fanuc']) {
    assert.equal(call('tarn_set_machine', machine(word)), 0);
    assert.equal(e.tarn_machine_warning_len(), 0, word);
  }
  assert.equal(call('tarn_set_template', '3axis'), 0);
  assert.equal(e.tarn_machine_warning_len(), 0);
});

test('template then clear runs the default machine', { skip }, () => {
  const { e, text, call } = instance();
  assert.equal(call('tarn_set_template', '5axis-head-head+large'), 0);
  assert.equal(e.tarn_has_machine(), 1);
  e.tarn_clear_machine();
  assert.equal(e.tarn_has_machine(), 0);
  assert.deepEqual(text(e.tarn_travel_len()).split('\n').map((l) => l.split('\t')[0]), ['X', 'Y', 'Z', '']);
  assert.match(text(call('tarn_estimate', PROGRAM, 0)), /三軸/);
});

test('controller words', { skip }, () => {
  const { e, text, call } = instance();
  assert.equal(call('tarn_set_controller', 'siemens-840dsl'), 0);
  assert.equal(text(e.tarn_controller_len()), 'siemens');
  const refused = call('tarn_set_controller', 'Fanuc');
  assert.equal(text(refused), '不認得的控制器「Fanuc」—— 只能是 fanuc、siemens、heidenhain');
  assert.equal(text(e.tarn_controller_len()), 'siemens');
});

test('an answer of nothing keeps the previous text readable', { skip }, () => {
  const { e, text } = instance();
  const length = e.tarn_version_len();
  const ptr = e.tarn_result_ptr();
  assert.equal(e.tarn_html_len(), 0);
  assert.equal(e.tarn_xlsx_len(), 0);
  assert.equal(e.tarn_calibration_len(), 0);
  assert.equal(e.tarn_result_ptr(), ptr);
  assert.equal(text(length), '0.3.1');
});

test('work transform past the last sample answers nothing', { skip }, () => {
  const { e, text, call } = instance();
  call('tarn_set_template', '5axis-table-table');
  call('tarn_estimate', PROGRAM, 0);
  const samples = e.tarn_trajectory_len() / e.tarn_trajectory_stride();
  assert.ok(Number.isInteger(samples) && samples > 1);
  assert.equal(e.tarn_work_transform(samples), 0);
  const numbers = text(e.tarn_work_transform(samples - 1)).split(' ');
  assert.equal(numbers.length, 12);
  for (const n of numbers) assert.match(n, /^-?\d+\.\d{6}$/);
});

test('probe report against a broken machine file is one ERR line', { skip }, () => {
  const { e, text, call } = instance();
  const answer = text(call('tarn_apply_probe', 'TARN_P1_V1\nAXES 3\nPRM_YES\n', 'schema = 1\nnot_a_key = 2\n'));
  assert.match(answer, /^ERR\t目前的機台設定有問題：[^\n]+\n$/);
  const noHeader = text(call('tarn_apply_probe', 'AXES 3\n', text(call('tarn_template_toml', '3axis'))));
  assert.equal(noHeader, 'ERR\t找不到 TARN_P1_V1 表頭。請確認貼上的是探測程式輸出的完整內容。\n');
  assert.equal(text(call('tarn_calibrate', 'p2a=3 p2b=70\n')), 'ERR\n輸入少了 --- 分隔行');
  assert.equal(e.tarn_has_machine(), 0);
});

test('memory: zero-length and impossible reservations, growth during a run', { skip }, () => {
  const { e, text, call } = instance();
  const empty = e.tarn_alloc(0);
  assert.notEqual(empty, 0);
  assert.ok(text(e.tarn_check_machine(empty, 0)).length > 0);
  e.tarn_free(empty, 0);
  assert.equal(e.tarn_alloc(0xfffffff0 | 0), 0);

  // Most of the memory the module starts with taken first, so the run
  // itself has to grow it.
  const before = e.memory.buffer.byteLength;
  const taken = e.tarn_alloc(before - (4 << 20));
  assert.notEqual(taken, 0);
  const lines = ['G90 G21 G17 G94', 'G1 F3000.'];
  for (let i = 1; i <= 60000; i++) {
    const a = (2 * Math.PI * (i % 2000)) / 2000;
    lines.push(`N${i} G1 X${(50 * Math.cos(a)).toFixed(3)} Y${(50 * Math.sin(a)).toFixed(3)}`);
  }
  lines.push('M30', '');
  const report = text(call('tarn_estimate', lines.join('\n'), 0));
  assert.ok(e.memory.buffer.byteLength > before, 'the memory grew');
  e.tarn_free(taken, before - (4 << 20));
  assert.match(report, /0\.3\.1/);
  const summary = text(e.tarn_summary_len()).split('\t');
  assert.equal(summary.length, 7);
  assert.ok(Number(summary[0]) > 0);
});

test('a trap leaves the in-use mark: Session calls trap, the others work', { skip }, () => {
  // An input block in the last 256 bytes of the 4 GiB address space, which
  // the memory never reaches: reading it traps inside the call.
  const OUT_OF_MEMORY = 0xffffff00 | 0;
  // A reading call that traps.
  {
    const { e, text, call } = instance();
    call('tarn_set_template', '4axis-head');
    assert.throws(() => e.tarn_scan(OUT_OF_MEMORY, 256), WebAssembly.RuntimeError);
    assert.equal(e.tarn_has_machine(), 1);
    assert.ok(e.tarn_templates_len() > 0);
    assert.throws(() => call('tarn_set_language', 'en'), WebAssembly.RuntimeError);
    assert.throws(() => e.tarn_clear_machine(), WebAssembly.RuntimeError);
    assert.throws(() => e.tarn_diagnosis_len(), WebAssembly.RuntimeError);
    assert.equal(text(e.tarn_version_len()), '0.3.1');
  }
  // A changing call that traps.
  {
    const { e, text, call } = instance();
    assert.throws(() => e.tarn_estimate(OUT_OF_MEMORY, 256, 0), WebAssembly.RuntimeError);
    assert.throws(() => e.tarn_has_machine(), WebAssembly.RuntimeError);
    assert.throws(() => e.tarn_summary_len(), WebAssembly.RuntimeError);
    assert.throws(() => call('tarn_set_template', '3axis'), WebAssembly.RuntimeError);
    assert.equal(text(e.tarn_version_len()), '0.3.1');
    assert.equal(call('tarn_check_machine', text(call('tarn_template_toml', '3axis'))), 0);
    assert.match(text(call('tarn_calibrate', 'p2a=3\n---\n')), /^ERR\n/);
    assert.equal(e.tarn_trajectory_stride(), 45);
  }
});

test('answers equal those of a native Session', { skip: skip || (NATIVE ? false : 'TARN_WASM_NATIVE is not set') }, () => {
  for (const program of [PROGRAM, LEFT_OUT]) {
    const native = new Map();
    const out = execFileSync(NATIVE, ['5axis-table-table'], { input: program, maxBuffer: 64 << 20 });
    for (let at = 0; at < out.length; ) {
      const nameEnd = out.indexOf(10, at);
      const lengthEnd = out.indexOf(10, nameEnd + 1);
      const name = out.subarray(at, nameEnd).toString();
      const length = Number(out.subarray(nameEnd + 1, lengthEnd).toString());
      native.set(name, out.subarray(lengthEnd + 1, lengthEnd + 1 + length));
      at = lengthEnd + 1 + length + 1;
    }
    const { e, result, bytes, call } = instance();
    assert.equal(call('tarn_set_template', '5axis-table-table'), 0);
    const answers = {
      report: () => call('tarn_estimate', program, 0),
      summary: () => e.tarn_summary_len(),
      limits: () => e.tarn_limits_len(),
      diagnosis: () => e.tarn_diagnosis_len(),
      diagnosticLines: () => e.tarn_diagnostic_lines_len(),
      html: () => e.tarn_html_len(),
      xlsx: () => e.tarn_xlsx_len(),
    };
    for (const [name, f] of Object.entries(answers)) {
      assert.deepEqual(Buffer.from(result(f())), Buffer.from(native.get(name)), name);
    }
    // The places left out and the note follow the seven figures.
    assert.equal(Buffer.from(result(e.tarn_summary_len())).toString().split('\t').length, program === LEFT_OUT ? 9 : 7);
    const trajectory = bytes(e.tarn_trajectory_ptr(), e.tarn_trajectory_len());
    assert.ok(trajectory.length > 0);
    assert.deepEqual(Buffer.from(trajectory), Buffer.from(native.get('trajectory')));
  }
});

// Findings behind a full list: errors are kept and every count says what
// the run found; a line that never ends is read only up to the block bound;
// carriage returns alone end lines.
test('errors behind 1,100 warnings, one endless line, CR line ends', { skip }, () => {
  const { e, text, call } = instance();
  const digest = () => text(e.tarn_diagnosis_len()).split('\n').filter((l) => l.startsWith('DIAG\t'))
    .map((l) => l.split('\t'));
  const total = (rows, severity) => rows.filter((r) => r[2] === severity).reduce((n, r) => n + Number(r[3]), 0);
  const strays = 'G4 P1 {\n'.repeat(1100);
  const missing = `${strays}G1 X10. F100\nM98 P4711\nG1 X\nG1 X20.\nM30\n`;
  let report = text(call('tarn_estimate', missing, 0));
  assert.match(report, /診斷（2 錯誤、1101 警告）/);
  assert.match(report, /L1102 error \[macro\.subprogram-not-found\]/);
  assert.match(report, /L1103 error \[parse\.address-without-value\]/);
  let rows = digest();
  assert.equal(total(rows, 'error'), 2);
  assert.equal(total(rows, 'warning'), 1101);
  assert.ok(rows.some((r) => r[1] === 'diag.not-kept' && r[2] === 'warning' && r[3] === '101'), rows.join(' '));

  const nested = `${strays}${'G66 P100\n'.repeat(6)}M30\nO100\nM99\n`;
  report = text(call('tarn_estimate', nested, 0));
  assert.match(report, /L1106 error \[macro\.modal-call-nesting\]/);
  assert.equal(total(digest(), 'error'), 1);

  for (const line of [`G${'X'.repeat(1_000_000)}\n`, 'QUJD'.repeat(250_000)]) {
    report = text(call('tarn_estimate', `G1 X1.\n${line}`, 0));
    assert.match(report, /L2 error \[parse\.block-too-long\] 程式段超過 4096 個字/);
    // Alone, such a line holds no program word: no program, no run.
    report = text(call('tarn_estimate', line, 0));
    assert.match(report, /不是 NC 程式（裡面沒有任何程式字）/);
    assert.equal(e.tarn_text_report_len(), 0);
  }

  const cr = 'G90 G21 G17\rG0 X0 Y0 Z5\rG1 X50. F100\rG1 Y50.\rG1 X0.\rM30\r';
  report = text(call('tarn_estimate', cr, 0));
  assert.match(report, /預估總工時 +1 分 32 秒/);
  assert.match(text(e.tarn_diagnosis_len()), /\nSCALE\t6\t6\n/);
});
