// Pages written once as a Chinese template with a table of texts, staged in
// three languages: the templates give the committed copies byte for byte,
// the copies keep one structure, and what staging refuses.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { DEFAULT_SITE, siteSources, stageModules } from '../../scripts/stage-site.mjs';
import { LANGS, pageShape, preloadList, stagePageCopies, tokenize } from '../../scripts/page-lang.mjs';

const web = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'web');
const templates = readdirSync(join(web, 'pages')).filter((f) => f.endsWith('.html')).sort();
const site = DEFAULT_SITE;

async function staged(file) {
  const html = readFileSync(join(web, 'pages', file), 'utf8');
  const rows = (await import(join(web, 'pages', file.replace(/\.html$/, '.text.js')))).default;
  return { html, rows, ...stagePageCopies(html, file, rows, { site }) };
}

test('every template gives the three committed copies of its page, byte for byte', async () => {
  assert.ok(templates.length >= 5, templates.join(' '));
  for (const file of templates) {
    const { pages, errors } = await staged(file);
    assert.deepEqual(errors, [], file);
    for (const { dir } of LANGS) assert.equal(pages[`${dir}${file}`], readFileSync(join(web, dir, file), 'utf8'), `${dir}${file}`);
  }
});

// The staged copies drop the data-tr mark; the template says which elements
// were units, by their place among the elements outside units.
function shapeOutsideUnits(html, template) {
  const units = unitPlaces(template);
  const out = [];
  const copy = tokenize(html);
  for (let i = 0; i < copy.length; i++) {
    const tok = copy[i];
    if (tok.type !== 'open') continue;
    const id = tok.attrs.find((a) => a.name === 'id')?.value;
    const langswitch = tok.name === 'nav' && /langswitch/.test(tok.attrs.find((a) => a.name === 'class')?.value ?? '');
    const skip = units.has(out.length) || langswitch;
    out.push(id ? `${tok.name}#${id}` : tok.name);
    if (skip && !tok.selfClosing) {
      let depth = 1;
      for (i++; i < copy.length; i++) {
        const t = copy[i];
        if (t.type === 'open' && t.name === tok.name && !t.selfClosing) depth++;
        if (t.type === 'close' && t.name === tok.name && --depth === 0) break;
      }
    }
  }
  return out;
}

// The places, among the elements pageShape lists, of the data-tr units.
function unitPlaces(template) {
  const places = new Set();
  const shapeTokens = [];
  const tokens = tokenize(template);
  for (let i = 0; i < tokens.length; i++) {
    const tok = tokens[i];
    if (tok.type !== 'open') continue;
    shapeTokens.push(tok);
    const unit = tok.attrs.some((a) => a.name === 'data-tr');
    if (unit) places.add(shapeTokens.length - 1);
    const langswitch = tok.name === 'nav' && /langswitch/.test(tok.attrs.find((a) => a.name === 'class')?.value ?? '');
    if ((unit || langswitch) && !tok.selfClosing) {
      let depth = 1;
      for (i++; i < tokens.length; i++) {
        const t = tokens[i];
        if (t.type === 'open' && t.name === tok.name && !t.selfClosing) depth++;
        if (t.type === 'close' && t.name === tok.name && --depth === 0) break;
      }
    }
  }
  return places;
}

test('the three copies of a page have the same elements and ids in order, outside units and the language switch', async () => {
  for (const file of templates) {
    const { html, pages } = await staged(file);
    const want = pageShape(html);
    for (const { dir } of LANGS) assert.deepEqual(shapeOutsideUnits(pages[`${dir}${file}`], html), want, `${dir}${file}`);
  }
});

test('the language switch links the other two copies and names the current one', async () => {
  const { pages } = await staged('codes.html');
  const sw = (p) => pages[p].match(/<nav class="langswitch"[\s\S]*?<\/nav>/)[0];
  assert.match(sw('en/codes.html'), /<a href="\.\.\/codes\.html" hreflang="zh-Hant" lang="zh-Hant">中文<\/a>\n<span aria-current="true">EN<\/span>\n<a href="\.\.\/ja\/codes\.html"/);
  assert.match(sw('codes.html'), /<span aria-current="true">中文<\/span>\n<a href="\.\/en\/codes\.html"/);
  assert.match(pages['ja/codes.html'], /<link rel="stylesheet" href="\.\.\/style\.css">/);
  assert.match(pages['ja/codes.html'], /<a href="\.\/intro\.html#scope">/);
  assert.match(pages['ja/codes.html'], /<meta property="og:url" content="https:\/\/tarn\.example\/ja\/codes">/);
  assert.match(pages['ja/codes.html'], /<!-- codes:nav -->/);
});

