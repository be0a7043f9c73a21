// The built-in sample programs and their comment translation: the files and
// their dialect conventions, the generated programs against their generator,
// the comment table against the samples, and translateNcComments on the
// samples and on malformed comment text.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { NC_COMMENT_DICT, SEMICOLON_COMMENT, translateNcComments } from '../../web/estimate/nc-comments.js';
import { generatedSamples } from '../../scripts/gen-samples.mjs';

const web = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'web');

const STEMS = ['01-cover-plate', '02-canned-cycles', '03-arc-interpolated-holes', '04-dense-finishing',
  '05-macro-family', '06-smoothing-modes', '07-5axis-rtcp'];
const SAMPLES = [
  ...STEMS.map((s) => ({ path: `samples/${s}.nc`, dialect: 'fanuc', stem: s })),
  ...STEMS.map((s) => ({ path: `samples/siemens/${s}.mpf`, dialect: 'siemens', stem: s })),
  ...STEMS.filter((s) => !s.startsWith('06')).map((s) => ({ path: `samples/heidenhain/${s}.h`, dialect: 'heidenhain', stem: s })),
];
for (const s of SAMPLES) s.text = readFileSync(join(web, s.path), 'utf8');

const HEADER = 'NOT FROM ANY CUSTOMER OR RESTRICTED SOURCE';
const HAN = /[\u3400-\u9fff]/;
const lines = (text) => text.split('\n');
const english = (s) => Number(s.stem.slice(0, 2)) <= 4;

// Comment texts as the table keys them: inside "(...)" for Fanuc, after ";"
// and one optional blank for the others.
function comments(sample) {
  const out = [];
  for (const line of lines(sample.text)) {
    if (sample.dialect === 'fanuc') {
      for (const m of line.matchAll(/\(([^()\n]*)\)/g)) out.push(m[1]);
    } else {
      const m = line.match(SEMICOLON_COMMENT);
      if (m) out.push(m[2]);
    }
  }
  return out;
}

test('twenty samples: 01-07 for Fanuc and Siemens, no HEIDENHAIN 06; LF line ends, text ends with a line feed', () => {
  assert.equal(SAMPLES.length, 20);
  for (const s of SAMPLES) {
    assert.ok(s.text.length > 0 && s.text.endsWith('\n'), s.path);
    assert.ok(!s.text.includes('\r') && !s.text.includes('\t'), s.path);
    assert.ok(!s.text.startsWith('\ufeff'), s.path);
  }
  assert.equal(lines(readFileSync(join(web, 'samples/05-macro-family.nc'), 'utf8')).length - 1, 68);
});

