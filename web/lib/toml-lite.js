// A small reader and writer of machine files for the screens that edit one.
// It is not the judge of a file: the engine reads every text this module
// writes before it is used, and rejects what it cannot read. It knows the
// section names of a machine file but no value rules.
//
// The record tree: the root is a Map of the top-level keys and one entry per
// section; a single section ([canned]) is a Map of scalars, an array section
// ([[axes]]) an Array of such Maps in file order. Maps keep their keys in the
// order they were first set. A scalar is a string, a number, a boolean or a
// RawToken (a value the engine reads but this module does not, such as inf,
// kept as written so that it goes back unchanged).
//
// A path names one value: section, list index from 0 and key joined by dots,
// as in axes.0.cut_accel or canned.peck_clearance.

import { DICT, t } from './i18n.js';

export class RawToken {
  constructor(text) {
    this.text = String(text);
    Object.freeze(this);
  }

  toString() {
    return this.text;
  }
}

// --- reading ------------------------------------------------------------------

// Cuts the comment: the first '#' outside a quoted text. Inside quotes a
// backslash takes the next character with it, as in the engine, so \" does
// not end the text.
function cutComment(line) {
  let quoted = false;
  for (let i = 0; i < line.length; i++) {
    const c = line[i];
    if (c === '"') quoted = !quoted;
    else if (c === '\\' && quoted) i++;
    else if (c === '#' && !quoted) return line.slice(0, i);
  }
  return line;
}

const ESCAPED = { '\\': '\\', '"': '"', n: '\n', r: '\r', t: '\t', 0: '\0' };

// A quoted value with exactly the engine's escapes; null when the engine
// would not read it (unknown escape, no closing quote, more after it).
function quotedText(value) {
  let out = '';
  for (let i = 1; i < value.length; i++) {
    const c = value[i];
    if (c === '"') return i === value.length - 1 ? out : null;
    if (c === '\\') {
      const e = value[i + 1];
      if (e === undefined || !Object.hasOwn(ESCAPED, e)) return null;
      out += ESCAPED[e];
      i++;
    } else {
      out += c;
    }
  }
  return null;
}

const DECIMAL = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;
const INTEGER = /^[+-]?\d+$/;
const INT64_MIN = -(2n ** 63n);
const INT64_MAX = 2n ** 63n - 1n;

function scalar(value) {
  if (value.startsWith('"')) {
    const text = quotedText(value);
    return text === null ? new RawToken(value) : text;
  }
  if (value === 'true') return true;
  if (value === 'false') return false;
  const digits = value.replaceAll('_', '');
  if (!DECIMAL.test(digits)) return new RawToken(value);
  // The engine reads a literal without point or exponent as a 64-bit
  // integer; one beyond that range stays as written, so it is refused again.
  if (INTEGER.test(digits)) {
    const n = BigInt(digits);
    if (n < INT64_MIN || n > INT64_MAX) return new RawToken(value);
  }
  return Number(digits);
}

// The name between the opening and the first closing brackets; null for a
// header without them or with an empty name.
function headerName(line, open, close) {
  const end = line.indexOf(close, open.length);
  if (end < 0) return null;
  const name = line.slice(open.length, end).trim();
  return name === '' ? null : name;
}

// The record tree of a machine-file text. Never fails: what it does not
// understand it skips.
export function readToml(text) {
  const root = new Map();
  let current = root;
  const source = typeof text === 'string' ? text : String(text ?? '');
  for (const raw of source.split('\n')) {
    const line = cutComment(raw).trim();
    if (line === '') continue;
    if (line.startsWith('[[')) {
      const name = headerName(line, '[[', ']]');
      if (name === null) continue;
      let list = root.get(name);
      if (!Array.isArray(list)) {
        list = [];
        root.set(name, list);
      }
      current = new Map();
      list.push(current);
    } else if (line.startsWith('[')) {
      const name = headerName(line, '[', ']');
      if (name === null) continue;
      current = new Map();
      // A repeated single section replaces the earlier one.
      root.delete(name);
      root.set(name, current);
    } else {
      const eq = line.indexOf('=');
      if (eq < 0) continue;
      current.set(line.slice(0, eq).trim(), scalar(line.slice(eq + 1).trim()));
    }
  }
  return root;
}

