// Finds the reads of a page check that follow an action without a wait: a
// click, key, typed text, selection, toggle, drop or resize starts handlers
// that may finish later (a promise, an animation frame, a worker's answer),
// so the state a check asserts after one must be waited for, never read at
// once.
//
// The source is cut into statements (a line, joined with the next ones while
// a bracket it opened stays open; a line that ends by opening a block is a
// statement of its own). After a statement that acts, the next statement
// that reads the page is a finding unless a statement that waits came in
// between. A statement waits when it calls a wait (waitFor…, wait…, until…,
// poll…) or a helper of the same file or of tests/web/lib whose body does,
// or when it is a loop that asks the page until it answers. A read that asks
// until the page says it (eventually, lib/eventually.mjs) waits for itself only:
// a read after it still has to wait. A call
// into the page whose answer is dropped reads nothing. A
// read that is by nature already settled (the value of the field just
// filled) says so with a comment "at once:" and why, on its line or the line
// before.

const ACTION = new RegExp([
  String.raw`\.(click|dblclick|press|type|fill|selectOption|check|uncheck|setChecked|setInputFiles|dispatchEvent|dragTo|tap)\(`,
  String.raw`\bkeyboard\.(press|type|down|up|insertText)\(`,
  String.raw`\bmouse\.(click|dblclick|down|up|move|wheel)\(`,
  String.raw`\bsetViewportSize\(`,
].join('|'));

const READ = new RegExp(String.raw`\bawait\s+(?:text\(|[^;]*?\.(?:textContent|innerText|innerHTML|inputValue|getAttribute|isVisible|isHidden|isChecked|isEnabled|isDisabled|count|evaluate|evaluateAll|boundingBox|title|screenshot|allTextContents|allInnerTexts)\()`);

