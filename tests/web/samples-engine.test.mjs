// The sample programs through the WebAssembly engine module, the way the
// estimate page runs them: each with its own controller (07 on the machine
// template "5axis-table-table"), checked for what the samples promise.
//
// TARN_WASM_MODULE names the built tarn_wasm.wasm; without it every test is
// skipped. TARN_SAMPLES_KNOWN_GAPS=1 runs only the checks that wait for an
// engine mend (the suite registers that run as expected to fail), and the
// ordinary run leaves them out.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { sharedEngine, skip } from './lib/engine-module.mjs';
import { translateNcComments } from '../../web/estimate/nc-comments.js';
import { offeredControllers } from '../../web/estimate/verdict.js';
import { errorsByStage, foreignDialect } from '../../web/engine/tarn.js';

const GAPS = process.env.TARN_SAMPLES_KNOWN_GAPS === '1';
const web = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'web');

const STEMS = ['01-cover-plate', '02-canned-cycles', '03-arc-interpolated-holes', '04-dense-finishing',
  '05-macro-family', '06-smoothing-modes', '07-5axis-rtcp'];
const FILES = {
  fanuc: (s) => `samples/${s}.nc`,
  siemens: (s) => `samples/siemens/${s}.mpf`,
  heidenhain: (s) => (s.startsWith('06') ? null : `samples/heidenhain/${s}.h`),
};

// Checks that fail until the engine is mended, by sample and check name
// (none at present; while the set holds entries, tests/web/CMakeLists.txt
// registers the gap run as a test that is expected to fail).
const KNOWN_GAPS = new Set([]);

// Runs in ordinary mode only what is not a known gap, in gap mode only the gaps.
function check(name, fn) {
  const gap = KNOWN_GAPS.has(name);
  test(name, { skip: skip || gap !== GAPS }, fn);
}


// One run of a sample, with what the checks read, kept after the engine has
// moved on to the next run.
const runs = new Map();
function run(dialect, stem, lang = 'zh') {
  const key = `${dialect}/${stem}/${lang}`;
  if (runs.has(key)) return runs.get(key);
  const e = sharedEngine();
  e.setController(dialect);
  if (stem.startsWith('07')) e.setTemplate('5axis-table-table');
  else e.clearMachine();
  const text = Buffer.from(translateNcComments(readFileSync(join(web, FILES[dialect](stem)), 'utf8'), lang), 'utf8');
  e.setFileMap([{ name: FILES[dialect](stem).split('/').at(-1), startLine: 1, lines: text.toString().split('\n').length - 1 }]);
  const report = e.estimate(text);
  const out = {
    report,
    summary: e.summary(),
    limits: e.limits(),
    diagnostics: e.diagnosticLines(),
    samples: readSamples(e.trajectory().slice(), e.trajectoryStride()),
  };
  runs.set(key, out);
  return out;
}

// The toolpath records: position, kind (1 rapid, 2 event, else cutting),
// path length since the previous record, tool, programmed feed.
function readSamples(bytes, stride) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const out = [];
  for (let at = 0; at + stride <= bytes.length; at += stride) {
    out.push({
      x: view.getFloat32(at, true),
      y: view.getFloat32(at + 4, true),
      z: view.getFloat32(at + 8, true),
      kind: view.getUint8(at + 12),
      distance: view.getFloat32(at + 22, true),
      tool: view.getUint16(at + 26, true),
      feed: view.getFloat32(at + 28, true),
    });
  }
  return out;
}

const cutting = (s) => s.kind !== 1 && s.kind !== 2;
const cutLength = (samples, tool) =>
  samples.filter((s) => cutting(s) && (tool === undefined || s.tool === tool)).reduce((a, s) => a + s.distance, 0);

// Holes per tool: the distinct XY positions where a tool's cutting moves
// reach that tool's deepest Z (every hole of one tool has the same bottom).
function holesPerTool(samples) {
  const deepest = new Map();
  for (const s of samples) if (cutting(s)) deepest.set(s.tool, Math.min(deepest.get(s.tool) ?? Infinity, s.z));
  const holes = new Map();
  for (const s of samples) {
    if (!cutting(s) || Math.abs(s.z - deepest.get(s.tool)) > 1e-3) continue;
    if (!holes.has(s.tool)) holes.set(s.tool, new Set());
    holes.get(s.tool).add(`${s.x.toFixed(2)} ${s.y.toFixed(2)}`);
  }
  return new Map([...holes].map(([tool, set]) => [tool, set.size]));
}

