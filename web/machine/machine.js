// The machine editor: a machine file for the user's own machine, started
// from the nearest template, improved by the timing probes (P2, P3, P9) and
// the P1 probe's printout, downloaded as <id>.toml. The page composes the
// text from its form; the engine's own reader judges every version, and the
// download stays disabled until it accepts the text and every field holds a
// number. The page runs its own engine in every shell and sends nothing.

import { t } from '../lib/i18n.js';
import { setRich } from '../lib/rich.js';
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
      const err = (row.error * 100).toFixed(1);
      parts.push(`${name} ${value}${unit ? ' ' + unit : ''} ±${err}%`);
    }
    if (warning === null && row.suggested > 0) {
      const progs = row.key === 'spindle_accel_rpm_per_s' ? t('O9001／O9002') : t('O3010／O3011');
      warning = t('兩趟的差值太小。把 {progs} 的 M98 那一行改成 L{n}，兩支都跑一次再填。', { progs, n: row.suggested });
    }
  }
  if (warning !== null) parts.push(warning);
  return { text: parts.join(t('\u3000')), warning: warning !== null };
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

// The readings of the kept texts: [pairs] or { error }.
export function collectReadings(texts) {
  const out = [];
  for (const [key, label] of READINGS) {
    const raw = String(texts[key] ?? '').trim();
    if (raw === '') continue;
    const v = readNumber(raw);
    if (v === null) return { error: t('{label} 不是一個數字', { label: t(label) }) };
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

export function createEditor(doc, engine) {
  const $ = (id) => doc.getElementById(id);
  const el = (tag, props = {}, ...children) => {
    const e = doc.createElement(tag);
    for (const [k, v] of Object.entries(props)) {
      if (k === 'text') e.textContent = v;
      else if (k === 'class') e.className = v;
      else e.setAttribute(k, v);
    }
    for (const c of children) if (c !== null && c !== undefined) e.append(c);
    return e;
  };
  const probeUrl = (name) => new URL(`./probes/${name}`, import.meta.url).href;

  const state = {
    model: null, baseline: null, base: '', changed: new Set(), probed: new Map(), invalid: new Set(), refusedField: null,
    openSections: new Set(), calInputs: {}, pasted: '', valid: false, text: '', templateId: null, ask: null,
    // The sections' status lines outlive every rebuild of the form, so that
    // a result written after a rebuild lands in a live region a screen
    // reader already follows.
    statusLines: new Map(),
  };

  function statusLine(id) {
    if (!state.statusLines.has(id)) state.statusLines.set(id, el('p', { id, role: 'status' }));
    return state.statusLines.get(id);
  }

  function setStatus(node, text, cls) {
    if (!node) return;
    node.className = cls;
    node.textContent = text;
  }

  // The file as it downloads: the editor's header over the base (the
  // template or the last calibration reply) with the form's values patched
  // in, so the base's comments go along.
  function write() {
    return writeEditedToml(state.base, state.model, state.changed, state.probed);
  }

  // The same values without the header, as the engine's calls take them.
  function engineText(model = state.model) {
    return patchToml(state.base, model);
  }

  // The engine's verdict on a text: null when it reads it.
  function verdict(text) {
    try {
      return engine.checkMachine(text) || null;
    } catch (e) {
      return String(e?.message ?? e);
    }
  }

  function refresh() {
    const text = write();
    state.text = text;
    $('preview').textContent = text;
    state.ask?.update();
    const download = $('download');
    const status = $('status');
    const error = verdict(text);
    markRefusedField(error);
    state.valid = false;
    if (error) {
      setStatus(status, t('設定不合法：') + error, 'err');
      download.disabled = true;
      return;
    }
    if (state.invalid.size > 0) {
      setStatus(status, t('有 {n} 格還沒填好，下面的內容不含那幾格的新值。', { n: state.invalid.size }), 'err');
      download.disabled = true;
      return;
    }
    const parts = [];
    const measured = records(state.model.get('measured')).length;
    if (measured > 0) parts.push(t('校正量到 {n} 個欄位', { n: measured }));
    if (state.probed.size > 0) parts.push(t('探測讀入 {n} 個欄位', { n: state.probed.size }));
    if (state.changed.size > 0) parts.push(t('手動修改 {n} 個欄位', { n: state.changed.size }));
    setStatus(status, parts.length ? t('合法。') + parts.join(t('，')) + t('。') : t('合法。目前與所選範本相同。'), 'ok');
    state.valid = true;
    download.disabled = false;
  }

  // The engine names the key of a value it refuses ("non_cutting.tool_change：
  // 第 5 行：…"): that field is marked, with the message under it, until the
  // engine reads the file again.
  function markRefusedField(error) {
    const old = state.refusedField;
    state.refusedField = null;
    if (old && !state.invalid.has(old.path)) {
      old.input.classList.remove('bad');
      old.input.removeAttribute('aria-invalid');
      if (old.err) old.err.textContent = '';
    }
    const named = error ? /^([A-Za-z_]+(?:\[\d+\])?(?:\.[A-Za-z_]+)?)(?:：|: )([\s\S]*)$/.exec(error) : null;
    if (!named) return;
    const path = named[1].replace(/\[(\d+)\]/g, '.$1');
    const input = $(fieldId(path));
    if (!input || state.invalid.has(path)) return;
    const err = $(errorId(path));
    input.classList.add('bad');
    input.setAttribute('aria-invalid', 'true');
    if (err) err.textContent = named[2];
    state.refusedField = { path, input, err };
  }

  // --- sections -------------------------------------------------------------

  function section(key, summary) {
    const d = el('details', { class: 'more', id: `sec-${key}` });
    d.open = state.openSections.has(key);
    d.append(el('summary', { text: summary }));
    d.addEventListener('toggle', () => {
      if (d.open) state.openSections.add(key);
      else state.openSections.delete(key);
    });
    return d;
  }

  const rich = (zh, vars, cls = 'muted small') => {
    const p = el('p', { class: cls });
    setRich(p, zh, vars);
    return p;
  };

  const link = (name, text) => el('a', { href: probeUrl(name), download: name, text });

  function calSection() {
    const d = section('cal', t('時間預估模型校正（基礎）—— 三組，各約 5 分鐘'));
    d.append(rich('在機台上跑測試程式，把控制器顯示的<strong>循環時間</strong>抄回來。每組跑兩趟，<strong>只做一組也可以</strong>。<br>不需要懂參數，也不用碼錶。<br>量的是<strong>換刀時間、程式起訖、段處理時間、主軸升速</strong> —— 對工時影響最大、參數畫面上又查不到的四項。'));
    d.append(el('p', {},
      link('P2-noncut.nc', t('下載 P2（換刀與程式起訖）')), '\u3000',
      link('P3-blocktime.nc', t('下載 P3（段處理時間）')), '\u3000',
      link('P9-spindle.nc', t('下載 P9（主軸升速）'))));
    d.append(rich('P2 與 P3 是空跑，不轉主軸、不需工件。<strong>P9 會轉主軸</strong>（最高 6000 rpm）但不移動任何軸，跑之前主軸上不能裝刀。'));
    const grid = el('div', { class: 'grid2' });
    for (const [key, label, hint] of READINGS) {
      const id = `cal-${key}`;
      const input = el('input', { id, type: 'text', inputmode: 'decimal', placeholder: '—', autocomplete: 'off' });
      input.value = state.calInputs[key] ?? '';
      input.addEventListener('input', () => { state.calInputs[key] = input.value; });
      grid.append(el('div', { class: 'field' },
        el('label', { for: id }, t(label), '\u3000', el('span', { class: 'muted small', text: t(hint) })), input));
    }
    d.append(grid);
    const apply = el('button', { type: 'button', id: 'cal-apply', class: 'linkbtn', text: t('套用讀數') });
    apply.addEventListener('click', applyReadings);
    d.append(el('p', {}, apply), statusLine('cal-status'));
    return d;
  }

  function probeSection() {
    const d = section('probe', t('這台控制器怎麼讀程式（一支程式，約 2 分鐘）'));
    d.id = 'probe-box';
    d.append(rich('沒有小數點的座標，不同控制器會差 <strong>1000 倍</strong>：<code>X1</code> 可能是 1 mm，也可能是 0.001 mm。這支程式會問出這台機台的答案，順便讀回幾個控制器參數。'));
    d.append(rich('如果座標都有小數點、程式開頭也寫了 G21 G90 G17 G54，通常不必跑這一支。'));
    const axes = records(state.model.get('axes')).length;
    if (axes > 0) d.append(rich('你選的構型有 <strong>{n} 個軸</strong> —— 程式開頭那一行請填 <code>#500 = {n}.</code>', { n: axes }, 'small'));
    d.append(el('p', {}, link('P1-semantic.nc', t('下載 P1（小數點型式與控制器參數）'))));
    d.append(rich('跑之前改檔案開頭三個數字：<code>#500</code> 是軸數（三軸填 3），<code>#501</code> 是單位（公制 1、英制 0），<code>#502</code> 是控制器能不能用 <code>PRM[]</code> 讀參數（能填 1，不能填 0；不確定就填 0）。程式號 <code>O1000</code> 跟機台上的程式重複時可以改。'));
    d.append(rich('不轉主軸、不換刀，也不需要刀具與工件。<code>#502 = 1</code> 時軸<strong>完全不會移動</strong>；填 0 時只會把 X 軸來回走 1 mm（英制模式下也不動）。'));
    d.append(rich('跑完控制器會輸出一個文字檔（<code>PRNT0000.DAT</code> 或 <code>MCR_PRNT.TXT</code>，看參數 6019#3）。把它整份貼進下面這一格。'));
    const area = el('textarea', { id: 'probe-input', rows: '6', spellcheck: 'false', placeholder: 'TARN_P1_V1\nAXES 3\n...' });
    area.value = state.pasted;
    area.addEventListener('input', () => { state.pasted = area.value; });
    d.append(el('div', { class: 'field' }, el('label', { for: 'probe-input', text: t('探測程式輸出的內容') }), area));
    const apply = el('button', { type: 'button', id: 'probe-apply', text: t('套用讀數') });
    const clear = el('button', { type: 'button', id: 'probe-clear', class: 'linkbtn', text: t('清空') });
    apply.addEventListener('click', applyProbeText);
    clear.addEventListener('click', () => {
      state.pasted = '';
      area.value = '';
      setStatus($('probe-status'), '', '');
    });
    d.append(el('p', {}, apply, ' ', clear), statusLine('probe-status'));
    return d;
  }

  // --- fields -----------------------------------------------------------------

  function markField(input, err, path, message) {
    if (message) {
      state.invalid.add(path);
      input.classList.add('bad');
      input.setAttribute('aria-invalid', 'true');
      if (err) err.textContent = message;
    } else {
      state.invalid.delete(path);
      input.classList.remove('bad');
      input.removeAttribute('aria-invalid');
      if (err) err.textContent = '';
    }
  }

  function numberField(section, key) {
    const path = `${section}.${key}`;
    const info = MACHINE_FIELDS[key] ?? { label: key, unit: '', param: '' };
    const id = fieldId(path);
    const hint = info.param
      ? t(' （') + t(info.unit) + t(' · 參數 ') + t(info.param) + t('）')
      : t(' （') + t(info.unit) + t('）');
    const input = el('input', { id, type: 'text', inputmode: 'decimal', autocomplete: 'off', 'aria-describedby': errorId(path) });
    input.value = shown(getByPath(state.model, path));
    const err = el('p', { id: errorId(path), class: 'err small' });
    input.addEventListener('input', () => {
      const raw = input.value.trim();
      if (raw === '') markField(input, err, path, t('這一格不能留空'));
      else {
        const v = readNumber(raw);
        if (v === null) markField(input, err, path, t('要填數字，不能有逗號或單位'));
        else {
          markField(input, err, path, null);
          setByPath(state.model, path, v);
          state.probed.delete(path);
          const base = getByPath(state.baseline, path);
          if (typeof base === 'number' && base === v) state.changed.delete(path);
          else state.changed.add(path);
        }
      }
      refresh();
    });
    return el('div', { class: 'field' },
      el('label', { for: id }, t(info.label), el('span', { class: 'muted small', text: hint })), input, err);
  }

  function pivotGroup(joints) {
    const d = section('pivot', t('旋轉軸心（先試上面的 P1，讀不到才手填）'));
    d.append(pivotDiagram(doc));
    d.append(rich('軸心是<strong>旋轉軸線上的任何一點</strong>，用<strong>機械座標</strong>填（從機械原點到那一點）。取軸上好量的位置就好，不必找正中心。'));
    d.append(rich('兩個旋轉軸都填<strong>絕對</strong>位置。兩軸相交時兩組填一樣的值。'));
    d.append(rich('<strong>它不影響刀尖軌跡，對工時的影響也很小</strong>（實測 0~2.9%）。它影響的是行程檢查：填錯的話，「超行程」的判斷會不準。'));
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
        input.addEventListener('input', () => {
          const raw = input.value.trim();
          if (raw === '') markField(input, null, path, null);
          else {
            const v = readNumber(raw);
            if (v === null) markField(input, null, path, 'bad');
            else {
              markField(input, null, path, null);
              if (setByPath(state.model, path, v)) {
                state.changed.add(path);
                state.probed.delete(path);
              }
            }
          }
          refresh();
        });
        trio.append(input);
      }
      row.append(trio);
      d.append(row);
    }
    return d;
  }

  function buildForm() {
    const form = $('form');
    state.invalid.clear();
    form.replaceChildren();
    const name = el('input', { id: 'f-name', type: 'text', autocomplete: 'off' });
    name.value = shown(state.model.get('name'));
    name.addEventListener('input', () => {
      state.model.set('name', name.value);
      state.changed.add('name');
      refresh();
    });
    form.append(el('div', { class: 'field' }, el('label', { for: 'f-name', text: t('機台名稱（顯示於報告）') }), name));
    form.append(calSection(), probeSection());
    if (state.model.get('non_cutting') instanceof Map) {
      const g = el('fieldset', { class: 'group' }, el('legend', { text: t('非切削時間（可以拿碼錶量）') }));
      g.append(el('p', { class: 'muted small', text: t('這一組在控制器的參數畫面上查不到，只能量。上面那一段的測試程式量的就是前兩格。') }));
      const grid = el('div', { class: 'grid2' });
      for (const key of NON_CUTTING) grid.append(numberField('non_cutting', key));
      g.append(grid);
      form.append(g);
    }
    if (state.model.get('canned') instanceof Map) {
      const g = el('fieldset', { class: 'group' }, el('legend', { text: t('固定循環') }));
      const grid = el('div', { class: 'grid2' });
      for (const key of CANNED) grid.append(numberField('canned', key));
      g.append(grid);
      form.append(g);
    }
    const joints = records(state.model.get('joint')).length === 0 ? [] :
      state.model.get('joint').map((j, i) => [i, j]).filter(([, j]) => j instanceof Map && j.get('kind') === 'rotary');
    if (joints.length > 0) form.append(pivotGroup(joints));
  }

  // --- actions ----------------------------------------------------------------

  function loadTemplate(id) {
    let text;
    try {
      text = engine.templateToml(id);
    } catch (e) {
      text = null;
    }
    if (!text) {
      setStatus($('status'), t('找不到範本 ') + id, 'err');
      return false;
    }
    state.model = readToml(text);
    state.baseline = readToml(text);
    state.base = text;
    state.changed = new Set();
    state.probed = new Map();
    state.templateId = id;
    for (const line of state.statusLines.values()) setStatus(line, '', '');
    renderConfigShape($('templateshape'), state.model);
    buildForm();
    refresh();
    return true;
  }

  // Rebuilds the form after applying readings; the button that was pressed
  // is replaced by its new copy, and the focus goes there instead of falling
  // to the page body.
  function rebuildKeepingFocus(buttonId) {
    const had = doc.activeElement?.id === buttonId;
    buildForm();
    refresh();
    if (had) $(buttonId)?.focus();
  }

  function applyReadings() {
    const got = collectReadings(state.calInputs);
    const line = () => $('cal-status');
    if (got.error) return setStatus(line(), got.error, 'err');
    let reply;
    try {
      reply = engine.calibrate(got.readings, engineText());
    } catch (e) {
      return setStatus(line(), String(e?.message ?? e), 'err');
    }
    if (!reply.ok) return setStatus(line(), reply.error, 'err');
    // A reply the engine would not read back changes nothing: adopting it
    // would lock the form with no field to mend.
    const refused = verdict(reply.toml);
    if (refused) return setStatus(line(), t('設定不合法：') + refused, 'err');
    state.base = reply.toml;
    const fresh = readToml(reply.toml);
    for (const [k, v] of fresh) state.model.set(k, v);
    for (const row of reply.rows) {
      state.changed.delete(row.key);
      state.changed.delete(`non_cutting.${row.key}`);
    }
    rebuildKeepingFocus('cal-apply');
    const result = calibrationLine(reply.rows);
    setStatus(line(), result.text, result.warning ? 'warn' : 'ok');
  }

  function applyProbeText() {
    const line = () => $('probe-status');
    const text = state.pasted.trim();
    if (text === '') return setStatus(line(), t('請先貼上探測程式的輸出。'), 'err');
    if (text.length > PROBE_PASTE_LIMIT) {
      return setStatus(line(), t('貼上的內容有 {kb} KB，探測程式的輸出只有 2 KB 左右 —— 請確認貼的是 PRNT0000.DAT 或 MCR_PRNT.TXT 的內容。', {
        kb: Math.ceil(text.length / 1024),
      }), 'err');
    }
    let report;
    try {
      report = engine.applyProbe(text, engineText());
    } catch (e) {
      return setStatus(line(), String(e?.message || t('探測輸出無法判讀')), 'err');
    }
    const { stored, missed, refused } = adoptProbeRows(report);
    rebuildKeepingFocus('probe-apply');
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
    setStatus(line(), parts.join(t('；')) + t('。'), stored === 0 ? 'err' : refused.length ? 'warn' : 'ok');
  }

  // Stores the report's rows that the engine accepts, one by one on a copy
  // of the model, so that a reading the engine refuses (a parameter the
  // control prints as 0) is named instead of locking the form.
  function adoptProbeRows(report) {
    const trial = cloneTree(state.model);
    if (report.level) trial.set('calibration', report.level);
    const before = verdict(engineText(trial));
    // A problem the rows bring in; one the model had already is theirs to keep.
    const refusal = (tree) => {
      const why = verdict(engineText(tree));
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
      setByPath(state.model, row.path, row.after);
      state.probed.set(row.path, Number.isFinite(row.param) ? String(row.param) : '');
      state.changed.delete(row.path);
    }
    if (report.level && taken.length > 0) state.model.set('calibration', report.level);
    return { stored: taken.length, missed, refused };
  }

  function download() {
    if (!state.valid) return;
    const id = shown(state.model.get('id')) || 'machine';
    const blob = new Blob([state.text], { type: 'text/plain;charset=utf-8' });
    const a = el('a', { href: URL.createObjectURL(blob), download: `${id}.toml` });
    doc.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 0);
  }

  // What a template change would throw away: measured, probed and
  // hand-typed fields.
  function entered() {
    return {
      m: records(state.model?.get('measured')).length,
      p: state.probed.size,
      c: state.changed.size,
    };
  }

  // A change of the template list: at once when nothing was entered, else a
  // question under the list; until it is answered with 換範本 the list shows
  // the template in force and nothing changes.
  function templateQuestion(select) {
    const text = el('p', { id: 'templateask-text', role: 'status' });
    const yes = el('button', { type: 'button', id: 'templateask-yes', text: t('換範本') });
    const no = el('button', { type: 'button', id: 'templateask-no', class: 'secondary', text: t('保留') });
    const buttons = el('p', { class: 'template-ask-buttons', hidden: '' }, yes, ' ', no);
    const box = el('div', { id: 'templateask', class: 'template-ask' }, text, buttons);
    $('templateask')?.remove();
    select.closest('.field')?.after(box);
    let wanted = null;
    const close = () => {
      wanted = null;
      text.textContent = '';
      buttons.hidden = true;
      box.classList.remove('open');
    };
    yes.addEventListener('click', () => {
      const id = wanted;
      close();
      if (id !== null && loadTemplate(id)) select.value = id;
      select.focus();
    });
    no.addEventListener('click', () => {
      close();
      select.focus();
    });
    const word = () => {
      const { m, p, c } = entered();
      const name = [...select.options].find((o) => o.value === wanted)?.textContent ?? wanted;
      text.textContent = t('換成「{name}」會丟掉量到的 {m} 個、探測讀入的 {p} 個、手動修改的 {c} 個欄位。', { name, m, p, c });
    };
    const offer = (id) => {
      if (id === state.templateId) return close();
      const { m, p, c } = entered();
      if (m + p + c === 0) {
        close();
        if (!loadTemplate(id) && state.templateId !== null) select.value = state.templateId;
        return;
      }
      if (state.templateId !== null) select.value = state.templateId;
      wanted = id;
      word();
      buttons.hidden = false;
      box.classList.add('open');
    };
    // Work entered while the question stands: its counts follow.
    const update = () => {
      if (wanted === null) return;
      const { m, p, c } = entered();
      if (m + p + c === 0) close();
      else word();
    };
    return { offer, close, update };
  }

  function start() {
    const select = $('template');
    const list = engine.templates();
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
      general = engine.classes().find((c) => c.isDefault) ?? null;
    } catch {
      general = null;
    }
    if (general && !$('templateclass')) {
      const note = el('p', { id: 'templateclass', class: 'muted small' },
        t('範本的數值屬於「{name}」級別（{note}），不是你這一台的實際值。', { name: general.name, note: general.suits }));
      select.closest('.field')?.after(note);
    }
    state.ask = templateQuestion(select);
    select.addEventListener('change', () => state.ask.offer(select.value));
    $('download').addEventListener('click', download);
    const chosen = list.find((x) => x.isDefault) ?? list[0];
    if (chosen) {
      select.value = chosen.id;
      loadTemplate(chosen.id);
    }
  }

  return { state, start, loadTemplate, refresh, applyReadings, applyProbeText, text: () => state.text };
}

async function main() {
  const doc = document;
  doc.getElementById('download').disabled = true;
  try {
    const engine = await loadEngine('');
    engine.setLanguage(doc.documentElement.getAttribute('lang') || 'zh-Hant');
    createEditor(doc, engine).start();
  } catch (e) {
    const status = doc.getElementById('status');
    status.className = 'err';
    status.textContent = t('無法啟動計算：') + String(e?.message ?? e);
  }
}

if (typeof document !== 'undefined' && document.getElementById('form')) main();
