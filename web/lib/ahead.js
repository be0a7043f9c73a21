// Work done ahead of need, while the page waits: in an idle moment, and on
// parts of the page shown only for as long as a task takes.

// Calls `fn` once the page is idle, at the latest after `timeout` ms
// (browsers without idle callbacks call it from a timer).
export function whenIdle(fn, timeout = 5000) {
  return typeof requestIdleCallback === 'function' ? requestIdleCallback(fn, { timeout }) : setTimeout(fn, 0);
}

// `read()`, with those of `elements` that are hidden shown for the moment:
// they are hidden again before this returns, in the same task, so the page
// is never drawn with them.
export function whileShown(elements, read) {
  const hidden = elements.filter((el) => el?.hidden);
  for (const el of hidden) el.hidden = false;
  try {
    return read();
  } finally {
    for (const el of hidden) el.hidden = true;
  }
}
