// Row arithmetic of the virtual source list. An item is an index into the
// batch's lines; a row is a displayed row, which on the page of all programs
// also counts one separator row before each file's first line. `heads` is the
// ascending list of the items where a file starts (empty on a single-file
// page). Nothing here builds a table as long as the program: separators are
// counted by bisection.

import { countUpTo } from '../lib/sorted.js';

// Separator rows standing before item i, its own included.
export function headsBefore(i, heads) {
  return countUpTo(heads, i);
}

export function rowOf(i, lo, heads) {
  return i - lo + headsBefore(i, heads);
}

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// The item shown at row r (a separator row maps to the item it announces).
// Converges in at most heads + 1 steps: each step can only add separators
// already passed.
export function itemAtRow(r, lo, hi, heads) {
  if (hi <= lo) return lo;
  let i = clamp(lo + r, lo, hi - 1);
  for (let k = 0; k <= heads.length; ++k) {
    const next = clamp(lo + r - headsBefore(i, heads), lo, hi - 1);
    if (next === i) break;
    i = next;
  }
  return i;
}

// The items to lay out for a scroll position, with the spacer heights that
// keep the list's full height exact.
export function windowFor(scrollTop, clientHeight, rowHeight, lo, hi, heads, overscan = 40) {
  if (hi <= lo || !(rowHeight > 0)) return { from: lo, to: lo, padTop: 0, padBottom: 0, totalRows: 0 };
  const totalRows = hi - lo + headsBefore(hi - 1, heads);
  const perScreen = Math.max(1, Math.ceil((clientHeight || 600) / rowHeight));
  const firstRow = Math.max(0, Math.floor(scrollTop / rowHeight) - overscan);
  const lastRow = Math.min(totalRows, firstRow + perScreen + 2 * overscan);
  const from = itemAtRow(firstRow, lo, hi, heads);
  const to = Math.min(hi, itemAtRow(Math.max(firstRow, lastRow - 1), lo, hi, heads) + 1);
  // The top spacer ends where the first drawn row begins: at the separator
  // when `from` opens a file, so the separator is not counted twice.
  const opens = headsBefore(from, heads) - headsBefore(from - 1, heads);
  const padTop = (rowOf(from, lo, heads) - opens) * rowHeight;
  const padBottom = Math.max(0, (totalRows - rowOf(to - 1, lo, heads) - 1) * rowHeight);
  return { from, to, padTop, padBottom, totalRows };
}
