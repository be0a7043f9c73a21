// Search in the NC text of the source panel: codes outside comments, or a
// line number. No page access.

// Drops everything inside parentheses, nested ones included; an unclosed "("
// hides the rest of the line. ";" is kept: in Fanuc programs it ends a block,
// and what follows is still program text.
export function stripComments(line) {
  const s = String(line ?? '');
  if (!s.includes('(')) return s.replace(/\)/g, '');
  let out = '';
  let depth = 0;
  for (const ch of s) {
    if (ch === '(') ++depth;
    else if (ch === ')') depth = Math.max(0, depth - 1);
    else if (depth === 0) out += ch;
  }
  return out;
}

// Line k of file entry `f` of a file map as a line of the batch, when the
// file and the batch have it.
function lineOfFile(f, k, total) {
  if (!(k >= 1) || k > Number(f.lines)) return [];
  const n = Number(f.startLine) + k - 1;
  return n >= 1 && n <= total ? [n] : [];
}

// Ascending 1-based numbers of the lines (an array or a LineText) the query
// hits: a query of digits names that line (when the program has it),
// anything else is looked for, case-blind, in the text outside comments. In
// a batch of several files (`fileMap`) a line goes by the number its file
// gives it: "name:L3" names line 3 of that file, and digits a line of file
// `active` when a file's page is shown.
export function findLines(srcLines, query, fileMap = null, active = null) {
  const raw = String(query ?? '').trim();
  const q = raw.toUpperCase();
  const lines = typeof srcLines?.at === 'function' && Number.isInteger(srcLines.length) ? srcLines : [];
  if (q === '') return [];
  const files = Array.isArray(fileMap) && fileMap.length > 1 ? fileMap : null;
  if (files) {
    const label = /^(.*):L([0-9]+)$/i.exec(raw);
    const named = label ? files.find((f) => f.name === label[1]) : undefined;
    if (named) return lineOfFile(named, Number(label[2]), lines.length);
    if (/^[0-9]+$/.test(q) && Number.isInteger(active) && files[active]) {
      return lineOfFile(files[active], Number(q), lines.length);
    }
  }
  if (/^[0-9]+$/.test(q)) {
    const n = Number(q);
    return n >= 1 && n <= lines.length ? [n] : [];
  }
  // A case-blind pattern rejects most lines without building an upper-cased
  // copy; only lines with parentheses are stripped and compared again.
  const re = new RegExp(q.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), 'i');
  const out = [];
  for (let i = 0; i < lines.length; ++i) {
    const line = lines.at(i);
    if (!line || !re.test(line)) continue;
    if ((line.includes('(') || line.includes(')')) && !stripComments(line).toUpperCase().includes(q)) continue;
    out.push(i + 1);
  }
  return out;
}
