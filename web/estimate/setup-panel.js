// Step 3 ("NC 前置設定") and step 4 ("相關參數調整") of the estimate page.
//
// Step 3 asks only what the loaded program refers to and the machine file in
// force lacks: work offset origins, tool lengths, the controller parameters of
// the canned cycles it uses and, after an estimate, the axis travel. Above the
// fields it says whether the machine fits the program at all. Step 4 ranks the
// machine values this run's time depends on. Nothing typed here reaches the
// engine until the page asks the panel for `pendingMachine()` on "計算工時";
// the entries live in the panel's `filled` by path and outlive every
// re-render, machine change and program change.
//
// `createSetupPanel` makes the panel of the page, once, beside the page state;
// what it remembers between calls lives in the panel. The pure parts (fit,
// build, ranking) take plain texts and records so that they run without a page.

import { t, wideBlank } from '../lib/i18n.js';
import { setRich } from '../lib/rich.js';
import { patchToml, readToml, setByPath, withEntryBlock } from '../lib/toml-lite.js';
import { MACHINE_FIELDS, labelOf } from '../machine/machine-fields.js';
import { isOpen, setOpen } from './prefs.js';
import { hms, sentenceGap } from '../lib/format.js';

// --- numbers ------------------------------------------------------------------

// A typed value: plain decimal notation only (a decimal comma is not a number).
const DECIMAL = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;
export function readEntry(text) {
  const s = String(text ?? '').trim();
  if (!DECIMAL.test(s)) return NaN;
  const v = Number(s);
  return Number.isFinite(v) ? v : NaN;
}

// Three decimals, trailing zeros dropped; "—" for what is not finite.
export function fmt3(n) {
  const v = Number(n);
  if (typeof n !== 'number' || !Number.isFinite(v)) return '—';
  const r = Number(v.toFixed(3));
  return String(Object.is(r, -0) ? 0 : r);
}

const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const treeOf = (machine) => (machine instanceof Map ? machine : readToml(typeof machine === 'string' ? machine : ''));
const list = (tree, name) => (Array.isArray(tree.get(name)) ? tree.get(name).filter((r) => r instanceof Map) : []);
const upper = (s) => String(s).toUpperCase();
const entryText = (filled, path) => {
  const v = filled instanceof Map ? filled.get(path) : filled?.[path];
  return typeof v === 'string' ? v.trim() : '';
};

// --- fit of the machine to the program ---------------------------------------------

// The axes the program needs that the machine lacks, and the linear axes whose
// moved width exceeds the machine's travel width. While the program switches
// among work offsets or tool lengths the file does not give, its widths mix
// coordinates of different origins, so no overrun is claimed: `waiting` says
// the travel is judged once those are filled.
export function machineFit(reqs, machine) {
  const tree = treeOf(machine);
  const axes = new Map(list(tree, 'axes').map((a) => [upper(a.get('name') ?? ''), a]));
  const needed = [];
  for (const name of [...(reqs?.axes ?? []).map((a) => a?.name), ...(reqs?.absentAxes ?? [])]) {
    if (typeof name !== 'string' || name === '') continue;
    if (!needed.includes(upper(name))) needed.push(upper(name));
  }
  const missing = needed.filter((n) => !axes.has(n));
  const overrun = [];
  for (const a of reqs?.axes ?? []) {
    const m = axes.get(upper(a?.name ?? ''));
    if (!m || m.get('kind') !== 'linear') continue;
    const span = Number(a.max) - Number(a.min);
    const lo = num(m.get('travel_min'));
    const hi = num(m.get('travel_max'));
    const travel = lo === null || hi === null ? NaN : hi - lo;
    if (Number.isFinite(span) && Number.isFinite(travel) && span > travel) overrun.push({ name: upper(a.name), span, travel });
  }
  if (originsUnknown(tree, reqs)) return { missing, overrun: [], waiting: true };
  return { missing, overrun, waiting: false };
}

// Whether the program moves from one origin to another that the file does
// not place: two or more work offsets, tool lengths or tool offsets, one of
// them asked in step 3.
function originsUnknown(tree, reqs) {
  const several = (values) => new Set(Array.from(values ?? [], (v) => JSON.stringify(v))).size >= 2;
  return (several(reqs?.wcs) && askedOffsets(tree, reqs).length > 0)
    || (several(reqs?.h) && askedLengths(tree, reqs).length > 0)
    || (several(reqs?.toolOffsets) && askedToolOffsets(tree, reqs).length > 0);
}

// The element id of a candidate's button: a plus sign becomes two hyphens.
export const fitPickId = (id) => `fit-pick-${String(id).replace(/\+/g, '--')}`;

// The candidates that fit, in the given order; one without a text (the engine
// did not deliver it) never fits.
export function fittingTemplates(reqs, candidates) {
  return Array.from(candidates ?? []).filter((c) => {
    if (typeof c?.toml !== 'string' || c.toml === '') return false;
    const f = machineFit(reqs, c?.toml ?? '');
    return f.missing.length === 0 && f.overrun.length === 0;
  });
}

// --- what the program asks of the machine file --------------------------------------

const AXIS_LETTERS = ['x', 'y', 'z', 'a', 'b', 'c'];
const LINEAR_LETTERS = ['x', 'y', 'z'];

// Work offset axes: those of x..c that the file's [[axes]] names; x, y, z
// when it has none.
function offsetAxes(tree) {
  const names = new Set(list(tree, 'axes').map((a) => String(a.get('name') ?? '').toLowerCase()));
  if (!Array.isArray(tree.get('axes'))) return LINEAR_LETTERS.slice();
  return AXIS_LETTERS.filter((l) => names.has(l));
}

function askedOffsets(tree, reqs) {
  const have = new Set(list(tree, 'work_offset').map((w) => upper(w.get('code') ?? '')));
  const out = [];
  for (const n of reqs?.wcs ?? []) {
    const code = `G${n}`;
    if (!have.has(code) && !out.includes(code)) out.push(code);
  }
  return out;
}

function askedLengths(tree, reqs) {
  const have = new Set(list(tree, 'tool_length').map((r) => r.get('h')));
  const out = [];
  for (const h of reqs?.h ?? []) if (!have.has(h) && !out.includes(h)) out.push(h);
  return out;
}

// A number and a name never match each other.
const sameTool = (a, b) => typeof a === typeof b && a === b;

