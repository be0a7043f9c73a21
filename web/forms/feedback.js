// The feedback page: a machine's measured tool-change time and, optionally, a
// measured cycle time, posted as one row of the table `contributions`. When
// the report being answered is this browser's last estimate (the "est" of the
// address matches it), a digest of that run goes with the row: codes, counts
// and ratios only, never the machine file, a file name or program text.

import { lang, t } from '../lib/i18n.js';
import { anonToken, cleanText, configured, pageStorage, sendRow } from './hostdb.js';
import { ENGINE_VERSION } from './config.js';
import { renderPreview } from './preview.js';

export const TABLE = 'contributions';
export const USAGE_KEY = 'tarn.usage';
export const LAST_RUN_KEY = 'tarn.last_run';

const positive = (n) => (Number.isFinite(n) && n > 0 ? n : null);
export const positiveNumber = (raw) => {
  const s = String(raw ?? '').trim();
  return s === '' ? null : positive(Number(s));
};

const PART = /^[+-]?(\d+\.?\d*|\.\d+)$/;

// A time as typed: seconds, m:ss or h:mm:ss, with thousands separators, a
// full-width colon and a trailing 秒 or s tolerated. Null when unreadable.
export function readTime(text) {
  if (text === null || text === undefined) return null;
  let s = String(text).trim();
  if (!s) return null;
  s = s.replace(/[，,]/g, '').replace(/：/g, ':').replace(/\s+/g, '').replace(/(秒|s)$/i, '');
  if (!s) return null;
  const parts = s.split(':');
  if (parts.length > 3) return null;
  const nums = [];
  for (const p of parts) {
    if (p !== '' && !PART.test(p)) return null;
    nums.push(p === '' ? 0 : Number(p));
  }
  const [a, b, c] = nums;
  if (nums.length === 1) return a;
  if (nums.length === 2) return a * 60 + b;
  return a * 3600 + b * 60 + c;
}

// The "est" of the page address as a number, else null.
export function estParam(search) {
  const raw = new URLSearchParams(search ?? '').get('est');
  if (raw === null || raw.trim() === '') return null;
  const n = Number(raw);
  return Number.isFinite(n) ? n : null;
}

// "38:10" for 2290 seconds; minutes are not folded into hours.
export function minutesText(seconds) {
  const r = Math.round(seconds);
  return `${Math.floor(r / 60)}:${String(r % 60).padStart(2, '0')}`;
}

function parseRecord(text) {
  if (typeof text !== 'string') return null;
  try {
    const v = JSON.parse(text);
    return v && typeof v === 'object' && !Array.isArray(v) ? v : null;
  } catch {
    return null;
  }
}

// The last-run record when it is the run the user answers: both numbers
// exist and are equal once rounded to whole seconds.
export function matchLastRun(est, record) {
  if (!record || est === null || !Number.isFinite(est)) return null;
  const total = record.total_s;
  if (typeof total !== 'number' || !Number.isFinite(total)) return null;
  return Math.round(est) === Math.round(total) ? record : null;
}

const round4 = (x) => Math.round(x * 1e4) / 1e4;
const finiteOr0 = (x) => (typeof x === 'number' && Number.isFinite(x) ? x : 0);

// Each cause's share of the limited seconds, 4 decimals; null when nothing
// was limited. Shares, not seconds: the row must not tell the program's length.
export function limitRatios(limits) {
  if (!Array.isArray(limits)) return null;
  const list = limits.filter((l) => l && typeof l === 'object' && typeof l.key === 'string');
  const sum = list.reduce((acc, l) => acc + finiteOr0(l.seconds), 0);
  if (!(sum > 0)) return null;
  return Object.fromEntries(list.map((l) => [l.key, round4(finiteOr0(l.seconds) / sum)]));
}

export function usageFields(record) {
  const none = { analysis_count: null, first_used_on: null };
  if (!record) return none;
  const runs = record.runs;
  if (typeof runs !== 'number' || !Number.isFinite(runs) || runs < 1) return none;
  const date = typeof record.first_used_on === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(record.first_used_on)
    ? record.first_used_on : null;
  return { analysis_count: Math.floor(runs), first_used_on: date };
}

