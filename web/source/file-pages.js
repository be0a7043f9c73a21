// Which lines of the batch a source-panel page shows, and which file a line
// belongs to. Line numbers are the 1-based numbers of the concatenated line
// space of a batch; items are 0-based indexes into its list of lines. No page
// access here.

const validMap = (m) => Array.isArray(m) && m.length > 0;

// [lo, hi) of items shown on the page of file `active` (null: all programs).
// The clamp to `total` absorbs the missing last line of a file that ends
// without a line feed.
export function pageRange(fileMap, active, total) {
  const n = Math.max(0, Number(total) || 0);
  if (!validMap(fileMap) || active === null || active === undefined
    || !Number.isInteger(active) || active < 0 || active >= fileMap.length) return [0, n];
  const f = fileMap[active];
  const lo = Math.max(0, (Number(f.startLine) || 1) - 1);
  const hi = Math.min(n, lo + Math.max(0, Number(f.lines) || 0));
  return [Math.min(lo, n), Math.max(Math.min(lo, n), hi)];
}

// Index of the file whose half-open range holds line n, or -1. The first line
// of a file belongs to that file, never to the one before.
export function fileOfLine(fileMap, n) {
  if (!validMap(fileMap)) return -1;
  const line = Number(n);
  for (let i = 0; i < fileMap.length; ++i) {
    const start = Number(fileMap[i].startLine);
    if (start <= line && line < start + Number(fileMap[i].lines)) return i;
  }
  return -1;
}

// Line n of a batch as its own file numbers it, within a batch of several
// files; n itself for a single program or a line of no file.
export function ownLine(fileMap, n) {
  const line = Number(n) || 0;
  const i = validMap(fileMap) && fileMap.length > 1 ? fileOfLine(fileMap, line) : -1;
  return i < 0 ? line : line - Number(fileMap[i].startLine) + 1;
}

// Line n of a batch as its file numbers it: "name:L3" within a batch of
// several files, "L3" for a single program or a line of no file (line 0,
// which no program has, is "—").
export function lineLabel(fileMap, n) {
  const line = Number(n) || 0;
  if (line <= 0) return '—';
  const i = validMap(fileMap) && fileMap.length > 1 ? fileOfLine(fileMap, line) : -1;
  if (i < 0) return `L${line}`;
  return `${fileMap[i].name}:L${ownLine(fileMap, line)}`;
}

// A text saved with carriage returns alone as line ends, as the engine reads
// it: when the carriage returns that no line feed follows outnumber the line
// feeds, each of them ends a line. Any other text is returned as it is.
export function mendCrLineEnds(text) {
  if (typeof text !== 'string' || !text.includes('\r')) return text;
  let feeds = 0;
  let lone = 0;
  for (let i = 0; i < text.length; ++i) {
    const c = text.charCodeAt(i);
    if (c === 10) ++feeds;
    else if (c === 13 && text.charCodeAt(i + 1) !== 10) ++lone;
  }
  return lone > feeds ? text.replace(/\r(?!\n)/g, '\n') : text;
}

// The lines of a text that ends with a line feed, without a string for each
// line: the text and where each line ends; `at` cuts a line out when asked,
// as on an array. A program of some 240,000 lines split into strings keeps
// the page busy collecting them for a long pause.
export class LineText {
  constructor(text = '') {
    let count = 0;
    for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) ++count;
    const ends = new Uint32Array(count);
    for (let k = 0, i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) ends[k++] = i;
    this.text = text;
    this.ends = ends;
    this.length = count;
  }

  // Line `index` (0-based; negative counts from the end), or undefined.
  at(index) {
    const i = index < 0 ? index + this.length : index;
    if (!(i >= 0 && i < this.length)) return undefined;
    return this.text.slice(i === 0 ? 0 : this.ends[i - 1] + 1, this.ends[i]);
  }

  *[Symbol.iterator]() {
    for (let i = 0; i < this.length; ++i) yield this.at(i);
  }
}

// The lines of a batch for the source panel, in file order (a LineText). A
// file that came without its text (a desktop file too large to hand over)
// still holds its place in the line space: its lines are empty and its index
// is listed in `missing`, so every later line keeps its number. With every
// text present these are the joined text's lines, split at line feeds.
export function sourceLines(files, map) {
  const list = Array.isArray(files) ? files : [];
  const missing = [];
  list.forEach((f, i) => { if (typeof f?.text !== 'string') missing.push(i); });
  if (missing.length === list.length) return { lines: new LineText(), missing };
  const parts = list.map((f, i) => {
    if (typeof f.text !== 'string') return '\n'.repeat(Math.max(0, Number(map?.[i]?.lines) || 0));
    const text = mendCrLineEnds(f.text);
    return text.endsWith('\n') ? text : `${text}\n`;
  });
  return { lines: new LineText(parts.join('')), missing };
}
