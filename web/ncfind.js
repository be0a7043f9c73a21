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

// Ascending 1-based numbers of the lines the query hits: a query of digits
// names that line (when the program has it), anything else is looked for,
// case-blind, in the text outside comments.
export function findLines(srcLines, query) {
  const q = String(query ?? '').trim().toUpperCase();
  const lines = Array.isArray(srcLines) ? srcLines : [];
  if (q === '') return [];
  if (/^[0-9]+$/.test(q)) {
    const n = Number(q);
    return n >= 1 && n <= lines.length ? [n] : [];
  }
  // A case-blind pattern rejects most lines without building an upper-cased
  // copy; only lines with parentheses are stripped and compared again.
  const re = new RegExp(q.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), 'i');
  const out = [];
  for (let i = 0; i < lines.length; ++i) {
    const line = lines[i];
    if (!line || !re.test(line)) continue;
    if ((line.includes('(') || line.includes(')')) && !stripComments(line).toUpperCase().includes(q)) continue;
    out.push(i + 1);
  }
  return out;
}