// --- paths --------------------------------------------------------------------

const INDEX = /^(?:0|[1-9]\d*)$/;

function step(holder, name) {
  if (holder instanceof Map) return holder.has(name) ? holder.get(name) : undefined;
  if (Array.isArray(holder) && INDEX.test(name)) {
    const i = Number(name);
    return i < holder.length ? holder[i] : undefined;
  }
  return undefined;
}

// The value at the path, or undefined when any step is missing.
export function getByPath(tree, path) {
  let at = tree;
  for (const name of String(path ?? '').split('.')) {
    at = step(at, name);
    if (at === undefined) return undefined;
  }
  return at;
}

const isSection = (v) => v instanceof Map || Array.isArray(v);
const LINE_BREAK = /[\r\n]/;

function isScalar(v) {
  if (typeof v === 'string' || typeof v === 'number' || typeof v === 'boolean') return true;
  return v instanceof RawToken && !LINE_BREAK.test(v.text);
}

// Stores the value at the path and answers true; answers false and stores
// nothing when a parent on the way is missing or is not a record, when the
// path names a whole section, or when the value or the key cannot stand on
// one line of a machine file.
export function setByPath(tree, path, value) {
  const names = String(path ?? '').split('.');
  const key = names.pop();
  if (key === '' || LINE_BREAK.test(key) || !isScalar(value)) return false;
  let parent = tree;
  for (const name of names) {
    parent = step(parent, name);
    if (parent === undefined) return false;
  }
  if (!(parent instanceof Map) || isSection(parent.get(key))) return false;
  parent.set(key, value);
  return true;
}

// --- writing ------------------------------------------------------------------

const ROOT_KEYS = ['schema', 'id', 'name', 'calibration', 'controller', 'rapid_in_position_time'];
const SECTION_ORDER = [
  'axes', 'motion_models', 'dynamics',
  'kinematics', 'joint',
  'work_offset', 'reference_point', 'tool_length', 'tool_offset', 'measured',
  'non_cutting', 'canned',
];

const ESCAPE = { '\\': '\\\\', '"': '\\"', '\n': '\\n', '\r': '\\r', '\t': '\\t', '\0': '\\0' };

// Quoted with the engine's escapes only; every other character as it is
// (the engine takes other control characters literally).
const quote = (s) => `"${s.replace(/[\\"\n\r\t\0]/g, (c) => ESCAPE[c])}"`;

// The shortest decimal form that reads back to the same double (JavaScript's
// own: exponent below 1e-6 and from 1e21). An integral value beyond the
// engine's 64-bit integers gets a fraction so that it is read as a real.
function formatNumber(v) {
  if (Number.isNaN(v)) return 'nan';
  if (v === Infinity) return 'inf';
  if (v === -Infinity) return '-inf';
  const s = String(v);
  if (Number.isInteger(v) && Math.abs(v) >= 2 ** 63 && !s.includes('e')) return `${s}.0`;
  return s;
}

function formatValue(v) {
  if (typeof v === 'string') return quote(v);
  if (typeof v === 'number') return formatNumber(v);
  if (typeof v === 'boolean') return v ? 'true' : 'false';
  if (v instanceof RawToken) return v.text;
  return null;
}

function writeEntries(out, record) {
  for (const [key, value] of record) {
    const text = isSection(value) ? null : formatValue(value);
    if (text !== null) out.push(`${key} = ${text}`);
  }
}

function writeSection(out, name, value) {
  const records = Array.isArray(value) ? value : [value];
  const header = Array.isArray(value) ? `[[${name}]]` : `[${name}]`;
  for (const record of records) {
    if (!(record instanceof Map)) continue;
    out.push('', header);
    writeEntries(out, record);
  }
}

