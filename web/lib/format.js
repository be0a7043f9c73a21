// Numbers and durations as the pages write them.

import { t } from './i18n.js';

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

// A message that ends a sentence before another follows it: a full stop is
// added in the page's language when it has none.
export const asSentence = (text) => (/[。．.!?！？]$/.test(text) ? text : text + t('。'));
