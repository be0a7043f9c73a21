// The site's pages are written once, in Traditional Chinese, as templates
// (web/pages/X.html) with a table of rows [zh, en, ja] keyed by the Chinese
// text (web/pages/X.text.js). Staging writes each page three times: /X.html,
// /en/X.html and /ja/X.html.
//
// A text node or a text attribute (title, aria-label, alt, placeholder,
// label, a <meta> content) is looked up by its text as written, blanks around
// it kept. An element marked data-tr holds inline markup and is looked up by
// its inner HTML as a whole; the mark itself is not staged. Outside those,
// the language copies differ only in <html lang>, og:locale, og:url, the
// canonical address, the language switch and the folder of shared files
// (./style.css becomes ../style.css; links to pages stay in their language).
//
// An element marked data-tr-only is a unit the Chinese page leaves out (a
// note that the page is a translation): it is staged in English and Japanese
// only. The comment <!-- modulepreload --> stands where the list of modules
// the page script imports goes.
//
// A Chinese text without a row, a row no text used, a translation holding an
// element or attribute its key lacks, and any script, style or on… handler
// in a translation stop the staging: a text edited in the template orphans
// its old translation instead of shipping it stale.

export const LANGS = [
  { code: 'zh', tag: 'zh-Hant', locale: 'zh_TW', dir: '', name: '中文' },
  { code: 'en', tag: 'en', locale: 'en_US', dir: 'en/', name: 'EN' },
  { code: 'ja', tag: 'ja', locale: 'ja_JP', dir: 'ja/', name: '日本語' },
];

const CJK = /[\u3040-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\uff00-\uffef\u3000-\u303f]/;
// data-empty is the text a script shows in an empty box.
const TEXT_ATTRS = new Set(['title', 'aria-label', 'alt', 'placeholder', 'label', 'content', 'data-empty']);
const VOID = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr']);
const RAW_TEXT = new Set(['script', 'style']);

