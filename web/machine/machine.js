// The machine editor: a machine file for the user's own machine, started
// from the nearest template, improved by the timing probes (P2, P3, P9) and
// the P1 probe's printout, downloaded as <id>.toml. The page composes the
// text from its form; the engine's own reader judges every version, and the
// download stays disabled until it accepts the text and every field holds a
// number. The page runs its own engine in every shell and sends nothing.

import { clauses, t, wideBlank } from '../lib/i18n.js';
import { setRich } from '../lib/rich.js';
import { asSentence } from '../lib/format.js';
import { readKept, writeKept } from '../lib/kept.js';
import { loadEngine } from '../engine/tarn.js';
import { getByPath, patchToml, readToml, RawToken, setByPath, writeEditedToml } from '../lib/toml-lite.js';
import { MACHINE_FIELDS } from './machine-fields.js';
import { pivotDiagram, renderConfigShape } from './config-shape.js';

const NON_CUTTING = ['tool_change', 'spindle_accel_rpm_per_s', 'spindle_orient', 'program_overhead'];
const CANNED = ['peck_clearance', 'high_speed_retract', 'tap_return_feed_factor'];

// Reading fields of the timing probes: key as the engine takes it, label, hint.
export const READINGS = Object.freeze([
  ['p2a', 'O2001 的平均秒數', '只有 M30 那一支，跑 5 次取平均'],
  ['p2b', 'O2002 的秒數', '換刀 20 次那一支'],
  ['p3a', 'O3010 的秒數', '2000 段那一支'],
  ['p3b', 'O3011 的秒數', '10000 段那一支'],
  ['p3_repeats', 'O3010／O3011 的 L 值', '程式裡 M98 那一行；出廠是 1'],
  ['p9a', 'O9001 的秒數', '主軸轉速不變那一支'],
  ['p9b', 'O9002 的秒數', '轉速 3000／6000 交替那一支'],
  ['p9_repeats', 'O9001／O9002 的 L 值', '程式裡 M98 那一行；出廠是 50'],
]);
const PAIRS = [['p2a', 'p2b'], ['p3a', 'p3b'], ['p9a', 'p9b']];

// The editor's work, kept for the tab: the same page in another language
// (its language switch) or shown again starts from it, not from the default
// template.
export const EDITOR_KEY = 'tarn.machine-editor';
const SECTIONS = ['cal', 'probe', 'pivot'];
const texts = (v) => (Array.isArray(v) ? v.filter((x) => typeof x === 'string') : []);
// A template's text as the language leaves it: its name is the one line
// that differs between the copies of the page. The model kept on one
// template text is put back only on the same text (not on one a newer
// version of the engine gives).
const templateSignature = (text) => String(text ?? '').replace(/^name\s*=.*$/m, '');

// What of a kept record can be put back: each part checked on its own, so a
// damaged part is dropped and the rest still comes back.
export function keptEditor(kept) {
  if (!kept || typeof kept.template !== 'string' || kept.template === '') return null;
  const readings = {};
  for (const [key] of READINGS) {
    if (typeof kept.readings?.[key] === 'string') readings[key] = kept.readings[key];
  }
  const pairs = (v) => (Array.isArray(v) ? v.filter((e) => Array.isArray(e) && e.length === 2
    && typeof e[0] === 'string' && typeof e[1] === 'string') : []);
  return {
    template: kept.template,
    signature: typeof kept.signature === 'string' ? kept.signature : null,
    model: typeof kept.model === 'string' ? kept.model : null,
    base: typeof kept.base === 'string' ? kept.base : null,
    changed: texts(kept.changed),
    probed: pairs(kept.probed),
    unusable: pairs(kept.unusable),
    open: texts(kept.open).filter((k) => SECTIONS.includes(k)),
    readings,
    pasted: typeof kept.pasted === 'string' ? kept.pasted : '',
  };
}

// A P1 print is about 2 KB; anything far beyond is some other file, and
// handing it on would only freeze the page.
export const PROBE_PASTE_LIMIT = 64 * 1024;

// Rows of the calibration reply: display name, factor, unit.
const RESULT_ROWS = {
  program_overhead: ['程式起訖', 1, '秒'],
  tool_change: ['換刀', 1, '秒'],
  block_processing_time: ['段處理', 1000, 'ms'],
  spindle_accel_rpm_per_s: ['主軸升速', 1, 'rpm/s'],
};
const UNIT_TEXT = { 秒: () => t('秒'), ms: () => 'ms', 'rpm/s': () => 'rpm/s' };

// A decimal as the fields take it: no thousands separator, no decimal comma,
// no unit. Number() alone would take '', '0x10' or 'Infinity'.
const DECIMAL = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$/;
export function readNumber(text) {
  const s = String(text ?? '').trim();
  if (!DECIMAL.test(s)) return null;
  const v = Number(s);
  return Number.isFinite(v) ? v : null;
}

// Field identifiers: the path with everything but ASCII letters, digits, '_'
// and '-' turned into '-'.
export const fieldId = (path) => 'f-' + String(path).replace(/[^A-Za-z0-9_-]/g, '-');
export const errorId = (path) => 'e-' + String(path).replace(/[^A-Za-z0-9_-]/g, '-');

