// How a batch of several program files is run: concatenated into one
// program (a main program with its subprogram files) or estimated file by
// file as separate operations. Only the policy lives here; whether a file
// holds a program end is the engine's answer, carried in `hasProgramEnd`
// (absent when nobody asked, as for files read by the browser).

const hasEnd = (f) => f !== null && typeof f === 'object' && f.hasProgramEnd === true;
const flagged = (f) => f !== null && typeof f === 'object' && typeof f.hasProgramEnd === 'boolean';

// A wrong concatenation under-counts without a word (execution stops at the
// first program end), a wrong separation reports missing subprograms, which
// the user sees: so files of unknown kind are kept apart, and known files are
// joined only when exactly one of them ends the program.
export function classifyFiles(files) {
  const list = Array.isArray(files) ? files : [];
  const ends = list.filter(hasEnd).length;
  if (list.length <= 1) return { ends, concatenate: true };
  if (!list.every(flagged)) return { ends, concatenate: false };
  return { ends, concatenate: ends === 1 };
}

// `chosen`: null (let the policy decide), "main" or "ops".
export function decideMode(files, chosen) {
  const list = Array.isArray(files) ? files : [];
  const { ends, concatenate } = classifyFiles(list);
  if (list.length <= 1) return { ends, mode: 'main', concatenate: true, chosen: false };
  const given = chosen === 'main' || chosen === 'ops';
  const mode = given ? chosen : (concatenate ? 'main' : 'ops');
  return { ends, mode, concatenate: mode === 'main', chosen: given };
}

// The main program goes first: the picked index when valid, else the first
// file with a program end, else file 0. The others keep their order.
export function mainFirst(files, picked) {
  const list = Array.isArray(files) ? [...files] : [];
  let index = Number.isInteger(picked) && picked >= 0 && picked < list.length ? picked : list.findIndex(hasEnd);
  if (index < 0) index = 0;
  if (index === 0) return { files: list, moved: null, index: 0 };
  const [moved] = list.splice(index, 1);
  list.unshift(moved);
  return { files: list, moved, index };
}

// Line space of the batch in file order: every text ends with a line feed,
// so an empty file counts one line; a file without text (a desktop file too
// large to hand over) counts the lines the back end reported.
export function lineSpace(list) {
  let start = 1;
  const map = [];
  const texts = [];
  for (const f of list) {
    let lines;
    if (typeof f.text === 'string') {
      const text = f.text.endsWith('\n') ? f.text : `${f.text}\n`;
      texts.push(text);
      lines = 0;
      for (let i = text.indexOf('\n'); i !== -1; i = text.indexOf('\n', i + 1)) ++lines;
    } else {
      lines = Number(f.lines) || 0;
    }
    map.push({ name: f.name, startLine: start, lines });
    start += lines;
  }
  return { map, text: texts.join('') };
}