function askedToolOffsets(tree, reqs) {
  const have = list(tree, 'tool_offset').map((r) => ({ tool: r.get('tool'), d: r.get('d') }));
  const out = [];
  for (const p of reqs?.toolOffsets ?? []) {
    const seen = (q) => sameTool(q.tool, p.tool) && q.d === p.d;
    if (!have.some(seen) && !out.some(seen)) out.push({ tool: p.tool, d: p.d });
  }
  return out;
}

// Cycle parameters, one per parameter in the order the cycles are first used.
const CYCLE_PARAM = new Map([[73, 'high_speed_retract'], [74, 'tap_return_feed_factor'], [84, 'tap_return_feed_factor'], [83, 'peck_clearance']]);
const CANNED_KEYS = ['peck_clearance', 'high_speed_retract', 'tap_return_feed_factor'];
const CANNED_DEFAULTS = [['peck_clearance', 1.0], ['high_speed_retract', 1.0], ['tap_return_feed_factor', 1.0]];
const NON_CUTTING_DEFAULTS = [['tool_change', 4.0], ['spindle_accel_rpm_per_s', 3000], ['spindle_orient', 0.8], ['program_overhead', 2.0]];

function askedCycles(reqs) {
  const codes = [];
  const keys = [];
  for (const g of reqs?.cycles ?? []) {
    const key = CYCLE_PARAM.get(g);
    if (!key) continue;
    if (!codes.includes(`G${g}`)) codes.push(`G${g}`);
    if (!keys.includes(key)) keys.push(key);
  }
  return { codes, keys };
}

// A Siemens tool and cutting edge as a program writes them.
export function toolOffsetLabel(o) {
  const tool = typeof o?.tool === 'string' ? `T="${o.tool}"` : `T${o?.tool}`;
  return `${tool} D${o?.d}`;
}

// --- tuning values ---------------------------------------------------------------------

const CAUSES = new Map([
  ['programmed_feed', { name: '程式指令進給', keys: [] }],
  ['axis_velocity', { name: '逐軸速度上限', keys: ['cut_velocity_max', 'rapid_velocity'] }],
  ['arc_clamp', { name: '圓弧夾制', keys: ['arc_accel_clamp', 'arc_min_feedrate'] }],
  ['corner', { name: '轉角減速', keys: ['corner_axis_velocity_delta'] }],
  ['accel', { name: '加速度／jerk', keys: ['cut_accel', 'rapid_accel', 'jerk'] }],
  ['block_rate', { name: '程式段處理時間', keys: ['block_processing_time'] }],
]);

// Where each tunable value lives, in the order entries are applied.
const TUNABLE = [
  ['cut_velocity_max', 'axis'], ['rapid_velocity', 'axis'], ['cut_accel', 'axis'], ['rapid_accel', 'axis'], ['jerk', 'axis'],
  ['corner_axis_velocity_delta', 'first-model'],
  ['arc_accel_clamp', 'model'], ['arc_min_feedrate', 'model'], ['block_processing_time', 'model'],
  ['tool_change', 'non_cutting'], ['program_overhead', 'non_cutting'], ['spindle_accel_rpm_per_s', 'non_cutting'],
];
const WHERE = new Map(TUNABLE);
export const displayFactor = (key) => (key === 'block_processing_time' ? 1000 : 1);
const displayUnit = (key) => (key === 'block_processing_time' ? 'ms' : MACHINE_FIELDS[key]?.unit ?? '');

function currentValue(tree, key) {
  switch (WHERE.get(key)) {
    case 'axis': return num(list(tree, 'axes')[0]?.get(key));
    case 'first-model':
    case 'model': return num(list(tree, 'motion_models')[0]?.get(key));
    case 'non_cutting': {
      const s = tree.get('non_cutting');
      return s instanceof Map ? num(s.get(key)) : null;
    }
    default: return null;
  }
}

const pct1 = (share) => `${(share * 100).toFixed(1)}%`;

// The values this run's time depends on, largest share first.
export function tuneRows(limits, summary, machine) {
  const tree = treeOf(machine);
  const total = Number(summary?.total);
  if (!(total > 0)) return [];
  const measured = new Set(list(tree, 'measured').map((m) => m.get('key')));
  const rows = [];
  const add = (key, share, reason) => {
    const current = currentValue(tree, key);
    if (current === null || rows.some((r) => r.key === key)) return;
    rows.push({ key, share, reason, current, measured: measured.has(key), ...MACHINE_FIELDS[key] });
  };
  for (const l of limits ?? []) {
    const cause = CAUSES.get(l?.key);
    if (!cause || !(Number(l.seconds) > 0)) continue;
    const share = l.seconds / total;
    for (const key of cause.keys) add(key, share, t('{name} 佔 {pct}', { name: t(cause.name), pct: pct1(share) }));
  }
  const fin = (v) => (Number.isFinite(v) ? v : 0);
  const changes = fin(Number(summary.toolChanges));
  const toolChange = currentValue(tree, 'tool_change');
  const overhead = currentValue(tree, 'program_overhead');
  if (toolChange !== null && changes > 0) add('tool_change', (toolChange * changes) / total, t('這支程式換刀 {n} 次', { n: changes }));
  if (overhead !== null) add('program_overhead', overhead / total, t('每支程式一次'));
  const rest = fin(Number(summary.nonMotion)) - (toolChange ?? 0) * changes - (overhead ?? 0);
  if (rest > 0.5) add('spindle_accel_rpm_per_s', rest / total, t('其餘非切削時間（主軸升速、暫停）'));
  // Array.prototype.sort is stable: equal shares keep their order.
  return rows.sort((a, b) => b.share - a.share);
}

// Rows shown open: a share of at least 0.15, and the tool change whatever its
// share (anyone can time it with a stopwatch); the rest go in a fold.
export function tuneLayout(rows) {
  const shown = rows.filter((r) => r.share >= 0.15 || r.key === 'tool_change');
  return { shown, rest: rows.filter((r) => !shown.includes(r)) };
}

// Step-4 entries onto the tree; answers an error text or the paths stored.
function applyTuning(tree, filled, stored, onPanel) {
  for (const [key, where] of TUNABLE) {
    const text = entryText(filled, `tune.${key}`);
    if (text === '') continue;
    const entered = readEntry(text);
    if (!(entered > 0)) {
      if (!onPanel(`tune.${key}`)) continue;
      return t('{label} 要填一個大於零的數字。', { label: t(labelOf(key)) });
    }
    const value = entered / displayFactor(key);
    if (where === 'axis') {
      const axes = list(tree, 'axes');
      const first = num(axes[0]?.get(key));
      if (!(first > 0)) continue;
      const factor = value / first;
      for (const a of axes) if (num(a.get(key)) !== null) a.set(key, a.get(key) * factor);
      stored.push(`axes.*.${key}`);
    } else if (where === 'model') {
      let any = false;
      for (const m of list(tree, 'motion_models')) if (m.has(key)) { m.set(key, value); any = true; }
      if (any) stored.push(`motion_models.*.${key}`);
    } else if (where === 'first-model') {
      const m = list(tree, 'motion_models')[0];
      if (m?.has(key)) { m.set(key, value); stored.push(`motion_models.0.${key}`); }
    } else {
      const s = sectionWithDefaults(tree, 'non_cutting', NON_CUTTING_DEFAULTS);
      if (s.has(key)) { s.set(key, value); stored.push(`non_cutting.${key}`); }
    }
  }
  return null;
}