// The cause with the most seconds in the limit attribution, beyond the time
// the moves take at their programmed feeds (which counts under the feed
// itself, so in these samples the feed's share comes first).
const mainCause = (limits) =>
  [...limits].filter((l) => l.key !== 'programmed_feed').sort((a, b) => b.seconds - a.seconds)[0].key;

for (const [dialect, file] of Object.entries(FILES)) {
  for (const stem of STEMS) {
    if (!file(stem)) continue;
    check(`${dialect}/${stem}: no error-severity finding`, () => {
      const r = run(dialect, stem);
      const errors = r.diagnostics.filter((d) => d.severity === 'error');
      assert.deepEqual(errors.map((d) => `L${d.line} ${d.code} ${d.message}`), []);
      assert.ok(r.summary.total > 0 && r.summary.cut > 0);
    });
  }
  check(`${dialect}/01-cover-plate: no time is booked to no tool`, () => {
    // The spindle run-up written in a tool-change block belongs to the new tool.
    const perTool = run(dialect, '01-cover-plate').report.split('\n逐刀具\n')[1].split('\n\n')[0];
    assert.ok(/T1 /.test(perTool), perTool);
    assert.ok(!perTool.includes('未指定'), perTool);
  });
  check(`${dialect}/05-macro-family: holes per tool`, () => {
    assert.deepEqual([...holesPerTool(run(dialect, '05-macro-family').samples)], [[1, 24], [2, 24]]);
  });
  check(`${dialect}/02-canned-cycles: 78 holes`, () => {
    const holes = holesPerTool(run(dialect, '02-canned-cycles').samples);
    assert.deepEqual([...holes], [[1, 24], [2, 24], [3, 12], [4, 12], [5, 6]]);
    assert.equal([...holes.values()].reduce((a, n) => a + n, 0), 78);
  });
  check(`${dialect}/03-arc-interpolated-holes: limited mainly by the arc clamp`, () => {
    assert.equal(mainCause(run(dialect, '03-arc-interpolated-holes').limits), 'arc_clamp');
  });
  check(`${dialect}/04-dense-finishing: limited mainly by block processing`, () => {
    assert.equal(mainCause(run(dialect, '04-dense-finishing').limits), 'block_rate');
  });
  if (dialect !== 'fanuc') {
    for (const stem of STEMS.slice(0, 5)) {
      check(`${dialect}/${stem}: cutting path as the Fanuc version`, () => {
        const mine = cutLength(run(dialect, stem).samples);
        const fanuc = cutLength(run('fanuc', stem).samples);
        assert.ok(fanuc > 0);
        assert.ok(Math.abs(mine - fanuc) <= 0.001 * fanuc, `${mine} mm against ${fanuc} mm`);
      });
    }
  }
}

for (const dialect of ['fanuc', 'siemens']) {
  check(`${dialect}/06-smoothing-modes: both halves the same path length and feed`, () => {
    const { samples } = run(dialect, '06-smoothing-modes');
    const [one, two] = [cutLength(samples, 1), cutLength(samples, 2)];
    assert.ok(Math.abs(one - two) <= 1e-6 * one, `${one} mm against ${two} mm`);
    assert.ok(Math.abs(one - 756) < 1, `${one} mm`);  // 150 segments of 5 mm and the 6 mm plunge
    const feeds = (tool) => [...new Set(samples.filter((s) => cutting(s) && s.tool === tool).map((s) => s.feed))];
    assert.deepEqual(feeds(1), [3000]);
    assert.deepEqual(feeds(2), [3000]);
  });
}

// The page hands the engine the translated text: the comments must not change
// the estimate, nor move a finding to another line.
for (const [dialect, file] of Object.entries(FILES)) {
  for (const stem of STEMS.slice(4)) {
    if (!file(stem)) continue;
    check(`${dialect}/${stem}: the same estimate and findings with English and Japanese comments`, () => {
      const zh = run(dialect, stem);
      for (const lang of ['en', 'ja']) {
        const other = run(dialect, stem, lang);
        assert.deepEqual(other.summary, zh.summary, lang);
        assert.deepEqual(other.limits, zh.limits, lang);
        const where = (r) => r.diagnostics.map((d) => [d.severity, d.code, d.line, d.count, d.also]);
        assert.deepEqual(where(other), where(zh), lang);
      }
    });
  }
}

