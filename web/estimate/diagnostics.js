// The per-line diagnostics fold of the estimate page: one row per kind of
// finding with its first line, its count and up to five further lines, each
// line a button into the NC source, named as its file numbers it. Levels can be filtered; the filter and the
// fold's open state are layout preferences. Messages are engine text and go in
// as text.

import { t } from '../lib/i18n.js';
import { isOpen, prefs, save, setOpen } from './prefs.js';
import { lineLabel, ownLine } from '../source/file-pages.js';
import { activateLine, fileMapOf, hasLineText, scrollToLine } from '../source/source-panel.js';

const $ = (id) => document.getElementById(id);

export const LEVELS = ['error', 'warning', 'ignored', 'info'];
const LABELS = { error: '錯誤', warning: '警告', ignored: '已忽略', info: '資訊' };
const DEFAULT_SHOW = { error: true, warning: true, ignored: false, info: false };
const COUNT_TEXT = { error: '{n} 處錯誤', warning: '{n} 處警告', ignored: '{n} 項已忽略', info: '{n} 則資訊' };
const MORE_LINES = 5;

// The levels listed: the defaults, each replaced by a stored boolean.
export function diagShow(stored) {
  const out = { ...DEFAULT_SHOW };
  if (stored !== null && typeof stored === 'object') {
    for (const l of LEVELS) if (typeof stored[l] === 'boolean') out[l] = stored[l];
  }
  return out;
}

const levelOf = (sev) => (LEVELS.includes(sev) ? sev : null);
export const labelOf = (sev) => t(LABELS[levelOf(sev) ?? 'warning']);

// Totals per level from the run's digest: errors as the verdict counts them,
// the other levels summed from the digest's counts. A level the digest does
// not give is counted from the rows.
export function levelTotals(rows, errorTotal, diagnosis) {
  const totals = { error: null, warning: null, ignored: null, info: null };
  if (Number.isFinite(errorTotal)) totals.error = errorTotal;
  const digest = diagnosis?.diagnostics;
  if (Array.isArray(digest)) {
    for (const l of ['warning', 'ignored', 'info']) {
      totals[l] = digest.filter((d) => d?.severity === l).reduce((s, d) => s + (Number(d.count) || 0), 0);
    }
  }
  for (const l of LEVELS) {
    if (totals[l] === null) totals[l] = (rows ?? []).filter((r) => r.severity === l).length;
  }
  return totals;
}

// The list of a document: the rows and totals shown, and the open state the
// page itself set, until its toggle event.
const lists = new WeakMap();
function listOf(doc) {
  let list = lists.get(doc);
  if (!list) {
    list = { shown: { rows: [], counts: null }, pendingOpen: null };
    lists.set(doc, list);
  }
  return list;
}

function lineButton(n) {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'diagline';
  const line = Number(n) || 0;
  b.textContent = lineLabel(fileMapOf(), line);
  if (line > 0 && hasLineText(line)) {
    b.title = t('跳到 NC 原文的第 {n} 行', { n: ownLine(fileMapOf(), line) });
    // The button promises a jump: the line is brought into view as well,
    // which activating alone (made for lines already on screen) does not do.
    b.addEventListener('click', () => {
      activateLine(line);
      scrollToLine(line, 'gentle');
      // The result column scrolls too: the source list may lie below the fold.
      document.getElementById(`ncl${line}`)?.scrollIntoView({ block: 'nearest' });
    });
  } else {
    b.disabled = true;
  }
  return b;
}

function diagRow(r) {
  const li = document.createElement('li');
  const word = String(r.severity ?? '');
  const sev = document.createElement('span');
  sev.className = /^[a-z]+$/.test(word) ? `diagsev ${word}` : 'diagsev';
  sev.textContent = labelOf(r.severity);
  const msg = document.createElement('span');
  msg.className = 'diagmsg';
  msg.textContent = String(r.message ?? '');
  const count = Number(r.count) || 1;
  if (count > 1) {
    const also = document.createElement('span');
    also.className = 'diagalso';
    also.append(t('另外 {n} 處', { n: count - 1 }));
    for (const n of (r.also ?? []).slice(0, MORE_LINES)) also.append(' ', lineButton(n));
    msg.append(' ', also);
  }
  li.append(lineButton(r.line), ' ', sev, ' ', msg);
  return li;
}

// Draws the fold from the run's rows and the totals per level (missing
// totals are counted from the rows). An empty list hides the fold.
export function renderDiagnostics(rows, counts) {
  const list = Array.isArray(rows) ? rows : [];
  const own = listOf(document);
  own.shown = { rows: list, counts: counts ?? null };
  const box = $('diagbox');
  const ul = $('diaglist');
  ul.replaceChildren();
  if (list.length === 0) {
    box.hidden = true;
    $('diagfilter').replaceChildren();
    $('diagcount').textContent = '';
    $('diagmore').hidden = true;
    return;
  }
  const totals = levelTotals(list, NaN, null);
  for (const l of LEVELS) if (Number.isFinite(counts?.[l])) totals[l] = counts[l];
  const show = diagShow(prefs.diagShow);
  const filter = $('diagfilter');
  filter.replaceChildren();
  for (const l of LEVELS) {
    if (!(totals[l] > 0)) continue;
    const label = document.createElement('label');
    const box2 = document.createElement('input');
    box2.type = 'checkbox';
    box2.checked = show[l];
    box2.addEventListener('change', () => {
      prefs.diagShow = { ...diagShow(prefs.diagShow), [l]: box2.checked };
      save();
      renderDiagnostics(own.shown.rows, own.shown.counts);
    });
    label.append(box2, ` ${t(LABELS[l])} ${totals[l]}`);
    filter.append(label);
  }
  const listed = list.filter((r) => (levelOf(r.severity) === null ? true : show[r.severity]));
  if (listed.length === 0) {
    const li = document.createElement('li');
    li.className = 'muted';
    li.textContent = t('目前的篩選沒有任何一則。');
    ul.append(li);
  } else {
    const frag = document.createDocumentFragment();
    for (const r of listed) frag.append(diagRow(r));
    ul.append(frag);
  }
  const errors = totals.error > 0;
  box.className = errors ? 'more diagbox' : 'more diagbox warn';
  const open = isOpen('diag', errors);
  if (box.open !== open) {
    own.pendingOpen = open;
    box.open = open;
  }
  $('diagcount').textContent = LEVELS.filter((l) => totals[l] > 0).map((l) => t(COUNT_TEXT[l], { n: totals[l] })).join(' · ');
  const sum = LEVELS.reduce((s, l) => s + (Number(totals[l]) || 0), 0);
  const more = $('diagmore');
  more.textContent = sum > list.length ? t('只列出前 {n} 則 —— 完整清單在下載的報告裡。', { n: list.length }) : '';
  more.hidden = !(sum > list.length);
  box.hidden = false;
}

// The fold's open state is the user's choice: a toggle the page caused
// itself is not stored.
export function wireDiagnostics() {
  const box = $('diagbox');
  const own = listOf(document);
  box.addEventListener('toggle', () => {
    if (own.pendingOpen !== null && box.open === own.pendingOpen) {
      own.pendingOpen = null;
      return;
    }
    own.pendingOpen = null;
    if (!box.hidden) setOpen('diag', box.open);
  });
}