const textOrNull = (v) => (typeof v === 'string' && v !== '' ? v : null);
const pick = (list, fields) => (Array.isArray(list)
  ? list.filter((x) => x && typeof x === 'object').map((x) => Object.fromEntries(fields.map((f) => [f, x[f] ?? null])))
  : null);

// What the matched record adds to the row (all null without a match).
export function runFields(record) {
  if (!record) {
    return { machine_template_id: null, config_hash: null, block_count: null, semantic_source_levels: null,
      diagnostics: null, limit_trigger_ratios: null };
  }
  const blocks = record.block_count;
  return {
    machine_template_id: textOrNull(record.machine_template_id),
    config_hash: textOrNull(record.config_hash),
    block_count: typeof blocks === 'number' && Number.isFinite(blocks) ? blocks : null,
    semantic_source_levels: pick(record.semantic_source_levels, ['key', 'kind', 'name', 'note']),
    diagnostics: pick(record.diagnostics, ['code', 'severity', 'count']),
    limit_trigger_ratios: limitRatios(record.limits),
  };
}

const KINDS = ['roughing', 'finishing', 'drilling', 'tapping', 'mixed'];
const SMOOTHING = ['continuous', 'exact_stop'];
const oneOf = (v, list) => (list.includes(v) ? v : null);

// The row for `contributions`, keys in the table's order. `fields` holds the
// raw texts of the form by element id.
export function buildFeedbackRow(fields, { token, run = null, usage = null, version = ENGINE_VERSION } = {}) {
  const f = (id) => fields[id] ?? '';
  const matched = runFields(run);
  const use = usageFields(usage);
  return {
    anon_token: token,
    limit_trigger_ratios: matched.limit_trigger_ratios,
    machine_text: cleanText(f('machine_text'), 200),
    controller_series: cleanText(f('controller'), 120),
    program_kind: oneOf(f('program_kind'), KINDS),
    smoothing_mode: oneOf(f('smoothing'), SMOOTHING),
    tool_change_s: positiveNumber(f('tool_change')),
    actual_s: readTime(f('actual')),
    predicted_s: readTime(f('predicted')),
    incumbent_s: readTime(f('incumbent')),
    incumbent_tool: cleanText(f('incumbent_tool'), 120),
    machine_template_id: matched.machine_template_id,
    config_hash: matched.config_hash,
    block_count: matched.block_count,
    semantic_source_levels: matched.semantic_source_levels,
    diagnostics: matched.diagnostics,
    feed_override: positiveNumber(f('override')),
    user_notes: cleanText(f('notes'), 2000),
    contact: cleanText(f('contact'), 200),
    analysis_count: use.analysis_count,
    first_used_on: use.first_used_on,
    engine_version: version || 'unknown',
    sample_source: 'feedback',
    validated: false,
  };
}

// The first failed check as [field id, message], or null when the row may go.
export function checkFeedback(fields, row) {
  const rawTool = String(fields.tool_change ?? '').trim();
  if (row.machine_text === null || row.controller_series === null || rawTool === '')
    return ['tool_change', t('機台、控制器、換刀時間為必填欄位。')];
  if (row.tool_change_s === null) return ['tool_change', t('換刀時間看不懂「{v}」。寫成秒數就好，例如 5.5。', { v: rawTool })];
  if (row.tool_change_s > 600) return ['tool_change', t('換刀時間看起來太長了 —— 填的是秒數嗎？')];
  const rawActual = String(fields.actual ?? '').trim();
  if (rawActual !== '') {
    if (row.actual_s === null) return ['actual', t('實測工時看不懂「{v}」。寫成 42:30 或 2550 都可以。', { v: rawActual })];
    if (!(row.actual_s > 0)) return ['actual', t('實測工時要大於 0。')];
  }
  return null;
}

// ---- the page -----------------------------------------------------------

export const FIELDS = ['machine_text', 'controller', 'tool_change', 'actual', 'predicted', 'program_kind', 'contact',
  'notes', 'smoothing', 'override', 'incumbent', 'incumbent_tool'];

function readStored(storage, key) {
  try {
    return storage ? parseRecord(storage.getItem(key)) : null;
  } catch {
    return null;
  }
}

function shownValue(el) {
  if (el.localName === 'select') return el.value === '' ? '' : el.selectedOptions[0]?.textContent.trim() ?? '';
  return el.value;
}

