// Static checks over the shipped web files: texts passed to t() against the
// translation tables, placeholders kept by the translations, markup written
// only by rich.js, and pages without inline script, style or handlers.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { readdirSync, readFileSync } from 'node:fs';
import { basename, dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { DICT, keys } from '../../web/lib/i18n.js';

const web = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'web');

function walk(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? walk(join(dir, e.name)) : [join(dir, e.name)]);
}
const files = walk(web);
const scripts = files.filter((f) => /\.m?js$/.test(f));
const pages = files.filter((f) => f.endsWith('.html'));
const source = (f) => readFileSync(f, 'utf8');

// String literals: '…', "…" and template literals. A template literal with
// substitutions is matched whole (so that its backticks do not pair with
// others) but is no literal text itself.
const LITERAL = /'((?:\\.|[^'\\\n])*)'|"((?:\\.|[^"\\\n])*)"|`((?:\\.|\$\{[^`]*?\}|[^`\\$]|\$(?!\{))*)`/g;
const unescape = (s) => JSON.parse(`"${s.replace(/\\'/g, "'").replace(/\\`/g, '`').replace(/"/g, '\\"').replace(/\\\\"/g, '\\"')}"`);

function calls(text, name) {
  const out = [];
  const re = new RegExp(`(?<![\\w.$])${name}\\(\\s*(?:[\\w.$]+\\s*,\\s*)?('((?:\\\\.|[^'\\\\\\n])*)'|"((?:\\\\.|[^"\\\\\\n])*)")`, 'g');
  for (const m of text.matchAll(re)) out.push(unescape(m[2] ?? m[3]));
  return out;
}

test('every text given to t() or setRich() is a key of both tables', () => {
  const problems = [];
  for (const f of scripts) {
    if (basename(f) === 'i18n.js') continue;
    const text = source(f);
    for (const key of [...calls(text, 't'), ...calls(text, 'setRich')]) {
      for (const l of ['en', 'ja']) if (!DICT[l].has(key)) problems.push(`${relative(web, f)}: "${key}" has no ${l} entry`);
    }
  }
  assert.deepEqual(problems, []);
});

// Keys are grouped by the module that shows them; once a module's script is
// shipped, each of its keys must stand in some script as a literal (directly
// or in a data table).
test('every key of a shipped module is used by a script', () => {
  const text = source(join(web, 'lib', 'i18n.js'));
  const groups = new Map();
  let current = null;
  for (const line of text.split('\n')) {
    const head = line.match(/^ {2}\/\/ (\S+)$/);
    if (head) groups.set((current = head[1]), []);
    else if (current && line.startsWith('  [')) groups.get(current).push(JSON.parse(line.trim().replace(/,$/, ''))[0]);
  }
  assert.ok(groups.size > 0);
  const literals = new Set();
  for (const f of scripts) {
    if (basename(f) === 'i18n.js') continue;
    for (const m of source(f).matchAll(LITERAL)) {
      const raw = m[1] ?? m[2] ?? m[3];
      if (m[3] !== undefined && m[3].includes('${')) continue;
      try { literals.add(unescape(raw)); } catch { literals.add(raw); }
    }
  }
  const shipped = new Set(scripts.map((f) => basename(f).replace(/\.m?js$/, '')));
  const problems = [];
  for (const [module, list] of groups) {
    if (!shipped.has(module)) continue;
    for (const key of list) if (!literals.has(key)) problems.push(`${module}: "${key}" is used by no script`);
  }
  assert.deepEqual(problems, []);
});

test('translations keep the placeholders of their key', () => {
  const names = (s) => [...s.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
  const problems = [];
  for (const l of ['en', 'ja']) {
    for (const key of keys(l)) {
      const value = DICT[l].get(key);
      if (value && JSON.stringify(names(value)) !== JSON.stringify(names(key)))
        problems.push(`${l}: "${key}" -> "${value}"`);
      const tags = (s) => [...s.matchAll(/<\/?(\w+)/g)].map((m) => m[1]).join(',');
      if (value && tags(value) !== tags(key)) problems.push(`${l}: markup differs in "${key}"`);
    }
  }
  assert.deepEqual(problems, []);
});

test('only rich.js turns text into markup', () => {
  const problems = [];
  for (const f of scripts) {
    if (basename(f) === 'rich.js') continue;
    const text = source(f);
    for (const bad of ['innerHTML', 'outerHTML', 'insertAdjacentHTML', 'document.write', 'createContextualFragment', 'DOMParser'])
      if (text.includes(bad)) problems.push(`${relative(web, f)} uses ${bad}`);
  }
  assert.deepEqual(problems, []);
});

test('pages hold no inline script, style element, style attribute or handler attribute', () => {
  const problems = [];
  for (const f of pages) {
    const text = source(f);
    const at = (re, what) => {
      for (const m of text.matchAll(re)) problems.push(`${relative(web, f)}: ${what} at offset ${m.index}`);
    };
    at(/<script\b(?![^>]*\bsrc\s*=)[^>]*>/gi, 'inline script');
    at(/<style\b/gi, 'style element');
    at(/<[a-z][^>]*\sstyle\s*=/gi, 'style attribute');
    at(/<[a-z][^>]*\son[a-z]+\s*=/gi, 'event-handler attribute');
    at(/javascript:/gi, 'javascript: address');
  }
  assert.deepEqual(problems, []);
});
