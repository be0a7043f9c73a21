// The translation helper: lookup, placeholders, language tags, and loading
// inside a worker that has no document.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Worker } from 'node:worker_threads';
import { DICT, clauses, keys, lang, setLang, t, wideBlank } from '../../web/lib/i18n.js';

const CASES = [
  // [language tag, key, vars, expected]
  ['en', '、', undefined, ', '],
  ['ja', '、', undefined, '、'],
  ['zh-Hant', '、', undefined, '、'],
  ['en', '{m} 分 {s} 秒', { m: 2, s: 5 }, '2 min 5 s'],
  ['ja', '{m} 分 {s} 秒', { m: 2, s: 5 }, '2 分 5 秒'],
  ['zh-Hant', '{m} 分 {s} 秒', { m: 2, s: 5 }, '2 分 5 秒'],
  ['en', '{m} 分 {s} 秒', { m: 2 }, '2 min {s} s'],
  ['en', '缺少 {name}', undefined, 'Missing {name}'],
  ['ja', '缺少 {name}', undefined, '{name} がありません'],
  ['zh-Hant', '缺少 {name}', undefined, '缺少 {name}'],
  ['en', '沒有這一句 {n} 與 {n}', { n: 7 }, '沒有這一句 7 與 7'],
  ['ja', '沒有這一句 {n}', { n: 'a<b' }, '沒有這一句 a<b'],
  ['en', '{n} 把刀', { n: 3 }, '3 tools'],
  ['ja', '{n} 把刀', { n: 3 }, '工具 3 本'],
  ['en', '已存到 {path}', { path: 'C:\\x {path}.html' }, 'Saved to C:\\x {path}.html'],
  // language tags
  ['ja-JP', '秒', undefined, '秒'],
  ['EN', '秒', undefined, 's'],
  ['en-GB', '已取消', undefined, 'Cancelled'],
  ['zh-TW', '已取消', undefined, '已取消'],
  ['fr', '已取消', undefined, '已取消'],
  ['', '已取消', undefined, '已取消'],
  [undefined, '已取消', undefined, '已取消'],
  [null, '已取消', undefined, '已取消'],
  ['ja-JP', '已取消', undefined, 'キャンセルしました'],
];

test('t by language, key and values', () => {
  for (const [tag, key, vars, want] of CASES) {
    setLang(tag);
    assert.equal(t(key, vars), want, `${tag} ${key}`);
  }
  setLang('zh-Hant');
});

test('English counts of one are singular', () => {
  setLang('en');
  try {
    // A plural noun right after "1", or one word later ("1 more places").
    const plural = /\b1 (?:\w+ )?(\w+s)\b/g;
    const singularWords = new Set(['is', 'was', 'its', 'has', 'this', 'axis']);
    const bad = [];
    for (const [zh, en] of DICT.en) {
      if (!en.includes('{n}')) continue;
      const text = t(zh, { n: 1 });
      for (const m of text.matchAll(plural)) if (!singularWords.has(m[1])) bad.push(text);
    }
    assert.deepEqual(bad, []);
    assert.equal(t('{n} 處警告', { n: 2 }), '2 warnings');
    assert.equal(t('{n} 處警告', { n: 1 }), '1 warning');
    assert.equal(t('停等'), 'Idle');
    setLang('ja');
    assert.equal(t('{n} 處警告', { n: 1 }), '警告 1 件');
    assert.equal(t('停等'), '停止・待ち');
  } finally {
    setLang('zh-Hant');
  }
});

test('the language is live and follows the normalised tag', () => {
  const seen = [];
  for (const tag of ['ja-JP', 'EN', 'zh-TW', 'fr', '', undefined]) {
    setLang(tag);
    seen.push(lang);
  }
  assert.deepEqual(seen, ['ja', 'en', 'zh', 'zh', 'zh', 'zh']);
  setLang('zh-Hant');
});

test('an empty entry shows the key', () => {
  DICT.en.set('測試用的空白項目 {n}', '');
  try {
    setLang('en');
    assert.equal(t('測試用的空白項目 {n}', { n: 1 }), '測試用的空白項目 1');
  } finally {
    DICT.en.delete('測試用的空白項目 {n}');
    setLang('zh-Hant');
  }
});

test('keys: both tables hold the same keys, zh has none', () => {
  assert.deepEqual(keys('zh'), []);
  assert.deepEqual(keys('de'), []);
  assert.deepEqual(keys(undefined), []);
  assert.ok(keys('en').length > 400);
  assert.deepEqual(keys('ja'), keys('en'));
  assert.equal(new Set(keys('en')).size, keys('en').length);
});

test('inside a worker: Chinese before setLang, English after', async () => {
  const url = new URL('../../web/lib/i18n.js', import.meta.url).href;
  const worker = new Worker(`
    const { parentPort } = require('node:worker_threads');
    import(${JSON.stringify(url)}).then((m) => {
      const before = [m.lang, m.t('已取消')];
      m.setLang('en');
      parentPort.postMessage({ hasDocument: typeof document !== 'undefined', before, after: [m.lang, m.t('已取消')] });
    }, (e) => parentPort.postMessage({ error: String(e) }));
  `, { eval: true });
  const reply = await new Promise((ok, fail) => {
    worker.once('message', ok);
    worker.once('error', fail);
  });
  await worker.terminate();
  assert.deepEqual(reply, { hasDocument: false, before: ['zh', '已取消'], after: ['en', 'Cancelled'] });
});