const joinSentences = (a, b) => (lang === 'en' ? `${a} ${b}` : a + b);

function startPage(doc) {
  const form = doc.getElementById('feedback-form');
  const button = doc.getElementById('send');
  const status = doc.getElementById('status');
  const preview = doc.getElementById('preview');
  const attached = doc.getElementById('attached-run');
  const el = (id) => doc.getElementById(id);

  const version = doc.getElementById('version');
  if (version) version.textContent = ENGINE_VERSION || '—';

  // Read once: later estimates must not change which run this page answers.
  const storage = pageStorage();
  const est = estParam(doc.defaultView.location.search);
  const run = matchLastRun(est, readStored(storage, LAST_RUN_KEY));
  if (est !== null && est > 0 && el('predicted').value === '') el('predicted').value = minutesText(est);

  const refresh = () => renderPreview(preview, FIELDS.map((id) => [id, shownValue(el(id))]));
  for (const id of FIELDS) {
    el(id).addEventListener('input', refresh);
    el(id).addEventListener('change', refresh);
  }
  refresh();

  if (run) {
    const at = typeof run.at === 'string' ? new Date(run.at) : null;
    const when = at && !Number.isNaN(at.getTime()) ? at.toLocaleString() : t('上一次');
    attached.textContent = t('附上的是 {when} 那次計算的診斷。', { when });
  } else {
    attached.textContent = t('這次沒有帶入診斷資訊 —— 分不出你要回報的是哪一次計算。');
  }

  const setStatus = (cls, ...parts) => {
    status.className = cls;
    status.replaceChildren(...parts.map((p) => (typeof p === 'string' ? doc.createTextNode(p) : p)));
  };

  if (!configured) {
    setStatus('err', t('回饋功能還沒設定好（缺少 HOSTDB_URL / HOSTDB_ANON_KEY）。這是我們這邊的設定問題，不是你操作錯誤，請稍後再試。'));
    button.disabled = true;
  }

  let marked = null;
  const clearFieldError = () => {
    doc.getElementById('fielderr')?.remove();
    if (!marked) return;
    marked.el.removeAttribute('aria-invalid');
    if (marked.describedBy === null) marked.el.removeAttribute('aria-describedby');
    else marked.el.setAttribute('aria-describedby', marked.describedBy);
    marked = null;
  };
  const showFieldError = (id, message) => {
    const field = el(id);
    marked = { el: field, describedBy: field.getAttribute('aria-describedby') };
    const note = doc.createElement('p');
    note.id = 'fielderr';
    note.className = 'err small';
    note.textContent = message;
    field.after(note);
    field.setAttribute('aria-invalid', 'true');
    field.setAttribute('aria-describedby', 'fielderr');
    field.focus();
  };
  // The note goes once its field is edited: left standing, it would still
  // blame a value the user has already mended (the browser's own check may
  // stop the next submit before this page sees it).
  for (const id of FIELDS) {
    el(id).addEventListener('input', () => { if (marked?.el === el(id)) clearFieldError(); });
  }
  form.addEventListener('reset', () => {
    clearFieldError();
    setTimeout(refresh, 0);
  });

  let busy = false;
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (!configured || busy) return;
    const fields = Object.fromEntries(FIELDS.map((id) => [id, el(id).value]));
    const row = buildFeedbackRow(fields, { token: anonToken(storage), run, usage: readStored(storage, USAGE_KEY) });
    clearFieldError();
    const failed = checkFeedback(fields, row);
    if (failed) {
      setStatus('', '');
      showFieldError(...failed);
      return;
    }
    busy = true;
    const failure = await sendRow(TABLE, row, { button, setStatus, sending: t('送出中…') });
    busy = false;
    if (failure !== null) {
      setStatus('err', t('送出失敗：') + failure, doc.createElement('br'),
        t('表單內容還在，可以稍後再送一次，也可以先複製上方的預覽內容留著。'));
      return;
    }
    form.reset();
    clearFieldError();
    refresh();
    setStatus('ok', joinSentences(t('已收到，感謝提供。'), t('有填聯絡方式的話，我們看過之後會回覆。')));
  });
}

if (typeof document !== 'undefined' && document.getElementById('feedback-form')) startPage(document);