const records = (v) => (Array.isArray(v) ? v.filter((r) => r instanceof Map) : []);
const shown = (v) => (v === undefined || v === null ? '' : v instanceof RawToken ? v.text : String(v));

// The parts of the calibration result line, and whether it is a warning.
export function calibrationLine(rows) {
  const parts = [];
  let warning = null;
  for (const row of rows) {
    if (row.note === 'instant') {
      parts.push(t('這台機台不等主軸到速 —— 升速視為瞬時'));
    } else {
      const known = RESULT_ROWS[row.key];
      const [name, factor, unit] = known ? [t(known[0]), known[1], UNIT_TEXT[known[2]]()] : [row.key, 1, ''];
      const value = (row.value * factor).toFixed(factor === 1000 ? 3 : 2);
      // A value of zero has no relative spread: a reading of 0 on a
      // whole-second screen means under half a second, said in seconds.
      const err = Number.isFinite(row.error)
        ? `±${(row.error * 100).toFixed(1)}%`
        : known && known[2] === '秒' ? `±0.5 ${unit}` : '±—';
      parts.push(`${name} ${value}${unit ? ' ' + unit : ''} ${err}`);
    }
    if (warning === null && row.suggested > 0) {
      const progs = row.key === 'spindle_accel_rpm_per_s' ? t('O9001／O9002') : t('O3010／O3011');
      warning = t('兩趟的差值太小。把 {progs} 的 M98 那一行改成 L{n}，兩支都跑一次再填。', { progs, n: row.suggested });
    }
  }
  if (warning !== null) parts.push(warning);
  return { text: clauses(parts, '\u3000'), warning: warning !== null };
}

// How the control reads a coordinate without a decimal point, from the
// report's BARE row; null when the print says nothing about it.
export function bareX1Text(bare) {
  if (!bare) return null;
  if (bare.source === '3401') {
    return bare.value === 0
      ? t('不帶小數點的 X1 讀成 0.001 mm（最小設定單位型，參數 3401#0 = 0）')
      : t('不帶小數點的 X1 讀成 1 mm（計算器型，參數 3401#0 = 1）');
  }
  if (Number.isFinite(bare.value)) {
    return t('不帶小數點的 X1 實際走了 {d}（1 是計算器型，0.001 是最小設定單位型）', { d: String(bare.value) });
  }
  return null;
}

// The engine's refusal of a machine text, as the status line says it.
export const invalidMachineText = (error) => asSentence(t('設定不合法：') + error);

// The readings of the kept texts: [pairs] or { error }.
export function collectReadings(texts) {
  const out = [];
  for (const [key, label] of READINGS) {
    const raw = String(texts[key] ?? '').trim();
    if (raw === '') continue;
    const v = readNumber(raw);
    if (v === null) return { error: asSentence(t('{label} 不是一個數字', { label: t(label) })) };
    out.push([key, v]);
  }
  const have = new Set(out.map(([k]) => k));
  if (!PAIRS.some(([a, b]) => have.has(a) && have.has(b)))
    return { error: t('每一組都要兩趟：P2 要 O2001 與 O2002，P3 要 O3010 與 O3011，P9 要 O9001 與 O9002。') };
  return { readings: out };
}

// A copy of a record tree whose records can change apart from the original.
function cloneTree(tree) {
  const out = new Map();
  for (const [k, v] of tree) {
    if (v instanceof Map) out.set(k, new Map(v));
    else if (Array.isArray(v)) out.set(k, v.map((r) => (r instanceof Map ? new Map(r) : r)));
    else out.set(k, v);
  }
  return out;
}

function element(doc, tag, props = {}, ...children) {
  const e = doc.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === 'text') e.textContent = v;
    else if (k === 'class') e.className = v;
    else e.setAttribute(k, v);
  }
  for (const c of children) if (c !== null && c !== undefined) e.append(c);
  return e;
}

const probeUrl = (name) => new URL(`./probes/${name}`, import.meta.url).href;

function setStatus(node, text, cls) {
  if (!node) return;
  node.className = cls;
  node.textContent = text;
}

