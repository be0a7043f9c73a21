// The hosted database's REST interface, as the feedback and contact forms use
// it: one insert per submission, nothing read back. The key is the
// publishable one the site ships to every browser; the tables allow inserts
// only.

import { HOSTDB_ANON_KEY, HOSTDB_URL } from './config.js';
import { t } from '../lib/i18n.js';

// The base address without trailing "/" and without a trailing "/rest/v1",
// so that both the bare address and the REST address may be configured.
export function apiBase(url) {
  return String(url ?? '').trim().replace(/\/+$/, '').replace(/\/rest\/v1$/, '');
}

export const API_BASE = apiBase(HOSTDB_URL);
export const configured = API_BASE !== '' && String(HOSTDB_ANON_KEY ?? '') !== '';

// A key in the older JSON Web Token form starts with the Base64 of '{"'.
export const isJwtKey = (key) => String(key ?? '').startsWith('eyJ');

export function authHeaders(key = HOSTDB_ANON_KEY) {
  const headers = {
    'Content-Type': 'application/json',
    apikey: key,
    Prefer: 'return=minimal',
  };
  // A publishable key in the Authorization header is refused by the service.
  if (isJwtKey(key)) headers.Authorization = `Bearer ${key}`;
  return headers;
}

const LOOPBACK = new Set(['127.0.0.1', 'localhost', '[::1]']);

// Rows travel only over https; plain http is allowed to the own machine.
export function safeBase(base) {
  let url;
  try {
    url = new URL(base);
  } catch {
    return false;
  }
  return url.protocol === 'https:' || (url.protocol === 'http:' && LOOPBACK.has(url.hostname));
}

// How long a submission may wait for the database, answer body included.
export const SEND_TIMEOUT_MS = 20000;

// Posts one row. Resolves on a 2xx answer; otherwise rejects with an Error
// whose message is "status statusText", plus " — body" when the answer has
// one. A network failure rejects with the browser's own error; a database
// that does not answer within `timeoutMs` is given up on, with a message in
// the page's language.
export async function insertRow(table, row, {
  base = API_BASE, key = HOSTDB_ANON_KEY, fetchFn = globalThis.fetch, timeoutMs = SEND_TIMEOUT_MS,
} = {}) {
  if (!safeBase(base)) throw new Error(`${base} is not an https address`);
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), timeoutMs);
  const timedOut = () => new Error(t('資料庫 {s} 秒內沒有回應。', { s: Math.ceil(timeoutMs / 1000) }));
  let res;
  let body = '';
  try {
    res = await fetchFn(`${base}/rest/v1/${table}`, {
      method: 'POST',
      headers: authHeaders(key),
      body: JSON.stringify(row),
      credentials: 'omit',
      cache: 'no-store',
      referrerPolicy: 'no-referrer',
      signal: abort.signal,
    });
    if (res.ok) return;
    try {
      body = await res.text();
    } catch {
      body = '';
    }
  } catch (e) {
    if (abort.signal.aborted) throw timedOut();
    throw e;
  } finally {
    clearTimeout(timer);
  }
  if (abort.signal.aborted) throw timedOut();
  let text = `${res.status} ${res.statusText}`;
  if (body) text += ` — ${body}`;
  throw new Error(text);
}

// The send step of the forms: the button is held down and `sending` shown
// while the row goes out. Resolves to null when the row is stored, else to
// the failure's message; the form itself is left as it is.
export async function sendRow(table, row, { button, setStatus, sending }) {
  button.disabled = true;
  setStatus('', sending);
  try {
    await insertRow(table, row);
    return null;
  } catch (e) {
    return String(e?.message ?? e);
  } finally {
    button.disabled = false;
  }
}

// Trimmed, cut to `max` characters (code points), empty -> null.
export function cleanText(value, max) {
  if (value === null || value === undefined) return null;
  const s = String(value).trim();
  if (!s) return null;
  const chars = Array.from(s);
  return chars.length > max ? chars.slice(0, max).join('') : s;
}

export const TOKEN_KEY = 'tarn.anon_token';
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

function randomUuid() {
  const c = globalThis.crypto;
  if (typeof c?.randomUUID === 'function') return c.randomUUID();
  const b = c.getRandomValues(new Uint8Array(16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = [...b].map((x) => x.toString(16).padStart(2, '0')).join('');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

// The page's local storage, or null where it cannot be used.
export function pageStorage() {
  try {
    const s = globalThis.localStorage;
    if (!s) return null;
    s.getItem(TOKEN_KEY);
    return s;
  } catch {
    return null;
  }
}

// The browser's anonymous token: the stored one, else a new one that is
// stored. Without usable storage a fresh token each call.
export function anonToken(storage = pageStorage()) {
  try {
    if (!storage) return randomUuid();
    const have = storage.getItem(TOKEN_KEY);
    if (typeof have === 'string' && UUID.test(have)) return have;
    const fresh = randomUuid();
    storage.setItem(TOKEN_KEY, fresh);
    return fresh;
  } catch {
    return randomUuid();
  }
}