const ATTR = /([^\s"'>\/=]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+)))?/g;

// The tokens of an HTML text, each with its source text: doctype, comment,
// open (name, attrs with their value's place in `raw`), close and text.
// Enough for the site's own hand-written pages; not a general parser.
export function tokenize(html) {
  const tokens = [];
  let i = 0;
  const text = (end) => {
    if (end > i) tokens.push({ type: 'text', raw: html.slice(i, end) });
    i = end;
  };
  while (i < html.length) {
    const lt = html.indexOf('<', i);
    if (lt < 0) {
      text(html.length);
      break;
    }
    text(lt);
    if (html.startsWith('<!--', i)) {
      const end = html.indexOf('-->', i + 4);
      if (end < 0) throw new Error(`comment without an end at ${i}`);
      tokens.push({ type: 'comment', raw: html.slice(i, end + 3) });
      i = end + 3;
      continue;
    }
    if (/^<!doctype/i.test(html.slice(i, i + 9))) {
      const end = html.indexOf('>', i);
      tokens.push({ type: 'doctype', raw: html.slice(i, end + 1) });
      i = end + 1;
      continue;
    }
    const close = /^<\/([A-Za-z][A-Za-z0-9-]*)\s*>/.exec(html.slice(i));
    if (close) {
      tokens.push({ type: 'close', name: close[1].toLowerCase(), raw: close[0] });
      i += close[0].length;
      continue;
    }
    const open = /^<([A-Za-z][A-Za-z0-9-]*)/.exec(html.slice(i));
    if (!open) {
      // A lone "<" in text.
      const next = html.indexOf('<', i + 1);
      tokens.push({ type: 'text', raw: html.slice(i, next < 0 ? html.length : next) });
      i = next < 0 ? html.length : next;
      continue;
    }
    // The end of the tag: the first ">" outside quotes.
    let j = i + open[0].length;
    let quote = '';
    for (; j < html.length; j++) {
      const c = html[j];
      if (quote) {
        if (c === quote) quote = '';
      } else if (c === '"' || c === "'") quote = c;
      else if (c === '>') break;
    }
    if (j >= html.length) throw new Error(`tag without an end at ${i}`);
    const raw = html.slice(i, j + 1);
    const name = open[1].toLowerCase();
    const attrs = [];
    const body = raw.slice(open[0].length, -1);
    ATTR.lastIndex = 0;
    for (let m; (m = ATTR.exec(body));) {
      const value = m[2] ?? m[3] ?? m[4];
      let at = -1;
      if (value !== undefined) at = open[0].length + m.index + m[0].length - value.length - (m[4] === undefined ? 1 : 0);
      attrs.push({ name: m[1].toLowerCase(), value: value ?? '', at, start: open[0].length + m.index, end: open[0].length + m.index + m[0].length });
    }
    tokens.push({ type: 'open', name, attrs, raw, selfClosing: VOID.has(name) || /\/>$/.test(raw) });
    i = j + 1;
    if (RAW_TEXT.has(name)) {
      const end = html.toLowerCase().indexOf(`</${name}`, i);
      text(end < 0 ? html.length : end);
    }
  }
  return tokens;
}

const attrOf = (tok, name) => tok.attrs.find((a) => a.name === name);

// The index of the end tag of the element opened at tokens[i] (i itself for
// a void element).
export function endOf(tokens, i) {
  const { name, selfClosing } = tokens[i];
  if (selfClosing) return i;
  let depth = 1;
  for (i++; i < tokens.length; i++) {
    const t = tokens[i];
    if (t.type === 'open' && t.name === name && !t.selfClosing) depth++;
    if (t.type === 'close' && t.name === name && --depth === 0) break;
  }
  return i;
}

export const isLanguageSwitch = (tok) => tok.type === 'open' && tok.name === 'nav' &&
  /(^|\s)langswitch(\s|$)/.test(attrOf(tok, 'class')?.value ?? '');
export const PRELOAD_MARK = '<!-- modulepreload -->';

// The tag with attribute values replaced (`values` maps attribute objects to
// their new text) and attributes dropped.
function rewriteTag(tok, values, drop = new Set()) {
  const edits = [];
  for (const a of tok.attrs) {
    if (drop.has(a)) {
      // Take the blank before the attribute with it.
      let s = a.start;
      while (s > 0 && /\s/.test(tok.raw[s - 1])) s--;
      edits.push([s, a.end, '']);
    } else if (values.has(a)) edits.push([a.at, a.at + a.value.length, values.get(a)]);
  }
  let out = tok.raw;
  for (const [s, e, t] of edits.sort((x, y) => y[0] - x[0])) out = out.slice(0, s) + t + out.slice(e);
  return out;
}

// What a piece of markup holds: its element names and attribute names, and
// whether it carries anything that runs.
function markupOf(html) {
  const elements = new Set();
  const attrs = new Set();
  let runs = false;
  for (const tok of tokenize(html)) {
    if (tok.type !== 'open') continue;
    elements.add(tok.name);
    if (RAW_TEXT.has(tok.name)) runs = true;
    for (const a of tok.attrs) {
      attrs.add(`${tok.name} ${a.name}`);
      if (/^on/.test(a.name) || a.name === 'style' || (/^(href|src|action|formaction)$/.test(a.name) && /^\s*javascript:/i.test(a.value)))
        runs = true;
    }
  }
  return { elements, attrs, runs };
}

// Checks a table of rows; returns { dicts: {en, ja}, errors }.
export function readRows(rows, page = '') {
  const errors = [];
  const dicts = { en: new Map(), ja: new Map() };
  rows.forEach((row, n) => {
    if (!Array.isArray(row) || row.length !== 3 || row.some((s) => typeof s !== 'string' || s === '')) {
      errors.push(`${page}: row ${n + 1} is not three texts [zh, en, ja]`);
      return;
    }
    const [zh, en, ja] = row;
    if (dicts.en.has(zh)) errors.push(`${page}: two rows for "${zh}"`);
    const key = markupOf(zh);
    if (key.runs) errors.push(`${page}: the text "${zh}" holds a script, a style or an event handler`);
    for (const [code, text] of [['en', en], ['ja', ja]]) {
      const m = markupOf(text);
      if (m.runs) errors.push(`${page}: the ${code} text of "${zh}" holds a script, a style or an event handler`);
      for (const e of m.elements) if (!key.elements.has(e)) errors.push(`${page}: the ${code} text of "${zh}" adds the element <${e}>`);
      for (const a of m.attrs) if (!key.attrs.has(a)) errors.push(`${page}: the ${code} text of "${zh}" adds the attribute ${a}`);
      dicts[code].set(zh, text);
    }
  });
  return { dicts, errors };
}

// The language switch of page `file` (e.g. "codes.html") in language `code`:
// links to the other two copies and the current language as plain text,
// marked as the template marks it (its aria-current, and a lang of its own
// when `ownLang`), the entries joined by `gap`.
export function languageSwitch(file, code, { gap = '\n', current = 'true', ownLang = false } = {}) {
  const here = LANGS.find((l) => l.code === code);
  const up = here.dir ? '../' : './';
  return LANGS.map((l) => l.code === code
    ? `<span aria-current="${current}"${ownLang ? ` lang="${l.tag}"` : ''}>${l.name}</span>`
    : `<a href="${up}${l.dir}${file}" hreflang="${l.tag}" lang="${l.tag}">${l.name}</a>`).join(gap);
}

// Rewrites a relative address of a shared file for a page one folder down;
// addresses of pages stay in the page's own folder.
function sharedPath(value) {
  if (!value.startsWith('./')) return value;
  const path = value.slice(2).split(/[?#]/)[0];
  return path.endsWith('.html') || path === '' ? value : `../${value.slice(2)}`;
}

// Writes the template `html` of page `file` in language `code` with the
// checked `dicts`; `used` collects the keys used. `site` is the public base
// address the template's og:url and canonical address start with; `preload`
// the modules the page script needs, written at <!-- modulepreload -->.
export function stagePage(html, file, code, dicts, { site, used = new Set(), preload = [] } = {}) {
  const lang = LANGS.find((l) => l.code === code);
  const dict = code === 'zh' ? null : dicts[code];
  const errors = [];
  const out = [];
  const tokens = tokenize(html);
  const translate = (text, where) => {
    const m = /^(\s*)([\s\S]*?)(\s*)$/.exec(text);
    const key = m[2];
    if (!key) return text;
    if (dicts.en.has(key)) {
      used.add(key);
      return dict ? m[1] + dict.get(key) + m[3] : text;
    }
    if (CJK.test(key)) errors.push(`${file}: no row for the ${where} "${key}"`);
    return text;
  };
  // Elements whose content is left as written: those in a language of their
  // own; the stack holds [name, ownLang].
  const stack = [];
  let ownLang = 0;
  for (let i = 0; i < tokens.length; i++) {
    const tok = tokens[i];
    if (tok.type === 'close') {
      while (stack.length) {
        const [name, own] = stack.pop();
        if (own) ownLang--;
        if (name === tok.name) break;
      }
      out.push(tok.raw);
      continue;
    }
    if (tok.type === 'text') {
      const inRaw = stack.length && RAW_TEXT.has(stack[stack.length - 1][0]);
      out.push(ownLang || inRaw ? tok.raw : translate(tok.raw, 'text'));
      continue;
    }
    if (tok.type === 'comment' && tok.raw === PRELOAD_MARK) {
      const up = lang.dir ? '../' : './';
      out.push(preload.map((name) => `<link rel="modulepreload" href="${up}${name}">`).join('\n'));
      continue;
    }
    if (tok.type !== 'open') {
      out.push(tok.raw);
      continue;
    }
    const values = new Map();
    const drop = new Set();
    const own = tok.name !== 'html' && Boolean(attrOf(tok, 'lang'));
    if (tok.name === 'html' && attrOf(tok, 'lang')) values.set(attrOf(tok, 'lang'), lang.tag);
    const prop = attrOf(tok, 'property')?.value;
    const rel = attrOf(tok, 'rel')?.value;
    for (const a of tok.attrs) {
      if (/^on/.test(a.name)) errors.push(`${file}: the template carries the event handler ${a.name}`);
      if (a.name === 'style') errors.push(`${file}: the template carries a style attribute`);
      if (a.name === 'content' && prop === 'og:locale') values.set(a, lang.locale);
      else if ((a.name === 'content' && prop === 'og:url') || (a.name === 'href' && rel === 'canonical')) {
        if (!a.value.startsWith(site)) errors.push(`${file}: ${a.value} is not an address of ${site}`);
        else values.set(a, site + lang.dir + a.value.slice(site.length));
      } else if (TEXT_ATTRS.has(a.name) && !own && !ownLang) {
        const t = translate(a.value, `${a.name} attribute`);
        if (t !== a.value) values.set(a, t);
      } else if ((a.name === 'href' || a.name === 'src') && lang.dir) values.set(a, sharedPath(a.value));
      else if (!TEXT_ATTRS.has(a.name) && !own && !ownLang && CJK.test(a.value))
        errors.push(`${file}: the ${a.name} attribute "${a.value}" holds Chinese but is not a text staging translates`);
    }
    if (tok.name === 'style') errors.push(`${file}: the template carries a <style> element`);
    if (tok.name === 'script') {
      if (attrOf(tok, 'type')?.value !== 'module' || !attrOf(tok, 'src')) errors.push(`${file}: the template carries an inline script`);
    }
    const only = attrOf(tok, 'data-tr-only');
    const tr = attrOf(tok, 'data-tr') ?? only;
    if (only && !lang.dir) {
      // Left out of the Chinese copy, with the line it stands on.
      const j = endOf(tokens, i);
      const inner = tokens.slice(i + 1, j).map((t) => t.raw).join('').trim();
      if (!dicts.en.has(inner)) errors.push(`${file}: no row for the data-tr-only unit "${inner}"`);
      else used.add(inner);
      const next = tokens[j + 1];
      if (next?.type === 'text' && next.raw.startsWith('\n')) next.raw = next.raw.slice(1);
      i = j;
      continue;
    }
    if (tr) drop.add(tr);
    out.push(rewriteTag(tok, values, drop));
    if (tok.selfClosing) continue;
    const langswitch = isLanguageSwitch(tok);
    if (tr || langswitch) {
      const j = endOf(tokens, i);
      const inner = tokens.slice(i + 1, j).map((t) => t.raw).join('');
      if (langswitch) {
        const m = /^(\s*)[\s\S]*?(\s*)$/.exec(inner);
        const first = /^\s*<[^>]*>[^<]*<\/\w+>(\s*)/.exec(inner);
        const span = tokenize(inner).find((t) => t.type === 'open' && attrOf(t, 'aria-current'));
        out.push(m[1] + languageSwitch(file, code, {
          gap: first ? first[1] : '\n',
          current: span ? attrOf(span, 'aria-current').value : 'true',
          ownLang: Boolean(span && attrOf(span, 'lang')),
        }) + m[2]);
      } else {
        const m = /^(\s*)([\s\S]*?)(\s*)$/.exec(inner);
        if (!dicts.en.has(m[2])) errors.push(`${file}: no row for the data-tr unit "${m[2]}"`);
        else out.push(translate(inner, 'data-tr unit'));
      }
      out.push(tokens[j]?.raw ?? '');
      i = j;
      continue;
    }
    stack.push([tok.name, own]);
    if (own) ownLang++;
  }
  return { text: out.join(''), errors };
}

// The three copies of a page: { 'X.html': text, 'en/X.html': …, 'ja/X.html': … }
// or errors.
export function stagePageCopies(html, file, rows, { site, preload = [] } = {}) {
  const { dicts, errors } = readRows(rows, file);
  const pages = {};
  const used = new Set();
  for (const { code, dir } of LANGS) {
    const r = stagePage(html, file, code, dicts, { site, used, preload });
    errors.push(...r.errors);
    pages[`${dir}${file}`] = r.text;
  }
  for (const key of dicts.en.keys()) if (!used.has(key)) errors.push(`${file}: the row "${key}" is used nowhere`);
  return { pages, errors: [...new Set(errors)] };
}

// The static imports of a module text, as written.
const STATIC_IMPORT = /^(?:import|export)\b[^;'"]*?\bfrom\s*(['"])([^'"\n]+)\1|^import\s*(['"])([^'"\n]+)\3/gm;

// The staged modules the page script `entry` loads before it runs, in the
// order of their imports, each after the modules it imports. `modules` maps
// staged names to their staged texts (imports written ./<name>.js).
export function preloadList(entry, modules) {
  const seen = new Set([entry]);
  const order = [];
  const visit = (name) => {
    for (const m of (modules[name] ?? '').matchAll(STATIC_IMPORT)) {
      const spec = m[2] ?? m[4];
      if (!spec.startsWith('./')) continue;
      const dep = spec.slice(2);
      if (seen.has(dep) || !(dep in modules)) continue;
      seen.add(dep);
      visit(dep);
      order.push(dep);
    }
  };
  visit(entry);
  return order;
}

// The elements of a template in order, as "name#id", outside data-tr units,
// translation-only units and the language switch: what each of the three
// copies of the page holds there.
export function pageShape(html) {
  const shape = [];
  const tokens = tokenize(html);
  for (let i = 0; i < tokens.length; i++) {
    const tok = tokens[i];
    if (tok.type !== 'open') continue;
    const id = attrOf(tok, 'id')?.value;
    const only = Boolean(attrOf(tok, 'data-tr-only'));
    if (!only) shape.push(id ? `${tok.name}#${id}` : tok.name);
    if (attrOf(tok, 'data-tr') || only || isLanguageSwitch(tok)) i = endOf(tokens, i);
  }
  return shape;
}