// Header texts hold paths from outside (probe reports, forms): a line break
// in one must not end the comment.
const oneLine = (s) => String(s).replace(/[\r\n]/g, ' ');

// One translated comment line of the header.
const note = (text) => `# ${text}`;

// The keys of the `[[measured]]` records: values the timing probes or a fit
// measured on the machine.
function measuredKeys(root) {
  const list = root.get('measured');
  if (!Array.isArray(list)) return [];
  const keys = list.filter((r) => r instanceof Map && typeof r.get('key') === 'string').map((r) => oneLine(r.get('key')));
  return [...new Set(keys)];
}

function header(changed, probed, measured) {
  const out = [
    note(t('由 Tarnwick 的機台建立頁面產生。')),
    note(t('格式與 machines/templates/ 底下的範本相同 ——')),
    note(t('CLI、桌面版與網頁版讀進去的方式完全一樣。')),
    '#',
  ];
  const probedRows = probed instanceof Map ? [...probed] : Object.entries(probed ?? {});
  const changedPaths = [...new Set(Array.from(changed ?? [], oneLine))].sort();
  if (probedRows.length > 0) {
    out.push(note(t('由 P1 語意探測程式讀出的欄位（來源等級 T1 參數檔）：')));
    const rows = probedRows.map(([path, param]) => [oneLine(path), oneLine(param)]);
    rows.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
    for (const [path, param] of rows) out.push('#   ' + path + t('  ← 參數 ') + param);
    out.push('#');
  }
  if (measured.length > 0) {
    out.push(note(t('在機台上量到的欄位（來源等級 T2 實測校正）：')));
    for (const key of measured) out.push(`#   ${key}`);
    out.push('#');
  }
  if (changedPaths.length > 0) {
    out.push(note(t('你自己填的欄位（來源等級 user_entered）：')));
    for (const path of changedPaths) out.push(`#   ${path}`);
    out.push(note(t('其餘欄位沿用構型範本的假設值（T0）。')));
  } else if (probedRows.length === 0 && measured.length === 0) {
    out.push(note(t('尚未修改任何欄位 —— 內容與所選的構型範本相同（T0）。')));
  } else {
    out.push(note(t('其餘欄位沿用構型範本的假設值（T0）。')));
  }
  out.push('');
  return out;
}

// Machine-file text of the tree. `changed`: the paths the user typed;
// `probed`: path -> parameter number of what the P1 probe read (a Map or an
// object). Both feed only the header; the values come from the tree.
//
// Keys and sections the writer does not know are written too, after the
// known ones, so that the engine still sees (and names) them.
export function writeToml(tree, changed, probed) {
  const root = tree instanceof Map ? tree : new Map();
  const out = header(changed, probed, measuredKeys(root));
  const rootScalars = [...root].filter(([, v]) => !isSection(v));
  const known = new Map(rootScalars.filter(([k]) => ROOT_KEYS.includes(k)));
  writeEntries(out, ROOT_KEYS.filter((k) => known.has(k)).map((k) => [k, known.get(k)]));
  writeEntries(out, rootScalars.filter(([k]) => !ROOT_KEYS.includes(k)));
  for (const name of SECTION_ORDER) {
    if (isSection(root.get(name))) writeSection(out, name, root.get(name));
  }
  for (const [name, value] of root) {
    if (isSection(value) && !SECTION_ORDER.includes(name)) writeSection(out, name, value);
  }
  out.push('');
  return out.join('\n');
}

// --- patching a file in force ---------------------------------------------------

// Two scalars that the engine reads the same: a base line whose value still
// equals the tree's stays byte for byte (36_000, -350.0, its comment).
function sameScalar(a, b) {
  if (a instanceof RawToken || b instanceof RawToken) {
    return a instanceof RawToken && b instanceof RawToken && a.text === b.text;
  }
  if (typeof a === 'number' && typeof b === 'number') return a === b || (Number.isNaN(a) && Number.isNaN(b));
  return a === b;
}