// A [canned] or [non_cutting] section that the file lacks is created with the
// machine file's defaults, so that an entry for one of its keys is not lost.
function sectionWithDefaults(tree, name, defaults) {
  let s = tree.get(name);
  if (!(s instanceof Map)) {
    s = new Map(defaults);
    tree.set(name, s);
  }
  return s;
}

// --- the machine file -------------------------------------------------------------------

// The machine file in force plus the user's entries: {error} or {toml, changed}.
// `shown` holds the paths that have a field on the panel now (every path when
// absent). Entries are kept for the page's lifetime and applied again for
// later programs; one that breaks its rule where the user cannot see it is
// skipped instead of refusing every run.
export function buildMachineToml({ baseToml, reqs, travel, filled, shown } = {}) {
  const baseText = typeof baseToml === 'string' ? baseToml : '';
  const tree = readToml(baseText);
  const onPanel = (path) => !shown || shown.has(path);
  const unread = unreadEntry(tree, reqs, travel, filled, onPanel);
  if (unread) return unread;
  const stored = [];
  const value = (path) => readEntry(entryText(filled, path));
  const isFilled = (path) => Number.isFinite(value(path));
  let count = 0;

  // 1. Work offsets, all or nothing on the linear axes.
  const codes = askedOffsets(tree, reqs);
  const axes = offsetAxes(tree);
  const linear = axes.filter((a) => LINEAR_LETTERS.includes(a));
  const offsetBase = list(tree, 'work_offset').length;
  const offsetPath = (i, a) => `work_offset.${offsetBase + i}.${a}`;
  const started = codes.some((_, i) => linear.some((a) => isFilled(offsetPath(i, a))));
  if (started) {
    if (!codes.every((_, i) => linear.every((a) => isFilled(offsetPath(i, a))))) {
      return {
        error: t('工件座標系原點要全部填齊（這支程式用 {n} 組，每組的 {axes} 都要填）—— 只填一部分會讓工時錯一倍。', {
          n: new Set(reqs?.wcs ?? []).size, axes: linear.map(upper).join('／'),
        }),
      };
    }
    const rows = arraySection(tree, 'work_offset');
    codes.forEach((code, i) => {
      const row = new Map([['code', code]]);
      for (const a of axes) {
        const v = value(offsetPath(i, a));
        row.set(a, Number.isFinite(v) ? v : 0);
      }
      rows.push(row);
      count += 1;
    });
    stored.push('work_offset');
  }

  // 2. Tool lengths, each on its own; indices from the count before appending.
  const lengthBase = list(tree, 'tool_length').length;
  const newLengths = [];
  askedLengths(tree, reqs).forEach((h, i) => {
    const v = value(`tool_length.${lengthBase + i}.length`);
    if (Number.isFinite(v)) newLengths.push(new Map([['h', h], ['length', v]]));
  });
  if (newLengths.length > 0) {
    arraySection(tree, 'tool_length').push(...newLengths);
    count += newLengths.length;
    stored.push('tool_length');
  }

  // 3. Siemens tool offsets likewise.
  const offsetsBase = list(tree, 'tool_offset').length;
  const newOffsets = [];
  askedToolOffsets(tree, reqs).forEach((o, i) => {
    const v = value(`tool_offset.${offsetsBase + i}.length`);
    if (Number.isFinite(v)) newOffsets.push(new Map([['tool', o.tool], ['d', o.d], ['length', v]]));
  });
  if (newOffsets.length > 0) {
    arraySection(tree, 'tool_offset').push(...newOffsets);
    count += newOffsets.length;
    stored.push('tool_offset');
  }

  // 4. Travel, both limits of an axis or neither.
  for (const [i, axis] of Array.from(travel ?? []).entries()) {
    const lo = value(`axes.${i}.travel_min`);
    const hi = value(`axes.${i}.travel_max`);
    const haveLo = Number.isFinite(lo);
    const haveHi = Number.isFinite(hi);
    if (!haveLo && !haveHi) continue;
    if (!haveLo || !haveHi || !(hi > lo)) {
      if (!onPanel(`axes.${i}.travel_min`) && !onPanel(`axes.${i}.travel_max`)) continue;
      return { error: t('{axis} 軸的行程要填上下兩個值，而且上限要大於下限。', { axis: axis?.name ?? String(i + 1) }) };
    }
    if (setByPath(tree, `axes.${i}.travel_min`, lo) && setByPath(tree, `axes.${i}.travel_max`, hi)) {
      stored.push(`axes.${i}.travel_min`, `axes.${i}.travel_max`);
      count += 1;
    }
  }

  // 5. Cycle parameters, each on its own, at least 0.
  for (const key of CANNED_KEYS) {
    const text = entryText(filled, `canned.${key}`);
    if (text === '') continue;
    const v = readEntry(text);
    if (!(v >= 0)) {
      if (!onPanel(`canned.${key}`)) continue;
      return { error: t('{label} 要填一個不小於零的數字。', { label: t(labelOf(key)) }) };
    }
    sectionWithDefaults(tree, 'canned', CANNED_DEFAULTS).set(key, v);
    stored.push(`canned.${key}`);
    count += 1;
  }

  // 6. Step-4 values.
  const before = stored.length;
  const error = applyTuning(tree, filled, stored, onPanel);
  if (error !== null) return { error };
  count += stored.length - before;

  // The file in force stays as it is, its comments included; only the typed
  // values change, and a block on top names them.
  return { toml: withEntryBlock(patchToml(baseText, tree), stored), changed: count };
}