const PAGE = `<!doctype html>
<html lang="zh-Hant">
<head>
<meta charset="utf-8">
<title>頁</title>
<meta property="og:url" content="${site}x">
<link rel="stylesheet" href="./style.css">
</head>
<body>
<p title="說明">一段</p>
<p data-tr>有<strong>粗體</strong>的</p>
<p lang="en">English only</p>
SCRIPT
</body>
</html>
`;
const ROWS = [['頁', 'Page', 'ページ'], ['說明', 'Note', '説明'], ['一段', 'A line', '一行'],
  ['有<strong>粗體</strong>的', 'with <strong>bold</strong>', '<strong>太字</strong>あり']];

test('a page and its rows stage in three languages', () => {
  const { pages, errors } = stagePageCopies(PAGE.replace('SCRIPT', '<script type="module" src="./x.js"></script>'), 'x.html', ROWS,
    { site, preload: ['a.js', 'b.js'] });
  assert.deepEqual(errors, []);
  const en = pages['en/x.html'];
  assert.match(en, /<html lang="en">/);
  assert.match(en, /<title>Page<\/title>/);
  assert.match(en, /<p title="Note">A line<\/p>/);
  assert.match(en, /<p>with <strong>bold<\/strong><\/p>/);
  assert.match(en, /content="https:\/\/tarn\.example\/en\/x"/);
  assert.match(en, /href="\.\.\/style\.css"/);
  assert.match(en, /<link rel="modulepreload" href="\.\.\/a\.js">\n<link rel="modulepreload" href="\.\.\/b\.js">\n<script/);
  assert.match(pages['x.html'], /<p>有<strong>粗體<\/strong>的<\/p>/);
  assert.ok(!pages['ja/x.html'].includes('data-tr'));
});

test('staging refuses a page whose texts do not match its rows', () => {
  const page = PAGE.replace('SCRIPT', '');
  const cases = [
    ['a Chinese text without a row', page.replace('一段', '另一段'), ROWS, /no row for the text "另一段"/],
    ['a Chinese attribute without a row', page.replace('說明', '別的說明'), ROWS, /no row for the title attribute "別的說明"/],
    ['a unit without a row', page.replace('有<strong>粗體</strong>的', '有<strong>粗</strong>的'), ROWS, /no row for the data-tr unit/],
    ['a row used nowhere', page, [...ROWS, ['沒用到', 'Unused', '未使用']], /the row "沒用到" is used nowhere/],
    ['a translation adding a script', page, ROWS.map((r) => r[0] === '一段' ? [r[0], 'A <script>alert(1)</script>', r[2]] : r),
      /the en text of "一段" holds a script/],
    ['a translation adding onclick', page, ROWS.map((r) => r[0].startsWith('有') ? [r[0], '<strong onclick="x()">b</strong>', r[2]] : r),
      /adds the attribute strong onclick/],
    ['a translation adding an element', page, ROWS.map((r) => r[0] === '一段' ? [r[0], r[1], '<a href="//x">一行</a>'] : r),
      /the ja text of "一段" adds the element <a>/],
    ['an inline script in the template', PAGE.replace('SCRIPT', '<script>go()</script>'), ROWS, /inline script/],
    ['an event handler in the template', page.replace('<p title', '<p onclick="go()" title'), ROWS, /event handler onclick/],
    ['a row that is not three texts', page, [...ROWS, ['缺', 'Missing']], /row 5 is not three texts/],
  ];
  for (const [what, html, rows, message] of cases) {
    const { errors } = stagePageCopies(html, 'x.html', rows, { site });
    assert.ok(errors.some((e) => message.test(e)), `${what}: ${errors.join(' | ')}`);
  }
});

test('the estimate page preloads what its script imports, each module after its imports', () => {
  const { modules: files, others } = siteSources(web);
  const { modules } = stageModules(Object.fromEntries(files.map((f) => [f, readFileSync(join(web, f), 'utf8')])),
    new Set([...others, 'tarn_wasm.wasm']));
  const list = preloadList('app.js', modules);
  const today = [...readFileSync(join(web, 'index.html'), 'utf8').matchAll(/rel="modulepreload" href="\.\/([^"]+)"/g)].map((m) => m[1]);
  assert.deepEqual([...list].sort(), [...today].sort());
  for (const [i, name] of list.entries())
    for (const m of modules[name].matchAll(/^import\b[^;'"]*?\bfrom\s*'\.\/([^']+)'/gm)) assert.ok(list.indexOf(m[1]) < i, `${name} before ${m[1]}`);
});
