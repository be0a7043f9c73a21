// Timeline arithmetic of the toolpath playback: pure functions over the
// segment table's parallel arrays, without display. A cursor in seconds of
// program time is mapped to the segment in progress; each segment's recorded
// non-motion time (its dwell) plays as a pause at its start.
//
// `order` is the ascending list of played (visible) segment indices, or null
// when every segment is played in index order.

import { countUpTo, lowerBound } from '../lib/sorted.js';

// The timeline over `order`: cum[k] is the end time of the k-th played
// segment. The sums are 64-bit: the per-segment seconds are 32-bit, and
// 200,000 additions in 32 bits drift visibly from the report's total.
// `tail` is non-motion time recorded after the last segment (a final tool
// change or program end): it plays as a pause after the last played segment,
// so that playback lasts as long as the report's total.
export function buildTimeline(dwell, seconds, order, tail = 0) {
  const count = order ? order.length : seconds.length;
  const cum = new Float64Array(count);
  let sum = 0;
  for (let k = 0; k < count; ++k) {
    const i = order ? order[k] : k;
    sum += dwell[i] + seconds[i];
    cum[k] = sum;
  }
  const pause = Number.isFinite(tail) && tail > 0 ? tail : 0;
  return { cum, total: count ? sum + pause : 0 };
}

// The first k with cum[k] >= sec; the last index when sec is beyond the end;
// -1 for an empty timeline.
export function segmentAt(cum, sec) {
  const n = cum.length;
  if (n === 0) return -1;
  let lo = 0;
  let hi = n - 1;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (cum[mid] >= sec) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// Where the moment `sec` falls: the segment in progress (index in the full
// table), the number of played segments completed and the fraction along it.
// At an exact boundary the segment that just ended is returned with frac 1.
export function locate(timeline, dwell, seconds, order, sec) {
  const k = segmentAt(timeline.cum, sec);
  if (k < 0) return { seg: -1, drawn: 0, frac: 0 };
  const i = order ? order[k] : k;
  const start = k > 0 ? timeline.cum[k - 1] : 0;
  const local = sec - start;
  const d = dwell[i];
  const move = seconds[i];
  if (local < d) return { seg: i, drawn: k, frac: 0 };
  const frac = move > 0 ? Math.min(1, (local - d) / move) : 1;
  return { seg: i, drawn: frac >= 1 ? k + 1 : k, frac };
}

// Place of segment i in the play order; -1 when it is not played.
export function orderIndexOf(order, i) {
  if (!order) return i;
  const k = lowerBound(order, i);
  return k < order.length && order[k] === i ? k : -1;
}

// Break times ascending, exact duplicates removed, as 64-bit floats.
export function buildBreakTimes(times) {
  const sorted = Float64Array.from(times ?? []).sort();
  const out = [];
  for (const t of sorted) if (out.length === 0 || out[out.length - 1] !== t) out.push(t);
  return Float64Array.from(out);
}

// The smallest break time strictly after sec, or null.
export function nextBreakAfter(times, sec) {
  const k = countUpTo(times, sec);
  return k < times.length ? times[k] : null;
}

// Played segments to draw for a position: the completed ones plus the one in
// progress when the tool is inside it.
export function drawnSlots(at) {
  if (!at || at.seg < 0) return 0;
  return at.frac > 0 && at.frac < 1 ? at.drawn + 1 : at.drawn;
}

// One byte per segment: 1 for the first `count` played segments.
export function drawnMask(order, n, count) {
  const mask = new Uint8Array(n);
  const played = order ? order.length : n;
  const m = Math.min(Math.max(count, 0), played);
  for (let k = 0; k < m; ++k) mask[order ? order[k] : k] = 1;
  return mask;
}

// Segment index of the last drawn played segment; -1 when nothing is drawn.
export function drawnCutoff(order, n, count) {
  if (count <= 0) return -1;
  const played = order ? order.length : n;
  if (played === 0) return -1;
  const k = Math.min(count, played) - 1;
  return order ? order[k] : k;
}

// How many entries of an ascending list are <= cutoff.
export const prefixCount = countUpTo;

// Cursor step of the back and forward controls: 5 % of the program, >= 0.2 s.
export function playStep(total) {
  return Math.max(0.2, total * 0.05);
}

// Speed a fresh view starts at, by the program's total time.
export function defaultSpeed(total) {
  if (total > 600) return 100;
  if (total > 60) return 10;
  return 1;
}

// Clock text: whole minutes (never wrapped into hours), a colon, seconds.
export function clk(sec) {
  const s = Math.max(0, Math.round(sec));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}