// Every field this build reads, with the name the page shows for it.
function readFields(tree, reqs, travel) {
  const out = [];
  const axes = offsetAxes(tree);
  const offsetBase = list(tree, 'work_offset').length;
  askedOffsets(tree, reqs).forEach((code, i) => {
    for (const a of axes) out.push([`work_offset.${offsetBase + i}.${a}`, `${code} ${upper(a)}`]);
  });
  const lengthBase = list(tree, 'tool_length').length;
  askedLengths(tree, reqs).forEach((h, i) => out.push([`tool_length.${lengthBase + i}.length`, `H${h}`]));
  const offsetsBase = list(tree, 'tool_offset').length;
  askedToolOffsets(tree, reqs).forEach((o, i) => out.push([`tool_offset.${offsetsBase + i}.length`, toolOffsetLabel(o)]));
  for (const [i, axis] of Array.from(travel ?? []).entries()) {
    const name = axis?.name ?? String(i + 1);
    out.push([`axes.${i}.travel_min`, t('{axis} 軸行程下限', { axis: name })], [`axes.${i}.travel_max`, t('{axis} 軸行程上限', { axis: name })]);
  }
  for (const key of CANNED_KEYS) out.push([`canned.${key}`, t(labelOf(key))]);
  for (const [key] of TUNABLE) out.push([`tune.${key}`, t(labelOf(key))]);
  return out;
}

// The first entry that holds text but no number: a blank field is "not
// given", but "95,2" or "1e309" must not pass as one.
function unreadEntry(tree, reqs, travel, filled, onPanel) {
  for (const [path, name] of readFields(tree, reqs, travel)) {
    if (!onPanel(path)) continue;
    const text = entryText(filled, path);
    if (text !== '' && !Number.isFinite(readEntry(text))) {
      return { error: t('「{name}」填的「{text}」不是數字 —— 小數點用「.」，不加千分位或單位。', { name, text }), path };
    }
  }
  return null;
}

// Whether an entry's text stops the run: something typed that is no number.
export const entryIsBad = (text) => String(text ?? '').trim() !== '' && !Number.isFinite(readEntry(text));

function arraySection(tree, name) {
  let rows = tree.get(name);
  if (!Array.isArray(rows)) {
    rows = [];
    tree.set(name, rows);
  }
  return rows;
}

// The download's file name from the file's id.
export function downloadName(tree) {
  const id = treeOf(tree).get('id');
  const base = typeof id === 'string' && id !== '' ? id : 'machine';
  return `${base.replace(/[^A-Za-z0-9_.-]/g, '_')}.toml`;
}

// --- the panel's state ------------------------------------------------------------------------

// What one page's panel remembers: the entries by path (the raw text of each
// field, for the page's lifetime), what the drawn panel was drawn for, the
// total noted before the entries went in, and the entries of the last machine
// file built from them.
function panelState() {
  return { filled: new Map(), context: null, notedTotal: null, appliedKey: null, appliedEntries: new Map() };
}

const entriesKey = (filled) => JSON.stringify([...filled].filter(([, v]) => String(v).trim() !== '')
  .sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0)));

// The paths that have a field on the pre-setup or tuning panel now.
function shownPaths() {
  return new Set([...document.querySelectorAll('#setup input[data-path], #params input[data-path]')].map((i) => i.dataset.path));
}

const buildNow = (st) => buildMachineToml({
  baseToml: st.context.baseToml, reqs: st.context.reqs, travel: st.context.travel, filled: st.filled, shown: shownPaths(),
});

function pendingMachine(st) {
  if (st.context === null) return null;
  const built = buildNow(st);
  if (built.error) focusEntry(built.path);
  return { ...built, fresh: entriesKey(st.filled) !== st.appliedKey };
}

// What the run about to start takes from the entries: `applied` is null when
// none reached the engine, else { total, fresh } with the total on screen
// before they went in and whether they changed since the last apply.
function noteApplied(st, applied) {
  st.appliedEntries = applied ? new Map(st.filled) : new Map();
  if (!applied?.fresh) return;
  const { total } = applied;
  st.notedTotal = typeof total === 'number' && Number.isFinite(total) ? total : null;
  st.appliedKey = entriesKey(st.filled);
}

// The machine in force: the machine under the entries with the entries
// that were applied for the run on screen (an emptied one is none). Its
// travel and values are what the fit and step 4 speak of.
function treeInForce(st, base, reqs, travel) {
  if (st.appliedEntries.size === 0) return readToml(base);
  const built = buildMachineToml({ baseToml: base, reqs, travel, filled: st.appliedEntries, shown: new Set() });
  return readToml(built.error ? base : built.toml);
}

// An entry applied for the run on screen that set the value now in force.
function typedInForce(st, path, current) {
  const entry = readEntry(st.appliedEntries.get(path));
  return entry > 0 && Math.abs(entry - current) <= 1e-9 * Math.max(1, Math.abs(entry));
}

// Where a step-4 value in force comes from: measured on the machine, typed
// here and applied, the user's own machine file, or the template's assumption.
export function valueSource({ measured, typed, fileLoaded }) {
  if (measured) return t('量到的');
  if (typed) return t('你填的');
  return fileLoaded ? t('你的設定檔') : t('範本假設');
}

// --- drawing ----------------------------------------------------------------------------------

const $ = (id) => document.getElementById(id);

// The field an error names, opened and focused when it is on the page.
function focusEntry(path) {
  if (typeof document === 'undefined' || typeof path !== 'string') return;
  const input = $(fieldId(path));
  if (!input) return;
  const d = input.closest('details');
  if (d) d.open = true;
  input.setAttribute('aria-invalid', 'true');
  input.focus();
}

function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}

function rich(tag, cls, zh, vars) {
  const e = el(tag, cls);
  setRich(e, zh, vars);
  return e;
}

function stateLine(id, text) {
  const s = $(id);
  if (s) s.textContent = text;
}

function showStep4(on) {
  const box = $('step-params');
  if (box) box.hidden = !on;
}

function scanningSetup() {
  $('setup')?.replaceChildren(el('p', 'muted', t('正在讀這支程式，看它需要補哪幾格…')));
  stateLine('step3state', t('正在讀…'));
}

function clearSetup(st) {
  $('setup')?.replaceChildren();
  $('params')?.replaceChildren();
  showStep4(false);
  stateLine('step3state', '');
  stateLine('step4state', '');
  st.context = null;
}

function setupStatus(text, kind = 'muted') {
  const s = $('setupstatus');
  if (!s) return;
  s.textContent = text;
  s.className = kind === 'err' ? 'err' : kind === 'ok' ? 'ok' : 'muted';
}

const fieldId = (path) => `setup-${path.replace(/\./g, '-')}`;

