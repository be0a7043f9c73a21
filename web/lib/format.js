// Numbers and durations as the pages write them.

import { lang, t } from './i18n.js';

// Durations on the page: whole seconds, minutes not folded into hours.
export function hms(seconds) {
  const s = Math.round(Number(seconds));
  if (!Number.isFinite(s)) return '—';
  const m = Math.floor(s / 60);
  const r = s - m * 60;
  return t('{m} 分 {s} 秒', { m, s: String(r).padStart(2, '0') });
}

// An error as the page writes it: its message, else its text.
export const messageOf = (e) => (typeof e?.message === 'string' ? e.message : String(e));

// A message shown as a whole sentence in the page's language: closed by the
// language's full stop when it has none, and in English begun with a capital
// when it begins with a plain word (a key such as "non_cutting.tool_change"
// keeps its case). Engine messages are written to be joined into others, so
// each one the page shows on its own goes through here.
export function asSentence(text) {
  let s = String(text ?? '').trim();
  if (s === '') return s;
  if (lang === 'en') s = s.replace(/^[a-z](?=[a-z]*[\s,’'])/, (c) => c.toUpperCase());
  return /[。．.!?！？]$/.test(s) ? s : s + t('。');
}

// What stands between two sentences side by side: a blank in English, nothing
// after a Chinese or Japanese full stop.
export const sentenceGap = () => (lang === 'en' ? ' ' : '');