// The editor of a page: `doc` holds its controls (the template list, the form,
// the preview, the download), `engine` reads, calibrates and probes. The form
// is rebuilt whenever the model changes under it; its controls are heard
// through the form itself, each control's part being booked in `roles`.
export class MachineEditor {
  constructor(doc, engine) {
    this.doc = doc;
    this.engine = engine;
    this.el = (tag, props, ...children) => element(doc, tag, props, ...children);

    // The model in the form, the template as read, and the text the form's
    // values are patched into (the template or the last calibration reply).
    this.model = null;
    this.baseline = null;
    this.base = '';
    this.changed = new Set(); // paths typed by hand
    this.probed = new Map(); // paths read from the probe: path → parameter
    this.invalid = new Set(); // paths whose field holds no number
    this.refusedField = null;
    this.openSections = new Set();
    this.calInputs = {};
    this.pasted = '';
    this.valid = false;
    this.text = '';
    this.templateId = null;
    this.templateText = '';
    this.keptText = null;
    // The sections' status lines outlive every rebuild of the form, so that
    // a result written after a rebuild lands in a live region a screen
    // reader already follows.
    this.statusLines = new Map();
    // What each control of the form stands for: { kind, ... }.
    this.roles = new WeakMap();

    this.select = this.$('template');
    this.form = this.$('form');
    this.downloadButton = this.$('download');

    // The question a template change asks when work was entered (placed
    // under the template list by `start`), and the template it asks about.
    const el = this.el;
    const text = el('p', { id: 'templateask-text', role: 'status' });
    const yes = el('button', { type: 'button', id: 'templateask-yes', text: t('換範本') });
    const no = el('button', { type: 'button', id: 'templateask-no', class: 'secondary', text: t('保留') });
    const buttons = el('p', { class: 'template-ask-buttons', hidden: '' }, yes, ' ', no);
    const box = el('div', { id: 'templateask', class: 'template-ask' }, text, buttons);
    this.ask = { box, text, buttons, yes, no };
    this.wanted = null;

    this.handlers = {
      templateChange: () => this.offerTemplate(this.select.value),
      download: () => this.download(),
      formInput: (e) => this.onFormInput(e),
      formClick: (e) => this.onFormClick(e),
      sectionToggle: (e) => this.onSectionToggle(e),
      askYes: () => {
        const id = this.wanted;
        this.closeQuestion();
        if (id !== null && this.loadTemplate(id)) this.select.value = id;
        this.select.focus();
      },
      askNo: () => {
        this.closeQuestion();
        this.select.focus();
      },
    };
    this.wired = [];
  }

  $(id) {
    return this.doc.getElementById(id);
  }

  statusLine(id) {
    if (!this.statusLines.has(id)) this.statusLines.set(id, this.el('p', { id, role: 'status' }));
    return this.statusLines.get(id);
  }

  // The file as it downloads: the editor's header over the base (the
  // template or the last calibration reply) with the form's values patched
  // in, so the base's comments go along.
  write() {
    return writeEditedToml(this.base, this.model, this.changed, this.probed);
  }

  // The same values without the header, as the engine's calls take them.
  engineText(model = this.model) {
    return patchToml(this.base, model);
  }

  // The engine's verdict on a text: null when it reads it.
  verdict(text) {
    try {
      return this.engine.checkMachine(text) || null;
    } catch (e) {
      return String(e?.message ?? e);
    }
  }

  refresh() {
    this.judge();
    this.keep();
  }

  judge() {
    const text = this.write();
    this.text = text;
    this.$('preview').textContent = text;
    this.updateQuestion();
    const download = this.$('download');
    const status = this.$('status');
    const error = this.verdict(text);
    this.markRefusedField(error);
    this.valid = false;
    if (error) {
      setStatus(status, invalidMachineText(error), 'err');
      download.disabled = true;
      return;
    }
    if (this.invalid.size > 0) {
      setStatus(status, t('有 {n} 格還沒填好，下面的內容不含那幾格的新值。', { n: this.invalid.size }), 'err');
      download.disabled = true;
      return;
    }
    const parts = [];
    const measured = records(this.model.get('measured')).length;
    if (measured > 0) parts.push(t('校正量到 {n} 個欄位', { n: measured }));
    if (this.probed.size > 0) parts.push(t('探測讀入 {n} 個欄位', { n: this.probed.size }));
    if (this.changed.size > 0) parts.push(t('手動修改 {n} 個欄位', { n: this.changed.size }));
    setStatus(status, parts.length ? t('合法。') + clauses(parts, '，') + t('。') : t('合法。目前與所選範本相同。'), 'ok');
    this.valid = true;
    download.disabled = false;
  }

  // The engine names the key of a value it refuses ("non_cutting.tool_change：
  // 第 5 行：…"): that field is marked, with the message under it, until the
  // engine reads the file again.
  markRefusedField(error) {
    const old = this.refusedField;
    this.refusedField = null;
    if (old && !this.invalid.has(old.path)) {
      old.input.classList.remove('bad');
      old.input.removeAttribute('aria-invalid');
      if (old.err) old.err.textContent = '';
    }
    const named = error ? /^([A-Za-z_]+(?:\[\d+\])?(?:\.[A-Za-z_]+)?)(?:：|: )([\s\S]*)$/.exec(error) : null;
    if (!named) return;
    const path = named[1].replace(/\[(\d+)\]/g, '.$1');
    const input = this.$(fieldId(path));
    if (!input || this.invalid.has(path)) return;
    const err = this.$(errorId(path));
    input.classList.add('bad');
    input.setAttribute('aria-invalid', 'true');
    if (err) err.textContent = named[2];
    this.refusedField = { path, input, err };
  }

  // --- sections -------------------------------------------------------------

  section(key, summary) {
    const d = this.el('details', { class: 'more', id: `sec-${key}` });
    d.open = this.openSections.has(key);
    d.append(this.el('summary', { text: summary }));
    this.roles.set(d, { kind: 'section', key });
    return d;
  }