// One decimal field bound to the entry map, with its visible label.
function field(st, path, labelText, placeholder, spoken) {
  const wrap = el('span', 'setup-field');
  const input = el('input');
  input.type = 'text';
  input.inputMode = 'decimal';
  input.id = fieldId(path);
  input.dataset.path = path;
  input.value = st.filled.get(path) ?? '';
  input.placeholder = placeholder ?? '—';
  input.autocomplete = 'off';
  if (spoken) input.setAttribute('aria-label', spoken);
  const mark = () => {
    if (entryIsBad(input.value)) input.setAttribute('aria-invalid', 'true');
    else input.removeAttribute('aria-invalid');
  };
  mark();
  input.addEventListener('input', () => {
    st.filled.set(path, input.value);
    mark();
    countEmpty(st);
  });
  const label = el('label', null, labelText);
  label.htmlFor = input.id;
  wrap.append(label, ' ', input);
  return wrap;
}

const IMPACT = {
  time: { open: true, note: '會改變工時', cls: 'req' },
  nothing: { open: false, note: '不影響這支程式的工時', cls: 'muted' },
};

// A collapsible group whose open state is kept in the layout preferences.
function group(st, key, title, impact, returns) {
  const d = el('details', 'setup-group');
  d.dataset.group = key;
  const def = impact === 'legs' ? { open: false, cls: 'muted' } : IMPACT[impact];
  d.open = isOpen(`group:${key}`, def.open);
  const s = el('summary');
  s.append(el('strong', null, title), ' ');
  s.append(el('span', def.cls, impact === 'legs' ? t('影響回原點那 {n} 段', { n: returns }) : t(def.note)));
  d.append(s);
  d.addEventListener('toggle', () => {
    setOpen(`group:${key}`, d.open);
    countEmpty(st);
  });
  return d;
}

function countEmpty(st) {
  if (st.context === null) return;
  const host = $('setup');
  const groups = [...(host?.querySelectorAll('details.setup-group') ?? [])];
  if (groups.length === 0) return;
  let n = 0;
  for (const g of groups) {
    if (!g.open) continue;
    for (const input of g.querySelectorAll('input[data-path]')) if (input.value.trim() === '') n += 1;
  }
  stateLine('step3state', n > 0 ? t('{n} 格要填', { n }) : t('要填的都填了'));
}

// `ran`: a run's time is on screen, so the advice can point at it.
function fitBox(reqs, tree, candidates, pick, ran) {
  const fit = machineFit(reqs, tree);
  if (fit.missing.length === 0 && fit.overrun.length === 0) {
    if (!fit.waiting) return null;
    const wait = el('p', 'muted', t('行程夠不夠，要等下面的座標系原點與刀長填好才判斷得出來 —— 程式在不同原點之間切換。'));
    wait.id = 'setup-fit-waiting';
    return wait;
  }
  const box = el('div', 'setup-fit');
  box.setAttribute('role', 'note');
  if (fit.missing.length > 0) {
    const p = el('p');
    p.append(el('strong', null, t('這支程式用到 {axes}，而目前這台機器沒有那幾軸。', { axes: fit.missing.join(t('、')) })));
    p.append(sentenceGap(), ran ? t('那幾個位址被忽略了 —— 下面這個工時不是這支程式的工時。')
      : t('那幾個位址會被忽略 —— 在這台機器上算出來的工時不會是這支程式的工時。'));
    box.append(p);
  }
  for (const o of fit.overrun) {
    box.append(el('p', null, t('{axis} 軸裝不下：程式走了 {span} mm，這台機器的行程只有 {travel} mm。', {
      axis: o.name, span: fmt3(o.span), travel: fmt3(o.travel),
    })));
  }
  if (!Array.isArray(candidates) || candidates.length === 0) return box;
  const fitting = fittingTemplates(reqs, candidates);
  if (fitting.length === 0) {
    box.append(el('p', null, t('內建範本沒有一支裝得下 —— 載入自己的機台設定檔試試。')));
    return box;
  }
  const p = el('p', null, fit.missing.length > 0 ? t('裝得下的構型：') : t('行程夠的級別：'));
  for (const c of fitting) {
    const b = el('button', 'btn', String(c.name ?? c.id));
    b.type = 'button';
    b.id = fitPickId(c.id);
    b.addEventListener('click', () => { if (typeof pick === 'function') pick(c.id); });
    p.append(' ', b);
  }
  box.append(p);
  if (fit.missing.length > 0) box.append(el('p', 'muted', t('旋轉軸在刀具側還是工件側，程式裡看不出來 —— 對照選單旁的構型圖。')));
  return box;
}

function usesBlock(reqs, tree) {
  const wrap = el('div', 'setup-uses');
  const d = el('details');
  d.open = isOpen('group:uses', false);
  d.addEventListener('toggle', () => setOpen('group:uses', d.open));
  const codes = (reqs.wcs ?? []).map((n) => `G${n}`);
  const toolCount = (reqs.tools?.length ?? 0) + (reqs.toolNames?.length ?? 0);
  const cycles = (reqs.cycles ?? []).map((g) => `G${g}`);
  const digest = [codes.join(' '), toolCount > 0 ? t('{n} 把刀', { n: toolCount }) : '', cycles.join(' ')].filter((s) => s !== '');
  const s = el('summary');
  s.append(el('strong', null, t('從程式讀到的特徵')));
  if (digest.length > 0) s.append(' ', el('span', 'muted', digest.join(' · ')));
  d.append(s);
  const row = (name, text) => {
    const p = el('p', 'muted');
    p.append(el('strong', null, name), wideBlank(), text);
    d.append(p);
  };
  const moved = reqs.axes ?? [];
  if (moved.length > 0) {
    row(t('範圍'), t('{span} mm（動過的軸）', { span: moved.map((a) => `${a.name} ${fmt3(Number(a.max) - Number(a.min))}`).join(' · ') }));
  }
  if (toolCount > 0) row(t('刀具'), [...(reqs.tools ?? []).map((n) => `T${n}`), ...(reqs.toolNames ?? [])].join(' '));
  row(t('座標系'), codes.join(' ') + (codes.length >= 2 ? t('　← 兩組以上，切換的移動要靠原點才算得出來') : ''));
  if ((reqs.h ?? []).length > 0) row(t('刀長'), t('G43 用到 {list}', { list: reqs.h.map((h) => `H${h}`).join(' ') }));
  if ((reqs.toolOffsets ?? []).length > 0) row(t('刀長'), reqs.toolOffsets.map(toolOffsetLabel).join(' '));
  if (cycles.length > 0) row(t('固定循環'), cycles.join(' ') + t('　（其餘的循環參數不必填）'));
  if ((reqs.cutterComp ?? []).length > 0) {
    row(t('刀徑補正'), t('有用到（{list}）—— 路徑長度以程式座標計，不需要填 D', {
      list: reqs.cutterComp.map((n) => (n === 0 ? 'D' : `D${n}`)).join(' '),
    }));
  }
  if (Number(reqs.maxSpindleRpm) > 0) row(t('最高轉速'), `${fmt3(reqs.maxSpindleRpm)} rpm`);
  wrap.append(d);
  const declared = new Set(list(tree, 'axes').map((a) => upper(a.get('name') ?? '')));
  const lacking = moved.map((a) => upper(a.name)).filter((n, i, all) => !declared.has(n) && all.indexOf(n) === i);
  if (lacking.length > 0) {
    wrap.append(el('p', 'err', t('這支程式用到 {axes}，而目前選的構型沒有那幾軸 —— 換一個有旋轉軸的構型。', { axes: lacking.join(' ') })));
  }
  return wrap;
}

