// Bisection on ascending lists of numbers (line numbers, segment indices).

// The first place whose entry is >= value (the length when there is none).
export function lowerBound(sorted, value) {
  let lo = 0;
  let hi = sorted.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (sorted[mid] < value) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// How many entries are <= cutoff.
export function countUpTo(sorted, cutoff) {
  let lo = 0;
  let hi = sorted.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (sorted[mid] <= cutoff) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Whether the ascending list holds a value in [lo, hi].
export function rangeHits(sorted, lo, hi) {
  const a = lowerBound(sorted, lo);
  return a < sorted.length && sorted[a] <= hi;
}