// Where each record of the tree stands in the base text. Walks the lines as
// readToml does; a single section given twice maps only its last copy (the
// one readToml keeps), the earlier copy stays as written.
function mapLines(lines) {
  const keyLines = [];  // { at, holder: [section, index] | [], key, raw }
  const lastLine = new Map();  // holder id -> last header or key line
  const arrayCounts = new Map();
  const singleCopies = new Map();
  let holder = [];
  let lastReal = -1;
  let firstHeader = -1;
  const id = (h) => h.join('\u0000');
  lines.forEach((rawLine, at) => {
    const line = cutComment(rawLine).trim();
    if (line === '') return;
    if (line.startsWith('[[')) {
      const name = headerName(line, '[[', ']]');
      if (name === null) return;
      const index = arrayCounts.get(name) ?? 0;
      arrayCounts.set(name, index + 1);
      holder = [name, index];
    } else if (line.startsWith('[')) {
      const name = headerName(line, '[', ']');
      if (name === null) return;
      const copy = (singleCopies.get(name) ?? 0) + 1;
      singleCopies.set(name, copy);
      holder = [name, -copy];
    } else {
      const eq = line.indexOf('=');
      if (eq < 0) return;
      keyLines.push({ at, holder, key: line.slice(0, eq).trim(), raw: line.slice(eq + 1).trim() });
      lastLine.set(id(holder), at);
      lastReal = at;
      return;
    }
    if (firstHeader < 0) firstHeader = at;
    lastLine.set(id(holder), at);
    lastReal = at;
  });
  // A single section's live copy is its last one.
  const live = (h) => h.length === 0 || h[1] >= 0 || -h[1] === singleCopies.get(h[0]);
  return { keyLines, lastLine, arrayCounts, singleCopies, lastReal, firstHeader, live, id };
}

function recordOf(tree, holder) {
  if (holder.length === 0) return tree;
  const [name, index] = holder;
  const value = tree.get(name);
  if (index < 0) return value instanceof Map ? value : null;
  return Array.isArray(value) && value[index] instanceof Map ? value[index] : null;
}