function groups(st, reqs, tree, travel) {
  const out = [];
  const returns = Number(reqs.referenceReturns) > 0 ? Number(reqs.referenceReturns) : 0;
  // Work offsets.
  const codes = askedOffsets(tree, reqs);
  if (codes.length > 0) {
    const nWcs = new Set(reqs.wcs ?? []).size;
    const impact = nWcs >= 2 ? 'time' : returns > 0 ? 'legs' : 'nothing';
    const g = group(st, 'work-offset', t('工件座標系原點'), impact, returns);
    const hint = el('p', 'muted small');
    if (impact === 'time') setRich(hint, '控制器的「工件座標系」畫面上抄得到。<strong>這支程式用了 {n} 組，要填就全部填</strong> —— 只填一部分，工時可能差一倍。', { n: nWcs });
    else if (impact === 'legs') setRich(hint, '控制器的「工件座標系」畫面上抄得到。這支程式<strong>回了 {n} 次參考點</strong>，沒有原點就算不出那幾段，<strong>目前沒有算進工時</strong>。', { n: returns });
    else setRich(hint, '控制器的「工件座標系」畫面上抄得到。這支程式的<strong>工時不受它影響</strong>，填了之後報告才能檢查絕對位置有沒有超出行程。');
    const axes = offsetAxes(tree);
    const rotary = axes.filter((a) => !LINEAR_LETTERS.includes(a));
    if (rotary.length > 0) hint.append(' ', t('旋轉軸（{axes}）的偏置留空就是 0 —— 多數裝夾不偏置旋轉軸。', { axes: rotary.map(upper).join('／') }));
    g.append(hint);
    const base = list(tree, 'work_offset').length;
    codes.forEach((code, i) => {
      const r = el('div', 'setup-row');
      r.append(el('strong', null, code));
      for (const a of axes) r.append(' ', field(st, `work_offset.${base + i}.${a}`, upper(a), upper(a), `${code} ${upper(a)}`));
      g.append(r);
    });
    out.push(g);
  }
  // Tool lengths (Fanuc H numbers), then Siemens tool offsets.
  const lengthHint = (g) => {
    const hint = el('p', 'muted small');
    if (returns > 0) setRich(hint, '這支程式<strong>回了 {n} 次參考點</strong>，那幾段的距離會跟著刀長變，所以刀長會影響工時。報告的「絕對位置」也會少算一支刀長。', { n: returns });
    else setRich(hint, '這支程式沒有回參考點，刀長<strong>不影響工時</strong>。它只影響報告的「絕對位置」：沒填的話會少算一支刀長。');
    g.append(hint);
  };
  const hs = askedLengths(tree, reqs);
  if (hs.length > 0) {
    const g = group(st, 'tool-length', t('刀長（主軸規線到刀尖）'), returns > 0 ? 'legs' : 'nothing', returns);
    lengthHint(g);
    const grid = el('div', 'setup-grid');
    const base = list(tree, 'tool_length').length;
    hs.forEach((h, i) => grid.append(field(st, `tool_length.${base + i}.length`, `H${h}`)));
    g.append(grid);
    out.push(g);
  }
  const pairs = askedToolOffsets(tree, reqs);
  if (pairs.length > 0) {
    const g = group(st, 'tool-offset', t('刀長（主軸規線到刀尖）'), returns > 0 ? 'legs' : 'nothing', returns);
    lengthHint(g);
    const grid = el('div', 'setup-grid');
    const base = list(tree, 'tool_offset').length;
    pairs.forEach((o, i) => grid.append(field(st, `tool_offset.${base + i}.length`, toolOffsetLabel(o))));
    g.append(grid);
    out.push(g);
  }
  // Cycle parameters.
  const cyc = askedCycles(reqs);
  if (cyc.keys.length > 0) {
    const g = group(st, 'canned', t('循環參數'), 'time', returns);
    g.append(el('p', 'muted small', t('這支程式用了 {codes}，而那幾個循環的動作有一部分來自控制器參數（程式裡看不到）。', { codes: cyc.codes.join(' ') })));
    const canned = tree.get('canned') instanceof Map ? tree.get('canned') : new Map();
    for (const key of cyc.keys) {
      const f = MACHINE_FIELDS[key];
      const param = t('參數');
      const tail = f.param ? ` · ${param} ${f.param}` : '';
      const current = canned.has(key) ? fmt3(num(canned.get(key)) ?? NaN) : '—';
      const r = el('div', 'setup-row');
      const unit = t('（{x}）', { x: t(f.unit) + tail });
      r.append(field(st, `canned.${key}`, `${t(f.label)} ${unit}`, current));
      g.append(r);
    }
    out.push(g);
  }
  // Travel, after an estimate.
  if (Array.isArray(travel) && travel.length > 0) {
    const g = group(st, 'travel', t('機台行程'), 'nothing', returns);
    g.append(rich('p', 'muted small', '規格表或控制器參數 <code>1320</code>／<code>1321</code> 抄得到。它<strong>不影響工時</strong>，但行程檢查完全靠它 —— 目前的值是範本依機台級別推估的。'));
    travel.forEach((a, i) => {
      const r = el('div', 'setup-row');
      r.append(el('strong', null, String(a.name)));
      r.append(' ', field(st, `axes.${i}.travel_min`, t('下限'), fmt3(a.min), `${a.name} ${t('下限')}`));
      r.append(' ', field(st, `axes.${i}.travel_max`, t('上限'), fmt3(a.max), `${a.name} ${t('上限')}`));
      g.append(r);
    });
    out.push(g);
  }
  return out;
}

