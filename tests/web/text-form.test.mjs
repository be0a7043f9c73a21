// Chinese and Japanese texts in form, in every table they come from: the
// page scripts' texts (i18n), the static pages' texts, the sample comments
// and the engine's and the desktop back end's own message texts. The pages
// as shown (the tables' texts joined with the markup around them) are read
// in chromium by the page checks with the same rules.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { DICT } from '../../web/lib/i18n.js';
import { NC_COMMENT_DICT } from '../../web/estimate/nc-comments.js';
import { filledWithWord, spacingProblems } from './lib/text-form.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

// A markup fragment as its text reads: tags gone, blanks collapsed.
const asText = (html) => String(html).replace(/<[^>]*>/g, '').replace(/\s+/g, ' ');

function problemsOf(pairs) {
  const out = [];
  for (const [zh, ja, where] of pairs) {
    for (const p of spacingProblems(zh, 'zh')) out.push(`${where} zh: ${p}`);
    if (typeof ja === 'string') for (const p of spacingProblems(ja, 'ja')) out.push(`${where} ja: ${p}`);
  }
  return out;
}

test('the page scripts\' texts and the sample comments: no blank after 。 or 、, none before a particle', () => {
  const pairs = [...DICT.ja].map(([zh, ja]) => [filledWithWord(zh), filledWithWord(ja), 'i18n']);
  for (const [zh, ja] of Object.entries(NC_COMMENT_DICT.ja)) pairs.push([zh, ja, 'sample comments']);
  assert.deepEqual(problemsOf(pairs), []);
});

test('the static pages\' texts: no blank after 。 or 、, none before a particle', async () => {
  const dir = join(root, 'web', 'pages');
  const pairs = [];
  for (const name of readdirSync(dir).filter((n) => n.endsWith('.text.js'))) {
    const rows = (await import(pathToFileURL(join(dir, name)).href)).default;
    for (const [zh, , ja] of rows) pairs.push([asText(zh), asText(ja), name]);
  }
  assert.deepEqual(problemsOf(pairs), []);
});

// Every string literal of the engine's and the back end's sources that holds
// Chinese or Japanese: their message tables, whatever their shape.
test('the engine\'s and the back end\'s texts: no blank after 。 or 、, none before a particle', () => {
  const files = [];
  const walk = (d) => {
    for (const e of readdirSync(d)) {
      const p = join(d, e);
      if (statSync(p).isDirectory()) {
        if (e !== 'tests') walk(p);
      } else if (/\.(?:cpp|hpp)$/.test(e)) files.push(p);
    }
  };
  walk(join(root, 'engine'));
  walk(join(root, 'apps'));
  const kana = /[\p{Script=Hiragana}\p{Script=Katakana}]/u;
  const pairs = [];
  for (const f of files) {
    for (const m of readFileSync(f, 'utf8').matchAll(/"((?:[^"\\\n]|\\.)*)"/g)) {
      const lit = m[1];
      if (!/\p{Script=Han}/u.test(lit) && !kana.test(lit)) continue;
      const where = f.slice(root.length + 1);
      pairs.push(kana.test(lit) ? ['', lit, where] : [lit, null, where]);
    }
  }
  assert.ok(pairs.length > 500, `${pairs.length} texts`);
  assert.deepEqual(problemsOf(pairs), []);
});

test('the form rules: what they find and what they leave', () => {
  const cases = [
    ['30~40 m/min。 數值依機台級別推導', 'zh', 1],
    ['30~40 m/min。數值依機台級別推導', 'zh', 0],
    ['O2001 の平均秒数 は数値ではありません', 'ja', 1],
    ['O2001 の平均秒数は数値ではありません', 'ja', 0],
    ['G54 の原点、 X 軸', 'ja', 1],
    ['路徑裡沒有 a.nc 的任何一行', 'zh', 0],
    ['工具 3 本 · 2 分 5 秒', 'ja', 0],
    ['回饋只用來改進模型，不給第三方。 · 版本 1', 'zh', 1],
    ['Saved. Then', 'en', 0],
  ];
  for (const [text, lang, n] of cases) assert.equal(spacingProblems(text, lang).length, n, text);
});
