// The form of Chinese and Japanese text as a reader sees it: no blank after
// a full stop or an enumeration comma (a line break of the markup or a join
// with ' ' shows as one), and none between a word and the particle that
// follows it ("O2001 の平均秒数 は…"). English keeps its blanks; blanks
// around Latin words and numbers ("G54 の", "3 軸") are the house style.

const BLANK = '[ \\u00a0]';
const AFTER_STOP = new RegExp(`([。、，])${BLANK}+`, 'gu');
// A particle right after a blank that follows a Chinese or Japanese word.
const PARTICLE = {
  ja: new RegExp(`[\\p{Script=Han}\\p{Script=Katakana}ー]${BLANK}+([はがをにでとへもの])`, 'gu'),
  zh: new RegExp(`[\\p{Script=Han}]${BLANK}+([的了嗎呢吧])`, 'gu'),
};

// Problems of `text` in `lang` ("zh", "ja"; other languages have none), each
// with the stretch that shows it.
export function spacingProblems(text, lang) {
  if (lang !== 'zh' && lang !== 'ja') return [];
  const s = String(text);
  const out = [];
  const around = (i) => s.slice(Math.max(0, i - 12), i + 14).replace(/\s+/g, ' ');
  for (const m of s.matchAll(AFTER_STOP)) out.push(`a blank after ${m[1]}: "${around(m.index)}"`);
  for (const m of s.matchAll(PARTICLE[lang])) out.push(`a blank before ${m[1]}: "${around(m.index)}"`);
  return out;
}

// A message template with its placeholders filled by a Chinese word, so that
// "{label} は" reads as the page shows it when the label is a word.
export const filledWithWord = (template) => String(template).replace(/\{label\}/g, '字');