  rich(zh, vars, cls = 'muted small') {
    const p = this.el('p', { class: cls });
    setRich(p, zh, vars);
    return p;
  }

  link(name, text) {
    return this.el('a', { href: probeUrl(name), download: name, text });
  }

  calSection() {
    const { el } = this;
    const d = this.section('cal', t('時間預估模型校正（基礎）—— 三組，各約 5 分鐘'));
    d.append(this.rich('在機台上跑測試程式，把控制器顯示的<strong>循環時間</strong>抄回來。每組跑兩趟，<strong>只做一組也可以</strong>。<br>不需要懂參數，也不用碼錶。<br>量的是<strong>換刀時間、程式起訖、段處理時間、主軸升速</strong> —— 對工時影響最大、參數畫面上又查不到的四項。'));
    d.append(el('p', {},
      this.link('P2-noncut.nc', t('下載 P2（換刀與程式起訖）')), wideBlank(),
      this.link('P3-blocktime.nc', t('下載 P3（段處理時間）')), wideBlank(),
      this.link('P9-spindle.nc', t('下載 P9（主軸升速）'))));
    d.append(this.rich('P2 與 P3 是空跑，不轉主軸、不需工件。<strong>P9 會轉主軸</strong>（最高 6000 rpm）但不移動任何軸，跑之前主軸上不能裝刀。'));
    const grid = el('div', { class: 'grid2' });
    for (const [key, label, hint] of READINGS) {
      const id = `cal-${key}`;
      const input = el('input', { id, type: 'text', inputmode: 'decimal', placeholder: '—', autocomplete: 'off' });
      input.value = this.calInputs[key] ?? '';
      this.roles.set(input, { kind: 'reading', key });
      grid.append(el('div', { class: 'field' },
        el('label', { for: id }, t(label), wideBlank(), el('span', { class: 'muted small', text: t(hint) })), input));
    }
    d.append(grid);
    const apply = el('button', { type: 'button', id: 'cal-apply', class: 'linkbtn', text: t('套用讀數') });
    this.roles.set(apply, { kind: 'apply-readings' });
    d.append(el('p', {}, apply), this.statusLine('cal-status'));
    return d;
  }

  probeSection() {
    const { el } = this;
    const d = this.section('probe', t('這台控制器怎麼讀程式（一支程式，約 2 分鐘）'));
    d.id = 'probe-box';
    d.append(this.rich('沒有小數點的座標，不同控制器會差 <strong>1000 倍</strong>：<code>X1</code> 可能是 1 mm，也可能是 0.001 mm。這支程式會問出這台機台的答案，順便讀回幾個控制器參數。'));
    d.append(this.rich('如果座標都有小數點、程式開頭也寫了 G21 G90 G17 G54，通常不必跑這一支。'));
    const axes = records(this.model.get('axes')).length;
    if (axes > 0) d.append(this.rich('你選的構型有 <strong>{n} 個軸</strong> —— 程式開頭那一行請填 <code>#500 = {n}.</code>', { n: axes }, 'small'));
    d.append(el('p', {}, this.link('P1-semantic.nc', t('下載 P1（小數點型式與控制器參數）'))));
    d.append(this.rich('跑之前改檔案開頭三個數字：<code>#500</code> 是軸數（三軸填 3），<code>#501</code> 是單位（公制 1、英制 0），<code>#502</code> 是控制器能不能用 <code>PRM[]</code> 讀參數（能填 1，不能填 0；不確定就填 0）。程式號 <code>O1000</code> 跟機台上的程式重複時可以改。'));
    d.append(this.rich('不轉主軸、不換刀，也不需要刀具與工件。<code>#502 = 1</code> 時軸<strong>完全不會移動</strong>；填 0 時只會把 X 軸來回走 1 mm（英制模式下也不動）。'));
    d.append(this.rich('跑完控制器會輸出一個文字檔（<code>PRNT0000.DAT</code> 或 <code>MCR_PRNT.TXT</code>，看參數 6019#3）。把它整份貼進下面這一格。'));
    const area = el('textarea', { id: 'probe-input', rows: '6', spellcheck: 'false', placeholder: 'TARN_P1_V1\nAXES 3\n...' });
    area.value = this.pasted;
    this.roles.set(area, { kind: 'pasted' });
    d.append(el('div', { class: 'field' }, el('label', { for: 'probe-input', text: t('探測程式輸出的內容') }), area));
    const apply = el('button', { type: 'button', id: 'probe-apply', text: t('套用讀數') });
    const clear = el('button', { type: 'button', id: 'probe-clear', class: 'linkbtn', text: t('清空') });
    this.roles.set(apply, { kind: 'apply-probe' });
    this.roles.set(clear, { kind: 'clear-probe', area });
    d.append(el('p', {}, apply, ' ', clear), this.statusLine('probe-status'));
    return d;
  }

  // --- fields -----------------------------------------------------------------

  markField(input, err, path, message) {
    if (message) {
      this.invalid.add(path);
      input.classList.add('bad');
      input.setAttribute('aria-invalid', 'true');
      if (err) err.textContent = message;
    } else {
      this.invalid.delete(path);
      input.classList.remove('bad');
      input.removeAttribute('aria-invalid');
      if (err) err.textContent = '';
    }
  }