const PROBES = { P2: 'P2-noncut.nc', P3: 'P3-blocktime.nc', P9: 'P9-spindle.nc' };
// The site's one probe folder, the same from every language copy.
export const probeHref = (code) => `/probes/${PROBES[code]}`;

function tuneRowElement(st, r) {
  const box = el('div', 'setup-tune');
  const p = el('p');
  const factor = displayFactor(r.key);
  const how = r.probe ? t('控制器的參數畫面上查不到，只能量 —— 跑 {probe}', { probe: r.probe }) : t('控制器參數 {param}', { param: t(r.param) });
  const source = valueSource({
    measured: r.measured,
    typed: typedInForce(st, `tune.${r.key}`, Number(fmt3(r.current * factor))),
    fileLoaded: st.context?.fileLoaded === true,
  });
  const now = t('目前');
  const value = `${fmt3(r.current * factor)} ${t(displayUnit(r.key))}`;
  const inForce = t('{value}（{source}）', { value, source });
  p.append(el('strong', null, t(r.label)), wideBlank(), [r.reason, `${now} ${inForce}`, how].join(t('　·　')));
  box.append(p);
  const line = el('p');
  line.append(field(st, `tune.${r.key}`, t(r.label), fmt3(r.current * factor)));
  if (r.probe && PROBES[r.probe]) {
    const a = el('a', null, t('下載 {probe}', { probe: r.probe }));
    a.href = probeHref(r.probe);
    a.download = PROBES[r.probe];
    line.append(wideBlank(), a);
  }
  box.append(line);
  return box;
}

// Disclosure rows in three groups: with a field above (counted only), to
// confirm, not modelled.
export function disclosureGroups(semantics, reqs) {
  const askedCycle = (reqs?.cycles ?? []).some((g) => CYCLE_PARAM.has(g));
  const withField = [];
  const confirm = [];
  const notModelled = [];
  for (const r of semantics ?? []) {
    if (r?.kind === 'not-modelled') notModelled.push(r);
    else if (r?.key === 'canned-cycle' && askedCycle) withField.push(r);
    else confirm.push(r);
  }
  return { withField, confirm, notModelled };
}

function disclosureBlock(semantics, reqs) {
  const g = disclosureGroups(semantics, reqs);
  if (g.confirm.length === 0 && g.notModelled.length === 0) return null;
  const n = g.withField.length + g.confirm.length + g.notModelled.length;
  const k = g.withField.length;
  const d = el('details', 'setup-disclosure');
  d.open = isOpen('group:disclosure', false);
  d.addEventListener('toggle', () => setOpen('group:disclosure', d.open));
  const s = el('summary');
  s.append(el('strong', null, t('計算的假設與限制')), ' ',
    el('span', 'muted', k > 0 ? t('{n} 項，其中 {k} 項上面有欄位', { n, k }) : t('{n} 項，都沒有欄位可以填', { n })));
  d.append(s);
  d.append(el('p', 'muted', k > 0 ? t('這個數字相依 {n} 項假設，其中 {k} 項上面有欄位可以填。', { n, k }) : t('這個數字相依 {n} 項假設', { n })));
  const part = (rows, head, kind) => {
    if (rows.length === 0) return;
    d.append(el('p', null, head));
    const ul = el('ul');
    for (const r of rows) {
      const li = el('li');
      li.dataset.key = String(r.key ?? '');
      li.dataset.group = kind;
      li.append(el('strong', null, String(r.name || r.key || '')), wideBlank(), String(r.note ?? ''));
      ul.append(li);
    }
    d.append(ul);
  };
  part(g.confirm, t('這幾項是這個版本的解讀方式，沒有欄位可以改 —— 與你的控制器不同的話請告訴我們：'), 'confirm');
  part(g.notModelled, t('這幾項目前不納入計算 —— 沒有欄位可以填，知道它存在就好：'), 'not-modelled');
  return d;
}

// The tuning part of step 4; null when there is nothing to rank.
function tuningPart(st, limits, summary, tree) {
  if (!Array.isArray(limits) || !summary || !(Number(summary.total) > 0)) return null;
  const rows = tuneRows(limits, summary, tree);
  if (rows.length === 0) return null;
  const part = el('div', 'setup-tuning');
  part.append(el('p', 'muted', t('這支程式的工時被什麼決定 —— 影響大的排前面')));
  part.append(rich('p', 'muted', '這個排序是<strong>依這次的計算</strong>得出的，換一支程式就會不同。改一格、按重算，就看得出它影響多少。'));
  const { shown, rest } = tuneLayout(rows);
  for (const r of shown) part.append(tuneRowElement(st, r));
  if (rest.length > 0) {
    const d = el('details', 'setup-tune-rest');
    const largest = Math.max(...rest.map((r) => r.share));
    d.append(el('summary', null, t('還有 {n} 項，最大的影響 {pct}%', { n: rest.length, pct: Math.round(largest * 100) })));
    for (const r of rest) d.append(tuneRowElement(st, r));
    part.append(d);
  }
  return { part, first: rows[0] };
}

// The step-4 entries the next run would apply that have no row among the
// ranked values now: the machine, the class or the program changed since the
// run that ranked them. Entries are kept for the page's lifetime, so these
// still go into the next run; they are listed with their values rather than
// applied out of sight. An entry that is no number, or that the machine has
// no place for, is not applied and not listed.
export function pendingTuning(filled, baseToml, ranked = new Set()) {
  const out = [];
  for (const [key] of TUNABLE) {
    const path = `tune.${key}`;
    if (ranked.has(path)) continue;
    const text = entryText(filled, path);
    if (text === '' || !(readEntry(text) > 0)) continue;
    const stored = [];
    applyTuning(readToml(typeof baseToml === 'string' ? baseToml : ''), new Map([[path, text]]), stored, () => false);
    if (stored.length > 0) out.push({ key, path, text });
  }
  return out;
}

// The entries of `pendingTuning`, each with its field: the value and that
// the next run applies it; emptying the field drops it.
function pendingPart(st, rows) {
  const part = el('div', 'setup-pending');
  part.id = 'setup-pending';
  part.append(el('p', null, t('這幾格是你填的，下次按「計算工時」會套用：')));
  for (const r of rows) {
    const line = el('p', 'setup-row');
    line.append(field(st, r.path, t(labelOf(r.key)), ''), ' ', t(displayUnit(r.key)), wideBlank(), el('span', 'ok', t('會套用')));
    part.append(line);
  }
  part.append(el('p', 'muted small', t('清空一格，它就不會套用。')));
  return part;
}

