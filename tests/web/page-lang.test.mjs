// Pages written once as a Chinese template with a table of texts, staged in
// three languages: the templates give the committed copies byte for byte,
// the copies keep one structure, and what staging refuses.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { DEFAULT_SITE, siteSources, stageModules, templatePages } from '../../scripts/stage-site.mjs';
import { endOf, isLanguageSwitch, LANGS, pageShape, preloadList, stagePageCopies, tokenize } from '../../scripts/page-lang.mjs';

const web = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'web');
const templates = readdirSync(join(web, 'pages')).filter((f) => f.endsWith('.html')).sort();
const site = DEFAULT_SITE;

const { modules: moduleFiles, others } = siteSources(web);
const { modules } = stageModules(Object.fromEntries(moduleFiles.map((f) => [f, readFileSync(join(web, f), 'utf8')])),
  new Set([...others, 'tarn_wasm.wasm']));

async function staged(file) {
  const html = readFileSync(join(web, 'pages', file), 'utf8');
  const rows = (await import(join(web, 'pages', file.replace(/\.html$/, '.text.js')))).default;
  return { html, rows, ...stagePageCopies(html, file, rows, { site }) };
}

test('every page of the site has a template whose rows it uses, each Chinese text with a row', async () => {
  assert.deepEqual(templates, ['codes.html', 'contact.html', 'feedback.html', 'index.html', 'intro.html', 'legal.html', 'machine.html']);
  for (const file of templates) {
    const { errors } = await staged(file);
    assert.deepEqual(errors, [], file);
  }
  assert.deepEqual(templatePages(web, modules).errors, []);
});

// The elements of a template outside units and the language switch, each
// with whether it is a unit and whether the Chinese copy leaves it out.
function templateElements(template) {
  const out = [];
  const tokens = tokenize(template);
  for (let i = 0; i < tokens.length; i++) {
    const tok = tokens[i];
    if (tok.type !== 'open') continue;
    const unit = tok.attrs.some((a) => a.name === 'data-tr');
    const only = tok.attrs.some((a) => a.name === 'data-tr-only');
    out.push({ unit: unit || only || isLanguageSwitch(tok), only });
    if (unit || only || isLanguageSwitch(tok)) i = endOf(tokens, i);
  }
  return out;
}

// A staged copy's elements and ids in order, outside the template's units
// (the copies no longer carry the mark) and the language switch.
function shapeOutsideUnits(html, template, code) {
  const places = templateElements(template);
  const out = [];
  const tokens = tokenize(html);
  let k = 0;
  for (let i = 0; i < tokens.length; i++) {
    const tok = tokens[i];
    if (tok.type !== 'open') continue;
    while (code === 'zh' && places[k]?.only) k++;
    const place = places[k++] ?? { unit: false, only: false };
    const id = tok.attrs.find((a) => a.name === 'id')?.value;
    if (!place.only) out.push(id ? `${tok.name}#${id}` : tok.name);
    if (place.unit) i = endOf(tokens, i);
  }
  return out;
}

test('the three copies of a page have the same elements and ids in order, outside units and the language switch', async () => {
  for (const file of templates) {
    const { html, pages } = await staged(file);
    const want = pageShape(html);
    assert.ok(want.length > 40, file);
    for (const { code, dir } of LANGS) assert.deepEqual(shapeOutsideUnits(pages[`${dir}${file}`], html, code), want, `${dir}${file}`);
  }
});

test('the legal page says in English and Japanese only that it is a translation', async () => {
  const { pages } = await staged('legal.html');
  assert.ok(!pages['legal.html'].includes('這是翻譯'));
  assert.match(pages['en/legal.html'], /<\/h1>\n<p class="muted small">This is a translation\. The Traditional Chinese version governs\.<\/p>\n<p>/);
  assert.match(pages['ja/legal.html'], /<\/h1>\n<p class="muted small">これは翻訳です。/);
  assert.match(pages['legal.html'], /<\/h1>\n<p><a href="\.\/index\.html">/);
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
SCRIPT
</head>
<body>
<p title="說明">一段</p>
<p data-tr>有<strong>粗體</strong>的</p>
<p lang="en">English only</p>
</body>
</html>
`;
const ROWS = [['頁', 'Page', 'ページ'], ['說明', 'Note', '説明'], ['一段', 'A line', '一行'],
  ['有<strong>粗體</strong>的', 'with <strong>bold</strong>', '<strong>太字</strong>あり']];

test('a page and its rows stage in three languages', () => {
  const { pages, errors } = stagePageCopies(PAGE.replace('SCRIPT', '<!-- modulepreload -->\n<script type="module" src="./x.js"></script>'), 'x.html', ROWS,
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
    ['Chinese in an attribute staging does not translate', page.replace('<p title', '<p data-x="中文"><input value="預設"></p>\n<p title'), ROWS,
      /the value attribute "預設" holds Chinese/],
    ['a translation-only unit without a row', page.replace('<p title', '<p data-tr-only>這是翻譯</p>\n<p title'), ROWS,
      /no row for the data-tr-only unit "這是翻譯"/],
    ['a handler in a unit of the template', page.replace('有<strong>粗體</strong>的', '有<strong onclick="x()">粗體</strong>的'),
      ROWS.map((r) => r[0].startsWith('有') ? ['有<strong onclick="x()">粗體</strong>的', r[1], r[2]] : r), /the text "有.*" holds a script/],
    ['a row that is not three texts', page, [...ROWS, ['缺', 'Missing']], /row 5 is not three texts/],
  ];
  for (const [what, html, rows, message] of cases) {
    const { errors } = stagePageCopies(html, 'x.html', rows, { site });
    assert.ok(errors.some((e) => message.test(e)), `${what}: ${errors.join(' | ')}`);
  }
});

test('the estimate page preloads what its script imports, each module after its imports', () => {
  const list = preloadList('app.js', modules);
  const imported = new Set();
  for (const todo = ['app.js']; todo.length;) {
    const f = todo.pop();
    if (imported.has(f)) continue;
    imported.add(f);
    for (const m of modules[f].matchAll(/^(?:import|export)\s[^;]*?\sfrom\s+'\.\/([^']+)'/gms)) todo.push(m[1]);
  }
  imported.delete('app.js');
  assert.deepEqual([...list].sort(), [...imported].sort());
  for (const [i, name] of list.entries())
    for (const m of modules[name].matchAll(/^import\b[^;'"]*?\bfrom\s*'\.\/([^']+)'/gm)) assert.ok(list.indexOf(m[1]) < i, `${name} before ${m[1]}`);
  const { pages } = templatePages(web, modules);
  for (const { dir } of LANGS) {
    const html = pages[`${dir}index.html`];
    const up = dir ? '../' : './';
    assert.ok(html.includes(`${list.map((n) => `<link rel="modulepreload" href="${up}${n}">`).join('\n')}\n<script type="module" src="${up}app.js">`), dir);
  }
  assert.ok(!pages['machine.html'].includes('modulepreload'));
});