  numberField(section, key) {
    const { el } = this;
    const path = `${section}.${key}`;
    const info = MACHINE_FIELDS[key] ?? { label: key, unit: '', param: '' };
    const id = fieldId(path);
    const hint = info.param
      ? t(' （') + t(info.unit) + t(' · 參數 ') + t(info.param) + t('）')
      : t(' （') + t(info.unit) + t('）');
    const input = el('input', { id, type: 'text', inputmode: 'decimal', autocomplete: 'off', 'aria-describedby': errorId(path) });
    input.value = shown(getByPath(this.model, path));
    const err = el('p', { id: errorId(path), class: 'err small' });
    this.roles.set(input, { kind: 'number', path, err });
    return el('div', { class: 'field' },
      el('label', { for: id }, t(info.label), el('span', { class: 'muted small', text: hint })), input, err);
  }

  // A number field typed into: blank and non-numbers block the download; a
  // value equal to the template's is no hand edit.
  numberInput(input, { path, err }) {
    const raw = input.value.trim();
    if (raw === '') this.markField(input, err, path, t('這一格不能留空'));
    else {
      const v = readNumber(raw);
      if (v === null) this.markField(input, err, path, t('要填數字，不能有逗號或單位'));
      else {
        this.markField(input, err, path, null);
        setByPath(this.model, path, v);
        this.probed.delete(path);
        const base = getByPath(this.baseline, path);
        if (typeof base === 'number' && base === v) this.changed.delete(path);
        else this.changed.add(path);
      }
    }
    this.refresh();
  }

  pivotGroup(joints) {
    const { el } = this;
    const d = this.section('pivot', t('旋轉軸心（先試上面的 P1，讀不到才手填）'));
    d.append(pivotDiagram(this.doc));
    d.append(this.rich('軸心是<strong>旋轉軸線上的任何一點</strong>，用<strong>機械座標</strong>填（從機械原點到那一點）。取軸上好量的位置就好，不必找正中心。'));
    d.append(this.rich('兩個旋轉軸都填<strong>絕對</strong>位置。兩軸相交時兩組填一樣的值。'));
    d.append(this.rich('<strong>它不影響刀尖軌跡，對工時的影響也很小</strong>（實測 0~2.9%）。它影響的是行程檢查：填錯的話，「超行程」的判斷會不準。'));
    for (const [index, joint] of joints) {
      const axis = shown(joint.get('axis')) || '?';
      const side = joint.get('chain') === 'work' ? t('工作台側 · 參數 19700~19705') : t('刀具側 · 參數 19709~19711');
      const row = el('div', { class: 'pivot-row' });
      const labelId = `pivot-label-${index}`;
      row.append(el('p', { id: labelId }, t('{axis} 軸的軸心（機械座標 mm）', { axis }),
        el('span', { class: 'muted small', text: t(' （') + side + t('）') })));
      const trio = el('div', { class: 'pivot-trio' });
      for (const c of ['x', 'y', 'z']) {
        const path = `joint.${index}.pivot_${c}`;
        const input = el('input', {
          id: fieldId(path), type: 'text', inputmode: 'decimal', autocomplete: 'off',
          placeholder: c.toUpperCase(), 'aria-label': `${axis} pivot_${c}`, 'aria-describedby': labelId,
        });
        input.value = shown(joint.get(`pivot_${c}`));
        this.roles.set(input, { kind: 'pivot', path });
        trio.append(input);
      }
      row.append(trio);
      d.append(row);
    }
    return d;
  }

  // A pivot typed into: blank keeps the value in force, a non-number blocks.
  pivotInput(input, { path }) {
    const raw = input.value.trim();
    if (raw === '') this.markField(input, null, path, null);
    else {
      const v = readNumber(raw);
      if (v === null) this.markField(input, null, path, 'bad');
      else {
        this.markField(input, null, path, null);
        if (setByPath(this.model, path, v)) {
          this.changed.add(path);
          this.probed.delete(path);
        }
      }
    }
    this.refresh();
  }

  buildForm() {
    const { el, model } = this;
    const form = this.$('form');
    this.invalid.clear();
    form.replaceChildren();
    const name = el('input', { id: 'f-name', type: 'text', autocomplete: 'off' });
    name.value = shown(model.get('name'));
    this.roles.set(name, { kind: 'name' });
    form.append(el('div', { class: 'field' }, el('label', { for: 'f-name', text: t('機台名稱（顯示於報告）') }), name));
    form.append(this.calSection(), this.probeSection());
    if (model.get('non_cutting') instanceof Map) {
      const g = el('fieldset', { class: 'group' }, el('legend', { text: t('非切削時間（可以拿碼錶量）') }));
      g.append(el('p', { class: 'muted small', text: t('這一組在控制器的參數畫面上查不到，只能量。上面那一段的測試程式量的就是前兩格。') }));
      const grid = el('div', { class: 'grid2' });
      for (const key of NON_CUTTING) grid.append(this.numberField('non_cutting', key));
      g.append(grid);
      form.append(g);
    }
    if (model.get('canned') instanceof Map) {
      const g = el('fieldset', { class: 'group' }, el('legend', { text: t('固定循環') }));
      const grid = el('div', { class: 'grid2' });
      for (const key of CANNED) grid.append(this.numberField('canned', key));
      g.append(grid);
      form.append(g);
    }
    const joints = records(model.get('joint')).length === 0 ? [] :
      model.get('joint').map((j, i) => [i, j]).filter(([, j]) => j instanceof Map && j.get('kind') === 'rotary');
    if (joints.length > 0) form.append(this.pivotGroup(joints));
  }