test('dialect conventions: Fanuc N words and parentheses, Siemens ";" comments, HEIDENHAIN numbered conversational blocks', () => {
  for (const s of SAMPLES) {
    const body = lines(s.text).slice(0, -1);
    if (s.dialect === 'fanuc') {
      assert.ok(!s.text.includes(';'), s.path);
      const blocks = body.filter((l) => l !== '%' && !/^O\d/.test(l) && !/^\(.*\)$/.test(l));
      if (english(s)) assert.ok(blocks.every((l) => /^N\d+ /.test(l)), s.path);
    } else if (s.dialect === 'siemens') {
      // Forms the Siemens reader does not take yet: radius arcs, SIN()/COS().
      assert.ok(!/CR=|SIN\(|COS\(/.test(s.text), s.path);
    } else {
      assert.match(body[0], /^0 BEGIN PGM \S+ MM$/, s.path);
      assert.match(body.at(-1), /^\d+ END PGM \S+ MM$/, s.path);
      let expect = 0;
      let continued = false;
      for (const l of body) {
        if (continued) {
          assert.match(l, /^ {2}Q\d+=/, `${s.path}: ${l}`);
        } else {
          assert.ok(l.startsWith(`${expect} `), `${s.path}: ${l}`);
          expect += 1;
        }
        continued = / ~$/.test(l);
      }
    }
  }
});

test('01-04 carry English headers with the sample line; 05-07 explain themselves in Chinese comments', () => {
  for (const s of SAMPLES) {
    const cs = comments(s);
    if (english(s)) {
      assert.ok(cs.some((c) => c.includes(HEADER) && c.includes('TARNWICK SAMPLE')), s.path);
      assert.ok(!HAN.test(s.text), `${s.path} has no Chinese text`);
    } else {
      assert.ok(cs.some((c) => HAN.test(c)), s.path);
      assert.ok(!s.text.includes(HEADER), s.path);
    }
  }
});

test('the comment table: 65 keys, the same in en and ja, every Chinese comment a key, every key in some sample', () => {
  const keys = Object.keys(NC_COMMENT_DICT.en);
  assert.equal(keys.length, 65);
  assert.deepEqual(Object.keys(NC_COMMENT_DICT.ja), keys);
  for (const lang of ['en', 'ja']) {
    for (const [k, v] of Object.entries(NC_COMMENT_DICT[lang])) {
      assert.ok(v.length > 0 && !/[()\n]/.test(v), `${lang}: ${k}`);
    }
  }
  const used = new Set();
  for (const s of SAMPLES) {
    for (const c of comments(s)) {
      if (HAN.test(c)) {
        assert.ok(Object.hasOwn(NC_COMMENT_DICT.en, c), `${s.path}: "${c}" is not a key`);
        used.add(c);
      }
    }
    // No Chinese outside comments.
    const code = lines(s.text).map((l) => (s.dialect === 'fanuc' ? l.replace(/\([^()\n]*\)/g, '') : l.replace(/;.*/, '')));
    assert.ok(!code.some((l) => HAN.test(l)), s.path);
  }
  assert.deepEqual(keys.filter((k) => !used.has(k)), []);
  assert.equal(NC_COMMENT_DICT.en['X 方向孔數'], 'Hole count in X');
  assert.equal(NC_COMMENT_DICT.ja['X 方向孔數'], 'X 方向の穴数');
});

test('every sample keeps its line count in every language; en and ja leave no Chinese and touch only comments', () => {
  for (const s of SAMPLES) {
    assert.equal(translateNcComments(s.text, 'zh'), s.text, s.path);
    for (const lang of ['en', 'ja']) {
      const out = translateNcComments(s.text, lang);
      const a = lines(s.text);
      const b = lines(out);
      assert.equal(b.length, a.length, `${s.path} ${lang}`);
      for (let i = 0; i < a.length; i++) {
        if (a[i] === b[i]) continue;
        // Only the comment text differs: the code before the comment is the same.
        const cut = s.dialect === 'fanuc' ? a[i].indexOf('(') : a[i].indexOf(';');
        assert.ok(cut >= 0, `${s.path}:${i + 1}`);
        assert.equal(b[i].slice(0, cut + 1), a[i].slice(0, cut + 1), `${s.path}:${i + 1}`);
      }
      if (lang === 'en') assert.ok(!HAN.test(out), `${s.path} en`);
      if (english(s)) assert.equal(out, s.text, `${s.path}: English headers are never translated`);
    }
  }
});

test('translateNcComments: the cases of the table', () => {
  const cases = [
    // [text, lang, expected]
    ['(X 方向孔數)\n', 'en', '(Hole count in X)\n'],
    ['(X 方向孔數)\n', 'ja', '(X 方向の穴数)\n'],
    ['(X 方向孔數)\n', 'zh', '(X 方向孔數)\n'],
    ['#100=6 (X 方向孔數)\n', 'fr', '#100=6 (X 方向孔數)\n'],
    ['DEF INT NX=6          ; X 方向孔數', 'en', 'DEF INT NX=6          ; Hole count in X'],
    ['DEF INT NX=6          ;X 方向孔數', 'ja', 'DEF INT NX=6          ;X 方向の穴数'],
    ['DEF INT NX=6 ;  X 方向孔數', 'en', 'DEF INT NX=6 ;  X 方向孔數'],  // two blanks: the key would start with one
    ['()\n(COVER PLATE 120 X 80 X 20)\n', 'en', '()\n(COVER PLATE 120 X 80 X 20)\n'],
    ['  Q200=+2 ;SET-UP CLEARANCE ~\n', 'en', '  Q200=+2 ;SET-UP CLEARANCE ~\n'],
    ['(ZERO   : TOP CENTRE (G54))', 'en', '(ZERO   : TOP CENTRE (G54))'],
    ['(孔距 mm (孔深 mm))', 'en', '(孔距 mm (Hole depth, mm))'],  // only the inner pair is a comment
    ['(孔距 mm', 'en', '(孔距 mm'],
    ['孔距 mm)', 'en', '孔距 mm)'],
    ['((孔距 mm)', 'en', '((Hole pitch, mm)'],
    ['(孔距\nmm)', 'en', '(孔距\nmm)'],
    ['(孔距 mm)\r\n(孔深 mm)\r\n', 'ja', '(穴ピッチ mm)\r\n(穴深さ mm)\r\n'],
    ['; 孔距 mm\r\n', 'en', '; 孔距 mm\r\n'],  // the CR belongs to the comment text
    ['(孔距 mm; 孔深 mm)', 'en', '(孔距 mm; 孔深 mm)'],
    ['(列索引;行索引)', 'en', '(列索引;行索引)'],  // the ")" belongs to the semicolon comment's text
    ['G0 X1 ; 列索引 ; 行索引', 'en', 'G0 X1 ; 列索引 ; 行索引'],  // from the first ";" on
    ['; 列索引\n;行索引\n;\n', 'en', '; Row index\n;Column index\n;\n'],
    ['(      孔位由 T1 與 T2 共用的同一組參數算出。)', 'en',
      '(      T1 and T2 compute the hole positions from the same parameters.)'],
    [';       孔位由 T1 與 T2 共用的同一組參數算出。', 'en',
      ';       T1 and T2 compute the hole positions from the same parameters.'],
    ['(toString)(constructor);__proto__', 'en', '(toString)(constructor);__proto__'],
    ['', 'en', ''],
    // A text of nothing but comments.
    ['(X 方向孔數)(Y 方向孔數)\n; 孔距 mm\n()\n;\n', 'en', '(Hole count in X)(Hole count in Y)\n; Hole pitch, mm\n()\n;\n'],
  ];
  for (const [text, lang, expected] of cases) assert.equal(translateNcComments(text, lang), expected, JSON.stringify(text));
  assert.equal(translateNcComments('(X 方向孔數)', undefined), '(X 方向孔數)');
  assert.equal(translateNcComments('(X 方向孔數)', '__proto__'), '(X 方向孔數)');
});

test('translateNcComments on scrambled comment text: lines, and every text without a key, unchanged', () => {
  // A fixed-seed stream of fragments that open, close, nest and break comments.
  const keys = Object.keys(NC_COMMENT_DICT.en).slice(0, 12);
  const frags = ['(', ')', ';', ' ', '\n', '\r\n', '~', 'X1', '()', '(G54)', 'Q200=+2 ', '（', '）', ...keys];
  let seed = 0x2f6b;
  const next = () => {
    seed = (seed * 1103515245 + 12345) >>> 0;
    return seed >>> 8;
  };
  for (let round = 0; round < 300; round++) {
    let text = '';
    const n = next() % 60;
    for (let i = 0; i < n; i++) text += frags[next() % frags.length];
    for (const lang of ['en', 'ja']) {
      const out = translateNcComments(text, lang);
      assert.equal(lines(out).length, lines(text).length, JSON.stringify(text));
      if (!keys.some((k) => text.includes(k))) assert.equal(out, text);
      // A second pass finds nothing more: translations are never keys.
      assert.equal(translateNcComments(out, lang), out);
    }
  }
});

test('the generated programs are what the generator writes, byte for byte', () => {
  const generated = generatedSamples();
  assert.deepEqual(Object.keys(generated).sort(), [
    'samples/03-arc-interpolated-holes.nc', 'samples/04-dense-finishing.nc', 'samples/06-smoothing-modes.nc',
    'samples/heidenhain/03-arc-interpolated-holes.h', 'samples/heidenhain/04-dense-finishing.h',
    'samples/siemens/03-arc-interpolated-holes.mpf', 'samples/siemens/04-dense-finishing.mpf',
    'samples/siemens/06-smoothing-modes.mpf',
  ]);
  for (const [path, text] of Object.entries(generated)) {
    assert.ok(readFileSync(join(web, path)).equals(Buffer.from(text, 'utf8')), `${path} differs from its generator`);
  }
});

test('generated geometry: 48 helical holes of 40 half turns and 12 quarters; 18 x 488 finishing blocks; a 150-segment zigzag cut twice', () => {
  const fanuc = (stem) => SAMPLES.find((s) => s.dialect === 'fanuc' && s.stem === stem).text;
  const holes = lines(fanuc('03-arc-interpolated-holes'));
  assert.equal(holes.filter((l) => /Z-0\.35 I/.test(l)).length, 48);       // first half turn of each hole
  assert.equal(holes.filter((l) => /Z-14\. I/.test(l)).length, 48);        // last one, at 14 mm
  assert.equal(holes.filter((l) => /X-?\d.* Y-?\d.* [IJ]-?0\.5/.test(l)).length, 48 * 12);
  const band = lines(fanuc('04-dense-finishing'));
  assert.equal(band.filter((l) => /^N\d+ X-?\d[\d.]* Z-?\d[\d.]*( F6000)?$/.test(l)).length, 18 * 488);
  const zig = fanuc('06-smoothing-modes');
  const halves = zig.split('G61\n');
  assert.equal(halves.length, 2);
  const segs = (t) => lines(t).filter((l) => /^X-?\d+\. Y[03]\.$/.test(l));
  assert.equal(segs(halves[0]).length, 150);
  assert.deepEqual(segs(halves[1]).slice(0, 150), segs(halves[0]));
});
