// The segment panel beside the NC text: what the 3-D view knows about one
// picked or playing segment (lines, kind, tool, feeds, spindle, time, the
// cause that limited it, smoothing and plane), and the first lines of its
// source. The rows are computed without the page; `renderSegment` writes
// them, every value as text.

import { t } from '../lib/i18n.js';

// Tool numbers from here up stand for tools called by name; the name is at
// index tool - NAMED_TOOL of the program's tool names.
export const NAMED_TOOL = 0xff00;
// An actual feed within 2 % of the programmed one is sampling noise.
export const FEED_NOISE = 0.98;
export const CODE_LINES = 3;

export function secondsText(s) {
  const v = Number(s);
  if (!Number.isFinite(v)) return '—';
  return v < 0.01 ? v.toFixed(4) : v.toFixed(2);
}

export function toolText(tool, toolNames) {
  if (tool >= NAMED_TOOL) {
    const name = toolNames?.[tool - NAMED_TOOL];
    if (typeof name === 'string' && name !== '') return name;
  }
  return `T${tool}`;
}

const finite = (v) => typeof v === 'number' && Number.isFinite(v);

// A feed of the toolpath (mm/min) in the unit the program wrote it: F and the
// value divided by the program's factor to mm/min (whole for mm, at most two
// decimals for inch); with mixed units (no factor) in mm/min.
export function feedText(mmPerMin, factor) {
  if (!(typeof factor === 'number' && factor > 0)) return t('{f} mm/min', { f: Math.round(mmPerMin) });
  const v = mmPerMin / factor;
  return `F${factor === 1 ? Math.round(v) : String(Number(v.toFixed(2)))}`;
}

// [term, value] pairs of a segment description, in panel order.
export function segmentRows(seg, { toolNames = [], feedFactor = 1 } = {}) {
  const rows = [];
  const rapid = seg.kind === 1;
  const from = seg.lineFrom;
  const to = seg.lineTo;
  rows.push([t('位置'), to > from ? t('L{a}–L{b}（涵蓋 {n} 行）', { a: from, b: to, n: to - from + 1 }) : `L${to}`]);
  rows.push([t('種類'), rapid ? t('快速移動') : t('切削')]);
  if (seg.tool) rows.push([t('刀具'), toolText(seg.tool, toolNames)]);
  if (seg.motionLabel) rows.push([t('動作'), seg.motionLabel]);
  const feed = finite(seg.feed) ? seg.feed : 0;
  if (!rapid && feed > 0) rows.push([t('程式進給'), feedText(feed, feedFactor)]);
  if (!rapid && finite(seg.actualFeed) && (feed <= 0 || seg.actualFeed < FEED_NOISE * feed)) {
    rows.push([t('實際跑到'), feedText(seg.actualFeed, feedFactor)]);
  }
  if (finite(seg.rpm) && seg.rpm > 0) rows.push([t('主軸'), `${Math.round(seg.rpm)} rpm`]);
  if (seg.lineSegments > 1) {
    rows.push([to > from ? t('這幾行') : t('這一行'), t('{s} 秒（{n} 段）', { s: secondsText(seg.lineSeconds), n: seg.lineSegments })]);
    rows.push([t('點到的那一段'), t('{s} 秒', { s: secondsText(seg.seconds) })]);
  } else {
    rows.push([t('這一段'), t('{s} 秒', { s: secondsText(seg.seconds) })]);
  }
  if (!rapid) rows.push([t('受什麼限制'), seg.causeLabel ?? '']);
  if (finite(seg.smoothing)) {
    const s = seg.smoothing;
    rows.push([t('平滑模式'), s === 0 ? t('連續切削') : s === 1 ? t('精確停止') : t('模式 {n}', { n: s })]);
  }
  if ((seg.motionMode === 2 || seg.motionMode === 3) && seg.plane) rows.push([t('平面'), `G${seg.plane}`]);
  return rows;
}

// The first lines of a segment's range, trimmed, and whether more follow.
export function segmentCode(srcLines, from, to) {
  const lines = [];
  const first = Math.max(1, Math.floor(from));
  const last = Math.min(srcLines?.length ?? 0, Math.floor(to));
  for (let n = first; n <= last && lines.length < CODE_LINES; ++n) lines.push(String(srcLines.at(n - 1)).trim());
  return { lines, more: last - first + 1 > CODE_LINES };
}

// The lines of a segment, for the source panel's highlight.
export function segmentLines(seg) {
  const out = [];
  for (let n = Math.max(1, seg.lineFrom); n <= seg.lineTo; ++n) out.push(n);
  return out;
}

function element(doc, tag, className, text) {
  const el = doc.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

// Fills the panel: the rows as a definition list, then the code block.
// Without a segment: the short prompt and an empty breakpoint hint, which the
// source panel fills again.
export function renderSegment(panel, seg, { toolNames = [], feedFactor = 1, srcLines = [] } = {}) {
  const doc = panel.ownerDocument;
  if (!seg) {
    const hint = element(doc, 'p', 'small muted');
    hint.id = 'brkhint';
    panel.replaceChildren(element(doc, 'p', 'small muted', t('點一下 3D 路徑上的任何一段。')), hint);
    return;
  }
  const list = element(doc, 'dl', 'segrows');
  for (const [term, value] of segmentRows(seg, { toolNames, feedFactor })) list.append(element(doc, 'dt', '', term), element(doc, 'dd', '', value));
  const parts = [list];
  const code = segmentCode(srcLines, seg.lineFrom, seg.lineTo);
  if (code.lines.length > 0) {
    const text = code.lines.join('\n') + (code.more ? '\n…' : '');
    parts.push(element(doc, 'pre', 'segcode', text));
  }
  panel.replaceChildren(...parts);
}