function actionRow(st) {
  const row = el('p', 'setup-actions');
  const b = el('button', 'btn', t('下載這組機台設定（.toml）'));
  b.type = 'button';
  b.id = 'setupdl';
  const status = el('span', 'muted');
  status.id = 'setupstatus';
  status.setAttribute('role', 'status');
  b.addEventListener('click', () => downloadSetup(st));
  row.append(b, ' ', status);
  return row;
}

function downloadSetup(st) {
  if (st.context === null) return;
  const built = buildNow(st);
  if (built.error) {
    setupStatus(built.error, 'err');
    focusEntry(built.path);
    return;
  }
  const file = downloadName(st.context.baseToml);
  const url = URL.createObjectURL(new Blob([built.toml], { type: 'text/plain;charset=utf-8' }));
  const a = el('a');
  a.href = url;
  a.download = file;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
  setupStatus(built.changed === 0 ? t('已下載 {file}。這一份就是目前生效的設定。', { file })
    : t('已下載 {file}，其中 {n} 格是你填的。下次直接載入它就不用再填。', { file, n: built.changed }), 'ok');
}

// The control of the panel that has the focus, with its caret, so that a
// redraw (a machine change applied, a run's answer) lands while the user types
// without taking the field away: keys pressed after it reach the same field.
function focusInPanel() {
  const a = document.activeElement;
  if (!a?.id || !a.closest?.('#setup, #params')) return null;
  const caret = typeof a.selectionStart === 'number'
    ? { start: a.selectionStart, end: a.selectionEnd, direction: a.selectionDirection } : null;
  return { id: a.id, caret };
}

function restoreFocus(kept) {
  if (!kept) return;
  const e = $(kept.id);
  if (!e || !e.closest('#setup, #params') || document.activeElement === e) return;
  e.focus({ preventScroll: true });
  if (kept.caret && typeof e.setSelectionRange === 'function') {
    const n = e.value.length;
    e.setSelectionRange(Math.min(kept.caret.start, n), Math.min(kept.caret.end, n), kept.caret.direction ?? 'none');
  }
}

function renderSetup(st, args) {
  const kept = focusInPanel();
  drawSetup(st, args);
  restoreFocus(kept);
}

function drawSetup(st, { reqs, travel, limits, summary, baseToml, fileLoaded, candidates, pick, semantics, autoShape } = {}) {
  const host = $('setup');
  const params = $('params');
  host?.replaceChildren();
  params?.replaceChildren();
  showStep4(false);
  stateLine('step4state', '');
  if (!reqs) {
    st.context = null;
    stateLine('step3state', '');
    return;
  }
  const base = typeof baseToml === 'string' ? baseToml : '';
  const tree = readToml(base);
  const listing = Array.isArray(travel) ? travel : [];
  st.context = { baseToml: base, reqs, travel: listing, fileLoaded: fileLoaded === true };

  const inForce = treeInForce(st, base, reqs, listing);
  const fit = fitBox(reqs, inForce, candidates, pick, Array.isArray(limits));
  if (fit) host.append(fit);
  if (autoShape) host.append(el('p', 'muted', t('已依程式用到的軸換成「{name}」—— 那是內建範本，不是你這一台。', { name: autoShape })));

  // The change line: every render consumes the noted total.
  const total = Number(summary?.total);
  if (st.notedTotal !== null && Number.isFinite(total)) {
    const line = el('p', 'ok');
    line.id = 'setup-delta';
    line.textContent = Math.abs(total - st.notedTotal) < 0.05
      ? t('你剛才填的那幾格沒有改變答案（{t}）—— 這支程式不相依它們。', { t: hms(st.notedTotal) })
      : t('你剛才填的那幾格讓答案從 {a} 變成 {b}。', { a: hms(st.notedTotal), b: hms(total) });
    host.append(line);
  }
  st.notedTotal = null;

  host.append(usesBlock(reqs, tree));
  const gs = groups(st, reqs, tree, listing);
  if (gs.length === 0) {
    host.append(el('p', 'ok', t('這支程式不需要補任何設定。')));
    stateLine('step3state', t('不需要補任何設定'));
  } else {
    host.append(...gs);
    countEmpty(st);
  }

  // On a machine without the program's axes the run's time is not this
  // program's, so ranking its values would send the user tuning the wrong thing.
  const lacking = machineFit(reqs, inForce).missing;
  const tuning = lacking.length > 0 ? null : tuningPart(st, limits, summary, inForce);
  const wrongShape = lacking.length > 0 && Array.isArray(limits)
    ? el('p', 'err', t('這台機器沒有 {axes} 軸，這次的工時不是這支程式的工時 —— 先換成有這幾軸的構型，調參數才有意義。', { axes: lacking.join(t('、')) }))
    : null;
  const disclosure = Array.isArray(limits) || Array.isArray(semantics) ? disclosureBlock(semantics, reqs) : null;
  const ranked = new Set([...(tuning?.part.querySelectorAll('input[data-path]') ?? [])].map((i) => i.dataset.path));
  const waiting = pendingTuning(st.filled, base, ranked);
  if (tuning || wrongShape || disclosure || waiting.length > 0) {
    if (wrongShape) params.append(wrongShape);
    if (waiting.length > 0) params.append(pendingPart(st, waiting));
    if (tuning) params.append(tuning.part);
    if (disclosure) params.append(disclosure);
    params.append(actionRow(st));
    showStep4(true);
    if (waiting.length > 0) stateLine('step4state', t('下次計算會套用 {n} 格', { n: waiting.length }));
    else if (tuning) stateLine('step4state', t('{name} 佔 {pct}%', { name: t(tuning.first.label), pct: Math.round(tuning.first.share * 100) }));
  } else {
    host.append(actionRow(st));
  }
}

// --- the page's panel -----------------------------------------------------------------------

// Every document's panel, so that code running in the page finds it by document.
const panels = new WeakMap();

// The panel of the page's document: made once, with the page state, and handed
// to the parts that draw it, clear it or read its entries.
export function createSetupPanel() {
  const st = panelState();
  const panel = {
    filled: st.filled,
    renderSetup: (args) => renderSetup(st, args),
    scanningSetup,
    clearSetup: () => clearSetup(st),
    setupStatus,
    pendingMachine: () => pendingMachine(st),
    noteApplied: (applied) => noteApplied(st, applied),
  };
  panels.set(document, panel);
  return panel;
}

// The panel made for a document, null before it is made.
export const setupPanel = (doc = document) => panels.get(doc) ?? null;