test('a document decides the language at load', async () => {
  for (const [attr, want] of [['ja-JP', 'ja'], ['EN', 'en'], [null, 'zh'], ['fr', 'zh']]) {
    globalThis.document = { documentElement: { getAttribute: (n) => (n === 'lang' ? attr : null) } };
    try {
      const m = await import(`../../web/lib/i18n.js?doc=${attr}`);
      assert.equal(m.lang, want, String(attr));
    } finally {
      delete globalThis.document;
    }
  }
});

test('every key has an English and a Japanese rendering, the fixed ones as decided', () => {
  for (const l of ['en', 'ja']) {
    const empty = keys(l).filter((k) => !DICT[l].get(k));
    assert.deepEqual(empty, [], l);
  }
  const FIXED = [
    ['主軸升速', 'Spindle ramp-up', '主軸の立ち上がり'],
    ['固定循環', 'Canned cycles', '固定サイクル'],
    ['下限', 'Min', '下限'],
    ['上限', 'Max', '上限'],
    [' 工時預估.xlsx', ' cycle time estimate.xlsx', ' サイクルタイム見積り.xlsx'],
    [' 工時預估.html', ' cycle time estimate.html', ' サイクルタイム見積り.html'],
    ['{name} 收 {got} 個參數，應為 {want}', '{name} takes {got} arguments, expected {want}', '{name} の引数が {got} 個です。{want} 個であるべきです'],
    ['G61 vs G64', 'G61 vs G64', 'G61 と G64'],
    ['G60 vs G64', 'G60 vs G64', 'G60 と G64'],
    ['　· L{n} 的位置是估計的（抽樣把 L{a}–L{b} 併成一段）', '　· the position of L{n} is an estimate (decimation merged L{a}–L{b} into one segment)', '　· L{n} の位置は推定値です（間引きで L{a}–L{b} が 1 区間に統合されました）'],
    ['收合側邊欄 (Ctrl+B)', 'Collapse sidebar (Ctrl+B)', 'サイドバーを折りたたむ (Ctrl+B)'],
    ['展開側邊欄 (Ctrl+B)', 'Expand sidebar (Ctrl+B)', 'サイドバーを展開 (Ctrl+B)'],
  ];
  for (const [zh, en, ja] of FIXED) assert.deepEqual([DICT.en.get(zh), DICT.ja.get(zh)], [en, ja], zh);
  // Never translated: these have no entry and stay as written.
  setLang('en');
  for (const s of ['H', '…', 'F{f}', '{n} rpm', '{dx} × {dy} × {dz} mm']) assert.equal(t(s), s);
  setLang('zh-Hant');
  // Joiners and brackets of the editor's lines: each language its own.
  const JOINERS = [
    ['，', ', ', '、'],
    ['；', '; ', '。'],
    ['。', '.', '。'],
    [' （', ' (', ' （'],
    ['）', ')', '）'],
    ['\u3000', '; ', '\u3000'],
  ];
  for (const [zh, en, ja] of JOINERS) {
    assert.deepEqual([DICT.en.get(zh), DICT.ja.get(zh)], [en, ja], JSON.stringify(zh));
    assert.equal(t(zh), zh, 'Chinese unchanged');
  }
});

// Composed texts take each language's own punctuation: English joins
// clauses in lower case after a comma or semicolon, with plain blanks and
// brackets; Chinese and Japanese keep their full-width ones.
test('composed texts: blanks, brackets and clauses by language', () => {
  try {
    const parts = ['Calibration measured 3 fields', 'Probe read 2 fields', 'PRM[] not read', '1 field changed by hand'];
    setLang('en');
    assert.equal(wideBlank(), ' ');
    assert.equal(t('{value}（{source}）', { value: '4 s', source: t('範本假設') }), '4 s (Template assumption)');
    assert.equal(clauses(parts, '，'), 'Calibration measured 3 fields, probe read 2 fields, PRM[] not read, 1 field changed by hand');
    assert.equal(clauses(parts, '；'), 'Calibration measured 3 fields; probe read 2 fields; PRM[] not read; 1 field changed by hand');
    // The one English rendering fixed with a leading ideographic blank: it
    // follows a Chinese-width hint on the same line.
    const fixed = '　· L{n} 的位置是估計的（抽樣把 L{a}–L{b} 併成一段）';
    for (const [zh, en] of DICT.en) if (zh !== fixed) assert.doesNotMatch(en, /[（）　]/u, zh);
    setLang('ja');
    assert.equal(wideBlank(), '\u3000');
    assert.equal(t('{value}（{source}）', { value: '4 秒', source: '範本' }), '4 秒（範本）');
    assert.equal(clauses(['A', 'B'], '，'), 'A、B');
    setLang('zh-Hant');
    assert.equal(wideBlank(), '\u3000');
    assert.equal(clauses(['甲', '乙'], '；'), '甲；乙');
  } finally {
    setLang('zh-Hant');
  }
});