// Each sample read with each controller, as the page runs it (the file map
// names the file): the engine calls it another controller's program under
// every other controller and never under its own, and the hint offers the
// sample's own controller first. Renamed, its name saying nothing or naming
// another family's file, it is still called another controller's program
// (first offered: the family its text shows, else the one its name names),
// and so with CR LF line ends or blank lines before its first.
const NAMES = {
  own: (file) => file.split('/').at(-1),
  neutral: () => 'program.txt',
  // The name of another family's file: the text alone must tell.
  misnamed: (file) => (file.endsWith('.h') ? 'program.mpf' : 'program.h'),
  nc: () => 'program.nc',
};
const VARIANTS = {
  as: (text) => text,
  crlf: (text) => text.replace(/\r?\n/g, '\r\n'),
  blankFirst: (text) => `\n  \n${text}`,
};

function hintFor(e, controller, stem, name, bytes) {
  e.setController(controller);
  if (stem.startsWith('07')) e.setTemplate('5axis-table-table');
  else e.clearMachine();
  e.setController(controller);
  e.setFileMap([{ name, startLine: 1, lines: bytes.toString().split('\n').length }]);
  e.estimate(bytes);
  return foreignDialect(e.diagnosis());
}

check('every sample under every controller: the hint under each other controller, never under its own', () => {
  const e = sharedEngine();
  const seen = [];
  const wrong = [];
  const menu = Object.keys(FILES).map((value) => ({ value, text: value }));
  for (const [dialect, file] of Object.entries(FILES)) {
    for (const stem of STEMS) {
      if (!file(stem)) continue;
      const text = readFileSync(join(web, file(stem)), 'utf8');
      for (const [nameKind, nameOf] of Object.entries(NAMES)) {
        for (const [variant, change] of Object.entries(VARIANTS)) {
          if (nameKind !== 'own' && variant !== 'as') continue;
          const name = nameOf(file(stem));
          for (const controller of Object.keys(FILES)) {
            const hint = hintFor(e, controller, stem, name, Buffer.from(change(text), 'utf8'));
            const at = `${file(stem)} named ${name} (${variant}) as ${controller}: ${JSON.stringify(hint)}`;
            seen.push(at);
            if (controller === dialect) {
              // Its own controller: renamed to another family's name, the
              // text still says what it is.
              if (hint !== null) wrong.push(at);
              continue;
            }
            if (hint === null) {
              wrong.push(at);
              continue;
            }
            // Under its own name its own controller is offered first; a name
            // of another family's file puts that family first.
            const offered = offeredControllers(menu.filter((c) => c.value !== controller), hint).map((c) => c.value);
            if (nameKind === 'own' && offered[0] !== dialect) wrong.push(`${at} offers ${offered}`);
            const named = { h: 'heidenhain', mpf: 'siemens', nc: 'fanuc' }[name.split('.').at(-1)];
            if (nameKind !== 'own' && named && named !== controller && hint.family !== dialect && offered[0] !== named) {
              wrong.push(`${at} offers ${offered}`);
            }
          }
        }
      }
    }
  }
  assert.deepEqual(wrong, [], `${wrong.length} of ${seen.length}`);
  assert.ok(seen.length >= 20 * 3 * 6, seen.length);
});

check('one malformed block is a typo, alone or inside a longer program, under each controller', () => {
  const e = sharedEngine();
  const typos = { fanuc: 'G01 X1.2.3 Y20 F', siemens: 'G1 X1.2.3 Y20 F=', heidenhain: '31 L X+1.2.3 Y+20 F' };
  for (const [dialect, typo] of Object.entries(typos)) {
    const file = FILES[dialect]('01-cover-plate');
    const lines = readFileSync(join(web, file), 'utf8').split('\n');
    const inside = [...lines.slice(0, 30), typo, ...lines.slice(30)].join('\n');
    const texts = dialect === 'fanuc' ? ['G90 G54 G00 X0 Y0 Z5.\nG01 Z-1. F200\n' + typo + '\nM30\n', inside] : [inside];
    for (const text of texts) {
      const hint = hintFor(e, dialect, '01', file.split('/').at(-1), Buffer.from(text));
      const errors = errorsByStage(e.diagnosis());
      assert.ok(errors.total >= 1, `${dialect}: ${JSON.stringify(errors)}`);
      assert.equal(hint, null, `${dialect}: ${JSON.stringify(errors)}`);
    }
  }
});