  // --- the form's controls ----------------------------------------------------

  onFormInput(e) {
    const input = e.target;
    const role = this.roles.get(input);
    switch (role?.kind) {
      case 'name':
        this.model.set('name', input.value);
        this.changed.add('name');
        this.refresh();
        break;
      case 'reading':
        this.calInputs[role.key] = input.value;
        this.keep();
        break;
      case 'pasted':
        this.pasted = input.value;
        this.keep();
        break;
      case 'number':
        this.numberInput(input, role);
        break;
      case 'pivot':
        this.pivotInput(input, role);
        break;
      default:
        break;
    }
  }

  onFormClick(e) {
    const button = e.target instanceof Element ? e.target.closest('button') : null;
    const role = button ? this.roles.get(button) : undefined;
    switch (role?.kind) {
      case 'apply-readings':
        this.applyReadings();
        break;
      case 'apply-probe':
        this.applyProbeText();
        break;
      case 'clear-probe':
        this.pasted = '';
        role.area.value = '';
        setStatus(this.$('probe-status'), '', '');
        this.keep();
        break;
      default:
        break;
    }
  }

  // A section opened or closed stays so over every rebuild.
  onSectionToggle(e) {
    const d = e.target;
    const role = this.roles.get(d);
    if (role?.kind !== 'section') return;
    if (d.open) this.openSections.add(role.key);
    else this.openSections.delete(role.key);
    this.keep();
  }

  // --- the work kept for the tab ------------------------------------------------

  // The work as names and values: the template, the model's values (and the
  // calibration reply they were patched into, when there was one), which
  // fields were typed or probed, the entries of fields that hold no number,
  // the readings, the pasted print and the open sections.
  record() {
    const unusable = [...this.invalid].map((path) => [path, this.$(fieldId(path))?.value ?? ''])
      .filter(([, text]) => text !== '');
    return {
      template: this.templateId,
      signature: templateSignature(this.templateText),
      model: this.engineText(),
      base: this.base === this.templateText ? null : this.base,
      changed: [...this.changed],
      probed: [...this.probed],
      unusable,
      open: [...this.openSections],
      readings: { ...this.calInputs },
      pasted: this.pasted,
    };
  }

  keep() {
    if (this.templateId === null || this.model === null) return;
    const text = JSON.stringify(this.record());
    if (text === this.keptText) return;
    this.keptText = text;
    writeKept(EDITOR_KEY, text);
  }

  // Puts back the work of a kept record on the template it names (already
  // loaded): the model's values over it, with the template's own name in
  // this page's language unless the name was typed; readings, the pasted
  // print and the open sections in any case.
  restore(kept) {
    this.openSections = new Set(kept.open);
    this.calInputs = { ...kept.readings };
    this.pasted = kept.pasted;
    if (kept.model !== null && kept.signature === templateSignature(this.templateText)) {
      let tree = null;
      try {
        tree = readToml(kept.model);
      } catch {
        tree = null;
      }
      if (tree instanceof Map) {
        this.changed = new Set(kept.changed);
        this.probed = new Map(kept.probed);
        if (kept.base !== null) this.base = kept.base;
        if (!this.changed.has('name') && this.baseline.has('name')) tree.set('name', this.baseline.get('name'));
        this.model = tree;
        renderConfigShape(this.$('templateshape'), this.model);
      }
    }
    this.buildForm();
    // Entries that were no number are typed back, so their fields say so again.
    for (const [path, text] of kept.unusable) {
      const input = this.$(fieldId(path));
      const role = input ? this.roles.get(input) : undefined;
      if (!role) continue;
      input.value = text;
      if (role.kind === 'number') this.numberInput(input, role);
      else if (role.kind === 'pivot') this.pivotInput(input, role);
    }
    this.refresh();
  }

  // --- actions ----------------------------------------------------------------

  loadTemplate(id) {
    let text;
    try {
      text = this.engine.templateToml(id);
    } catch (e) {
      text = null;
    }
    if (!text) {
      setStatus(this.$('status'), t('找不到範本 ') + id, 'err');
      return false;
    }
    this.model = readToml(text);
    this.baseline = readToml(text);
    this.base = text;
    this.templateText = text;
    this.changed = new Set();
    this.probed = new Map();
    this.templateId = id;
    for (const line of this.statusLines.values()) setStatus(line, '', '');
    renderConfigShape(this.$('templateshape'), this.model);
    this.buildForm();
    this.refresh();
    return true;
  }

