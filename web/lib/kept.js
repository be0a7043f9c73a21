// Records a page keeps for the tab it is open in (session storage): what the
// user chose or typed, by names and values, never drawn texts, so that the
// same page in another language, or shown again, puts it back and words it
// in its own language. Closing the tab forgets them.

export function sessionStore() {
  try {
    return globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// The record in `text`, or null when there is none that can be read.
export function parseKept(text) {
  if (typeof text !== 'string') return null;
  try {
    const v = JSON.parse(text);
    return isObject(v) ? v : null;
  } catch {
    return null;
  }
}

// The record kept under `key`, or null.
export function readKept(key) {
  try {
    return parseKept(sessionStore()?.getItem(key) ?? null);
  } catch {
    return null;
  }
}

// Keeps `text` under `key`; storage that is blocked or full keeps nothing.
export function writeKept(key, text) {
  try {
    sessionStore()?.setItem(key, text);
  } catch {
    // nothing kept: the page still works, it only forgets on leaving
  }
}