// The page's clock run forward (page.clock.runFor …) runs its timers and
// frames up to a time at which it then stands still: a wait.
const WAIT = /\b(?:wait\w*|until\w*|poll\w*)\(|\.waitFor\w*\(|\bclock\.(?:runFor|fastForward|runToLast|runAll)\(/;

const AT_ONCE = /\/\/.*\bat once:/;

// The text with comments, strings and template literals blanked (same
// length, line feeds kept), so brackets and names inside them do not count.
function blank(source) {
  let out = '';
  let i = 0;
  const n = source.length;
  const keep = (s) => s.replace(/[^\n]/g, ' ');
  while (i < n) {
    const c = source[i];
    const next = source[i + 1];
    if (c === '/' && next === '/') {
      const end = source.indexOf('\n', i);
      const stop = end < 0 ? n : end;
      out += source.slice(i, stop);  // comments stay readable for the markers
      i = stop;
    } else if (c === '/' && next === '*') {
      const end = source.indexOf('*/', i + 2);
      const stop = end < 0 ? n : end + 2;
      out += keep(source.slice(i, stop));
      i = stop;
    } else if (c === "'" || c === '"' || c === '`') {
      let j = i + 1;
      while (j < n && source[j] !== c) {
        if (source[j] === '\\') j += 1;
        else if (c !== '`' && source[j] === '\n') break;
        j += 1;
      }
      out += c + keep(source.slice(i + 1, j)) + (j < n ? source[j] : '');
      i = j + 1;
    } else {
      out += c;
      i += 1;
    }
  }
  return out;
}

// The code of a line without its comment.
const code = (line) => line.replace(/\/\/.*$/, '');

// Statements: { first, last (0-based lines), text (blanked), raw }.
function statements(source) {
  const blanked = blank(source).split('\n');
  const raw = source.split('\n');
  const out = [];
  let i = 0;
  while (i < blanked.length) {
    const first = i;
    let depth = 0;
    let text = '';
    for (;;) {
      const line = code(blanked[i]);
      text += line + '\n';
      for (const ch of line) {
        if (ch === '(' || ch === '[') depth += 1;
        else if (ch === ')' || ch === ']') depth -= 1;
      }
      // A block opened by a test, a loop or a helper holds statements of its
      // own; one opened inside a call into the page (evaluate, a wait's
      // condition) belongs to that call.
      const opensBlock = /\{\s*$/.test(line) && !/\b(?:evaluate|evaluateAll|evaluateHandle|waitForFunction)\(/.test(text);
      i += 1;
      if (depth <= 0 || opensBlock || i >= blanked.length) break;
    }
    out.push({ first, last: i - 1, text, raw: raw.slice(first, i).join('\n') });
  }
  return out;
}

// The functions defined in `source`: { name, body (blanked) }.
function definitions(source) {
  const blanked = blank(source);
  const defs = [];
  const start = /(?:async\s+)?function\s+([\w$]+)\s*\(|(?:const|let)\s+([\w$]+)\s*=\s*(?:async\s*)?(?:\([^)]*\)|[\w$]+)\s*=>/g;
  for (let m; (m = start.exec(blanked));) {
    const name = m[1] ?? m[2];
    let at = blanked.indexOf('{', m.index + m[0].length - 1);
    const arrowBody = m[2] !== undefined && !/^\s*\{/.test(blanked.slice(m.index + m[0].length));
    let end;
    if (arrowBody || at < 0) {
      end = blanked.indexOf('\n', m.index);
      end = end < 0 ? blanked.length : end;
      at = m.index;
    } else {
      let depth = 0;
      for (end = at; end < blanked.length; end += 1) {
        if (blanked[end] === '{') depth += 1;
        else if (blanked[end] === '}' && --depth === 0) break;
      }
    }
    defs.push({ name, body: blanked.slice(at, end + 1) });
  }
  return defs;
}

// Names of the functions defined in `source` whose bodies wait, given the
// names already known to wait (helpers of other files).
export function waitingHelpers(source, known = new Set()) {
  const defs = definitions(source);
  const waiting = new Set(known);
  for (let grew = true; grew;) {
    grew = false;
    for (const { name, body } of defs) {
      if (waiting.has(name)) continue;
      if (WAIT.test(body) || [...waiting].some((w) => new RegExp(String.raw`\b${w}\(`).test(body))) {
        waiting.add(name);
        grew = true;
      }
    }
  }
  return waiting;
}

// Names of the functions defined in `source` that read the page without
// waiting (`text(page, id)`), given the names already known to read.
export function readingHelpers(source, known = new Set()) {
  const waiting = waitingHelpers(source);
  const reading = new Set(known);
  for (const { name, body } of definitions(source)) {
    if (waiting.has(name)) continue;
    if (/\.(?:textContent|innerText|inputValue|getAttribute|isVisible|isHidden|isChecked|isEnabled|isDisabled|count|evaluate|evaluateAll)\(/.test(body)) reading.add(name);
  }
  return reading;
}

// Names of the functions defined in `source` that act (press Tab until a
// field has the focus, fill a form), given the names already known to act.
export function actingHelpers(source, known = new Set()) {
  const acting = new Set(known);
  for (const { name, body } of definitions(source)) if (ACTION.test(body)) acting.add(name);
  return acting;
}

const callOf = (names) => (names.size > 0 ? new RegExp(String.raw`\b(?:${[...names].join('|')})\(`) : null);

// The findings of one source: { line (1-based), read, after (the action's
// line) }. `helpers` are names of functions that wait, `readers` of
// functions that read and `actors` of functions that act, defined elsewhere.
export function unwaitedReads(source, helpers = new Set(), readers = new Set(), actors = new Set()) {
  const waiting = waitingHelpers(source, helpers);
  const helperCall = callOf(waiting);
  const acting = actingHelpers(source, actors);
  const actorCall = callOf(acting);
  const readerCall = callOf(new Set([...readingHelpers(source, readers)].filter((name) => !acting.has(name))));
  const asserting = new Set(definitions(source).filter(({ body }) => /\bassert\./.test(body)).map(({ name }) => name));
  const rawLines = source.split('\n');
  const findings = [];
  let acted = null;
  for (const s of statements(source)) {
    // A loop that asks the page until it answers is a wait too.
    const polls = /^\s*(?:for|while)\s*\(.*\bawait\b/s.test(s.text);
    // A read that waits for its own state is one read: the next one waits too.
    if (/\beventually\(/.test(s.text)) continue;
    const waits = polls || WAIT.test(s.text) || (helperCall !== null && helperCall.test(s.text));
    if (waits) {
      acted = null;
      continue;
    }
    // A helper defined here reads nothing where it is defined; a helper or a
    // test begins with nothing done.
    if (/^\s*(?:const|let)\s+[\w$]+\s*=\s*async\b|^\s*(?:export\s+)?(?:async\s+)?function\b|^\s*test\(/.test(s.text)) {
      acted = null;
      continue;
    }
    if (ACTION.test(s.text) || (actorCall !== null && actorCall.test(s.text))) {
      acted = s.first + 1;
      continue;
    }
    // A call into the page whose answer is dropped reads nothing, nor does a
    // helper's that asserts nothing.
    if (/^\s*await\s+[^;]*?\.(?:evaluate|evaluateAll)\(/.test(s.text)) continue;
    const bare = /^\s*await\s+([\w$]+)\(/.exec(s.text);
    if (bare && !asserting.has(bare[1]) && /\);\s*$/.test(s.text.trim())) continue;
    const reads = READ.test(s.text) || (readerCall !== null && new RegExp(String.raw`\bawait\s+${readerCall.source}`).test(s.text));
    if (acted !== null && reads) {
      const marked = AT_ONCE.test(s.raw) || (s.first > 0 && AT_ONCE.test(rawLines[s.first - 1]));
      if (!marked) findings.push({ line: s.first + 1, read: s.raw.trim().split('\n')[0], after: acted });
    }
    // A test's end forgets its actions.
    if (/^\s*\}\);?\s*$/.test(s.text)) acted = null;
  }
  return findings;
}