  // Rebuilds the form after applying readings; the button that was pressed
  // is replaced by its new copy, and the focus goes there instead of falling
  // to the page body.
  rebuildKeepingFocus(buttonId) {
    const had = this.doc.activeElement?.id === buttonId;
    this.buildForm();
    this.refresh();
    if (had) this.$(buttonId)?.focus();
  }

  applyReadings() {
    const got = collectReadings(this.calInputs);
    const line = () => this.$('cal-status');
    if (got.error) return setStatus(line(), got.error, 'err');
    let reply;
    try {
      reply = this.engine.calibrate(got.readings, this.engineText());
    } catch (e) {
      return setStatus(line(), asSentence(String(e?.message ?? e)), 'err');
    }
    if (!reply.ok) return setStatus(line(), asSentence(reply.error), 'err');
    // A reply the engine would not read back changes nothing: adopting it
    // would lock the form with no field to mend.
    const refused = this.verdict(reply.toml);
    if (refused) return setStatus(line(), invalidMachineText(refused), 'err');
    this.base = reply.toml;
    const fresh = readToml(reply.toml);
    for (const [k, v] of fresh) this.model.set(k, v);
    for (const row of reply.rows) {
      this.changed.delete(row.key);
      this.changed.delete(`non_cutting.${row.key}`);
    }
    this.rebuildKeepingFocus('cal-apply');
    const result = calibrationLine(reply.rows);
    setStatus(line(), result.text, result.warning ? 'warn' : 'ok');
  }

  applyProbeText() {
    const line = () => this.$('probe-status');
    const text = this.pasted.trim();
    if (text === '') return setStatus(line(), t('請先貼上探測程式的輸出。'), 'err');
    if (text.length > PROBE_PASTE_LIMIT) {
      return setStatus(line(), t('貼上的內容有 {kb} KB，探測程式的輸出只有 2 KB 左右 —— 請確認貼的是 PRNT0000.DAT 或 MCR_PRNT.TXT 的內容。', {
        kb: Math.ceil(text.length / 1024),
      }), 'err');
    }
    let report;
    try {
      report = this.engine.applyProbe(text, this.engineText());
    } catch (e) {
      return setStatus(line(), asSentence(String(e?.message || t('探測輸出無法判讀'))), 'err');
    }
    const { stored, missed, refused } = this.adoptProbeRows(report);
    this.rebuildKeepingFocus('probe-apply');
    const parts = [t('讀入 {n} 個欄位（受控軸 {axes} 軸）', { n: stored, axes: report.axes })];
    const bare = bareX1Text(report.bare);
    if (bare) parts.push(bare);
    if (!report.prm) parts.push(t('此控制器不支援 PRM[] 讀取，只能取得行為推斷，讀不到參數值'));
    if (report.skipped.length) parts.push(t('有 {n} 列判讀不出來（可能是探測程式版本較新）', { n: report.skipped.length }));
    if (missed.length) parts.push(t('這份設定沒有 {fields} 這幾格，那些值沒有填進去', { fields: missed.join(t('、')) }));
    if (refused.length) {
      parts.push(t('{fields} 的讀值不合法，沒有填進去（{why}）', {
        fields: refused.map((r) => t('{path}（參數 {param}）', { path: r.path, param: r.param })).join(t('、')),
        why: refused[0].why,
      }));
    }
    setStatus(line(), clauses(parts, '；') + t('。'), stored === 0 ? 'err' : refused.length ? 'warn' : 'ok');
  }

  // Stores the report's rows that the engine accepts, one by one on a copy
  // of the model, so that a reading the engine refuses (a parameter the
  // control prints as 0) is named instead of locking the form.
  adoptProbeRows(report) {
    const trial = cloneTree(this.model);
    if (report.level) trial.set('calibration', report.level);
    const before = this.verdict(this.engineText(trial));
    // A problem the rows bring in; one the model had already is theirs to keep.
    const refusal = (tree) => {
      const why = this.verdict(this.engineText(tree));
      return why === before ? null : why;
    };
    const all = cloneTree(trial);
    const placed = [];
    const missed = [];
    for (const row of report.sets) {
      if (Number.isFinite(row.after) && setByPath(all, row.path, row.after)) placed.push(row);
      else missed.push(row.path);
    }
    // The usual print is taken whole after one check; otherwise row by row,
    // each on top of those already taken.
    let taken = placed;
    const refused = [];
    if (refusal(all) !== null) {
      taken = [];
      for (const row of placed) {
        const old = getByPath(trial, row.path);
        setByPath(trial, row.path, row.after);
        const why = refusal(trial);
        if (why === null) {
          taken.push(row);
        } else {
          setByPath(trial, row.path, old);
          refused.push({ path: row.path, param: Number.isFinite(row.param) ? String(row.param) : '?', why });
        }
      }
    }
    for (const row of taken) {
      setByPath(this.model, row.path, row.after);
      this.probed.set(row.path, Number.isFinite(row.param) ? String(row.param) : '');
      this.changed.delete(row.path);
    }
    if (report.level && taken.length > 0) this.model.set('calibration', report.level);
    return { stored: taken.length, missed, refused };
  }