// The base text with the tree's values in it. Every base line whose value the
// tree keeps stays byte for byte, comments, blanks and line ends included; a
// changed value is replaced in place (what stands after it, a trailing
// comment, stays); a key the record gained goes after the record's last line;
// records and sections the base lacks go after the last real record, so that
// commented-out examples below it stay where they were. New lines take the
// base's line end (CRLF when the base uses it).
export function patchToml(base, tree) {
  const source = typeof base === 'string' ? base : String(base ?? '');
  const root = tree instanceof Map ? tree : new Map();
  const lines = source.split('\n');
  const crlf = lines.length > 1 && lines.slice(0, -1).every((l) => l.endsWith('\r'));
  const map = mapLines(lines);
  const seen = new Map();  // holder id -> keys the base has
  for (const entry of map.keyLines) {
    if (!map.live(entry.holder)) continue;
    const hid = map.id(entry.holder);
    if (!seen.has(hid)) seen.set(hid, new Set());
    seen.get(hid).add(entry.key);
    const record = recordOf(root, entry.holder);
    if (!record || !record.has(entry.key)) continue;
    const value = record.get(entry.key);
    if (isSection(value) || sameScalar(scalar(entry.raw), value)) continue;
    const text = formatValue(value);
    if (text === null) continue;
    const rawLine = lines[entry.at];
    const start = rawLine.indexOf(entry.raw, rawLine.indexOf('=') + 1);
    lines[entry.at] = rawLine.slice(0, start) + text + rawLine.slice(start + entry.raw.length);
  }

  // Lines to insert after a base line (index -1: before the first line).
  const after = new Map();
  const insert = (at, more) => {
    if (more.length === 0) return;
    if (!after.has(at)) after.set(at, []);
    after.get(at).push(...more);
  };
  const newKeys = (record, hid) => {
    const out = [];
    for (const [key, value] of record) {
      if (seen.get(hid)?.has(key) || isSection(value)) continue;
      const text = formatValue(value);
      if (text !== null) out.push(`${key} = ${text}`);
    }
    return out;
  };

  // Root keys the base lacks: after its last root key, else before the
  // first section header.
  const rootAt = map.lastLine.has('') ? map.lastLine.get('') : map.firstHeader >= 0 ? map.firstHeader - 1 : map.lastReal;
  insert(rootAt, newKeys(root, ''));

  const tail = [];
  const names = [...SECTION_ORDER.filter((n) => root.has(n)), ...[...root.keys()].filter((n) => !SECTION_ORDER.includes(n))];
  for (const name of names) {
    const value = root.get(name);
    if (Array.isArray(value)) {
      const known = map.arrayCounts.get(name) ?? 0;
      value.forEach((record, index) => {
        if (!(record instanceof Map)) return;
        if (index < known) {
          insert(map.lastLine.get(map.id([name, index])), newKeys(record, map.id([name, index])));
        } else {
          writeSection(tail, name, [record]);
        }
      });
    } else if (value instanceof Map) {
      const copies = map.singleCopies.get(name) ?? 0;
      if (copies > 0) insert(map.lastLine.get(map.id([name, -copies])), newKeys(value, map.id([name, -copies])));
      else writeSection(tail, name, value);
    }
  }
  insert(map.lastReal, tail);

  const eol = crlf ? '\r' : '';
  const out = [];
  for (const line of after.get(-1) ?? []) out.push(line + eol);
  lines.forEach((line, at) => {
    out.push(line);
    for (const more of after.get(at) ?? []) out.push(more + eol);
  });
  return out.join('\n');
}

// The machine editor's text: its header over the patched base (a template or
// the last calibration reply), so the base's comments go to the user too.
export function writeEditedToml(base, tree, changed, probed) {
  const text = patchToml(base, tree);
  const lines = header(changed, probed, measuredKeys(tree instanceof Map ? tree : new Map()));
  const eol = /\r\n/.test(text.slice(0, text.indexOf('\n') + 1)) ? '\r\n' : '\n';
  return lines.join(eol) + eol + text;
}

// The block on top of a file in force that lists the paths typed on the
// estimate page. A file that already has one gets the union, so applying
// twice leaves one block.
const ENTRY_TITLE = '以下欄位是在工時估算頁面填入的（來源等級 user_entered）：';

function isEntryTitle(line, titles) {
  const s = line.replace(/\r$/, '');
  return titles.some((title) => s === `# ${title}`);
}

export function withEntryBlock(text, paths) {
  const source = typeof text === 'string' ? text : String(text ?? '');
  const wanted = new Set(Array.from(paths ?? [], oneLine));
  const lines = source.split('\n');
  const eol = lines.length > 1 && lines[0].endsWith('\r') ? '\r' : '';
  let rest = lines;
  // A file written on a page in another language has the title in that one.
  const all = [ENTRY_TITLE, DICT.en.get(ENTRY_TITLE), DICT.ja.get(ENTRY_TITLE)].filter(Boolean);
  if (lines.length > 0 && isEntryTitle(lines[0], all)) {
    let end = 1;
    for (; end < lines.length; end++) {
      const s = lines[end].replace(/\r$/, '');
      if (!s.startsWith('#   ')) break;
      wanted.add(s.slice(4));
    }
    if (end < lines.length && lines[end].replace(/\r$/, '') === '') end++;
    rest = lines.slice(end);
  }
  if (wanted.size === 0) return rest.join('\n');
  const block = [note(t(ENTRY_TITLE)), ...[...wanted].sort().map((p) => `#   ${p}`), ''].map((l) => l + eol);
  return [...block, ...rest].join('\n');
}