  download() {
    if (!this.valid) return;
    const id = shown(this.model.get('id')) || 'machine';
    const blob = new Blob([this.text], { type: 'text/plain;charset=utf-8' });
    const a = this.el('a', { href: URL.createObjectURL(blob), download: `${id}.toml` });
    this.doc.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 0);
  }

  // --- the template question ----------------------------------------------------

  // What a template change would throw away: measured, probed and
  // hand-typed fields.
  entered() {
    return {
      m: records(this.model?.get('measured')).length,
      p: this.probed.size,
      c: this.changed.size,
    };
  }

  closeQuestion() {
    const { box, text, buttons } = this.ask;
    this.wanted = null;
    text.textContent = '';
    buttons.hidden = true;
    box.classList.remove('open');
  }

  wordQuestion() {
    const { m, p, c } = this.entered();
    const wanted = this.wanted;
    const name = [...this.select.options].find((o) => o.value === wanted)?.textContent ?? wanted;
    this.ask.text.textContent = t('換成「{name}」會丟掉量到的 {m} 個、探測讀入的 {p} 個、手動修改的 {c} 個欄位。', { name, m, p, c });
  }

  // A change of the template list: at once when nothing was entered, else a
  // question under the list; until it is answered with 換範本 the list shows
  // the template in force and nothing changes.
  offerTemplate(id) {
    const select = this.select;
    if (id === this.templateId) return this.closeQuestion();
    const { m, p, c } = this.entered();
    if (m + p + c === 0) {
      this.closeQuestion();
      if (!this.loadTemplate(id) && this.templateId !== null) select.value = this.templateId;
      return;
    }
    if (this.templateId !== null) select.value = this.templateId;
    this.wanted = id;
    this.wordQuestion();
    this.ask.buttons.hidden = false;
    this.ask.box.classList.add('open');
  }

  // Work entered while the question stands: its counts follow.
  updateQuestion() {
    if (this.wanted === null) return;
    const { m, p, c } = this.entered();
    if (m + p + c === 0) this.closeQuestion();
    else this.wordQuestion();
  }

  // --- start and wiring -----------------------------------------------------------

  // Fills the template list, places the question under it, wires the page
  // and loads the default template.
  start() {
    const { el, select } = this;
    const list = this.engine.templates();
    select.replaceChildren();
    for (const tpl of list) {
      const o = el('option', { value: tpl.id, title: tpl.suits, text: tpl.name });
      if (tpl.isDefault) o.selected = true;
      select.append(o);
    }
    // The templates here come in the general class; the page says so, as it
    // has no class control of its own.
    let general = null;
    try {
      general = this.engine.classes().find((c) => c.isDefault) ?? null;
    } catch {
      general = null;
    }
    if (general && !this.$('templateclass')) {
      const note = el('p', { id: 'templateclass', class: 'muted small' },
        t('範本的數值屬於「{name}」級別（{note}），不是你這一台的實際值。', { name: general.name, note: general.suits }));
      select.closest('.field')?.after(note);
    }
    this.$('templateask')?.remove();
    select.closest('.field')?.after(this.ask.box);
    this.connect();
    // The work kept for this tab comes back on its template; otherwise the
    // default template.
    const kept = keptEditor(readKept(EDITOR_KEY));
    const resumed = kept !== null && list.some((x) => x.id === kept.template);
    const chosen = resumed ? list.find((x) => x.id === kept.template) : list.find((x) => x.isDefault) ?? list[0];
    if (chosen) {
      select.value = chosen.id;
      if (this.loadTemplate(chosen.id) && resumed) this.restore(kept);
    }
  }

  connect() {
    const h = this.handlers;
    this.wired = [
      [this.select, 'change', h.templateChange],
      [this.downloadButton, 'click', h.download],
      // The form hears its controls on the way down, so that events that do
      // not bubble (a section's toggle, an input raised by a script) reach it.
      [this.form, 'input', h.formInput, true],
      [this.form, 'click', h.formClick, true],
      [this.form, 'toggle', h.sectionToggle, true],
      [this.ask.yes, 'click', h.askYes],
      [this.ask.no, 'click', h.askNo],
    ];
    for (const [target, type, fn, capture] of this.wired) target.addEventListener(type, fn, capture);
  }

  disconnect() {
    for (const [target, type, fn, capture] of this.wired) target.removeEventListener(type, fn, capture);
    this.wired = [];
  }

  dispose() {
    this.disconnect();
    this.ask.box.remove();
  }
}

async function main() {
  const doc = document;
  doc.getElementById('download').disabled = true;
  try {
    const engine = await loadEngine('');
    engine.setLanguage(doc.documentElement.getAttribute('lang') || 'zh-Hant');
    new MachineEditor(doc, engine).start();
  } catch (e) {
    const status = doc.getElementById('status');
    status.className = 'err';
    status.textContent = t('無法啟動計算：') + String(e?.message ?? e);
  }
}

if (typeof document !== 'undefined' && document.getElementById('form')) main();
