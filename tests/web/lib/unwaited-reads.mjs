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
    // The code with its strings (comments cut where `text` cuts them): the
    // same length as `text`, so offsets found on one slice the other.
    const src = raw.slice(first, i).map((l, k) => l.slice(0, code(blanked[first + k]).length)).join('\n') + '\n';
    out.push({ first, last: i - 1, text, src, raw: raw.slice(first, i).join('\n') });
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

// ---- Waits that cannot fail ------------------------------------------------
//
// A wait for a state (eventually) passes on its first read when the state
// already holds: a check that a state stays as it was after an action must
// therefore come after a positive effect of that action is seen, or it
// passes before the action's handlers have run. A statement that follows an
// action, before any wait or eventually for a state the action brings about,
// is a finding when it waits (eventually) for a state the same test already
// knew to hold right before: the last assertion, eventually or read of the
// same expression in the test expected the same value (the same text, or
// the name the value read then was kept in), and no script run in the page
// since could have changed it. The action's effect is seen by a wait for
// the same read known to answer otherwise before, for a value that differs
// from one kept before the action, by any other wait (waitFor…), or by a
// wait for a state never read before, unless a script the test ran in the
// page (its answer dropped: a fake engine's answer, a failure) came before
// the action with no other action between: that script may have set the
// state, which then held before the action too. Reads compare as written,
// with `() =>`, `async` and `await` left out and a function's bare name
// called.

// The arguments of the call whose parenthesis opens at `open` of `text`:
// slices of `src` (the same text with its strings), trimmed.
function callArguments(text, src, open) {
  const args = [];
  let depth = 0;
  let from = open + 1;
  for (let k = open; k < text.length; k += 1) {
    const ch = text[k];
    if (ch === '(' || ch === '[' || ch === '{') depth += 1;
    else if (ch === ')' || ch === ']' || ch === '}') {
      depth -= 1;
      if (depth === 0) {
        args.push(src.slice(from, k).trim());
        break;
      }
    } else if (ch === ',' && depth === 1) {
      args.push(src.slice(from, k).trim());
      from = k + 1;
    }
  }
  return args.filter((a) => a !== '');
}

const squeeze = (s) => s.replace(/\s+/g, '');
function readKey(read) {
  let r = squeeze(read).replace(/^async/, '').replace(/^\(\)=>/, '').replace(/^await/, '');
  if (/^\{return(?:await)?(.*);?\}$/.test(r)) r = /^\{return(?:await)?(.*?);?\}$/.exec(r)[1];
  if (/^[\w$.]+$/.test(r)) r += '()';
  return r;
}

const SCRIPT_CHANGES = /[^=!<>]=(?![=>])|\+\+|--|\.(?:click|dispatchEvent|focus|blur|splice|push|pop|shift|unshift|remove|append\w*|set\w*|clear|delete|add|toggle|replace\w*)\(/;
const ASSERT_READ = /\bassert\.(equal|strictEqual|deepEqual|deepStrictEqual|match|ok)\(\s*await\b/;
const KEEP_READ = /^\s*(?:const|let|var)?\s*([\w$]+)\s*=\s*await\s+(?!eventually\()/;
const SHOWN_WAIT = /^\s*await\s+([\w$.]+)\.locator\(\s*('[^'\n]*'|"[^"\n]*")\s*(?:,\s*\{[^}]*\})?\s*\)\.waitFor\(\s*(?:\{\s*state:\s*'visible'\s*\})?\s*\);?\s*$/;

// A state that says a value differs from one kept before: `(v) => v !== kept`,
// `kept + 1`.
function changedFrom(want, kept) {
  const m = /^\(?([\w$]+)\)?=>(?:\1!==?([\w$]+)|([\w$]+)!==?\1)$|^([\w$]+)[+-]\d+$/.exec(want);
  return m !== null && kept.has(m[2] ?? m[3] ?? m[4]);
}

// What a statement says holds: { key, want } (want as written), or null.
function knownState(s) {
  const ev = /\beventually\(/.exec(s.text);
  if (ev) {
    const [read, want] = callArguments(s.text, s.src, ev.index + ev[0].length - 1);
    return read !== undefined && want !== undefined ? { key: readKey(read), want: squeeze(want) } : null;
  }
  const as = ASSERT_READ.exec(s.text);
  if (as) {
    const [read, want] = callArguments(s.text, s.src, s.text.indexOf('(', as.index));
    if (read === undefined) return null;
    if (as[1] === 'ok') return { key: readKey(read), want: 'true' };
    return want !== undefined ? { key: readKey(read), want: squeeze(want) } : null;
  }
  // A wait for an element to show (waitFor with no state, or the state
  // 'visible') says it is visible, whatever text it was waited for with.
  const shown = SHOWN_WAIT.exec(s.src);
  if (shown) return { key: readKey(`${shown[1]}.locator(${shown[2]}).isVisible()`), want: 'true' };
  const kept = KEEP_READ.exec(s.text);
  if (kept && READ.test(s.text)) {
    const read = s.src.slice(s.text.indexOf('await', kept.index) + 'await'.length).trim().replace(/;\s*$/, '');
    return { key: readKey(read), want: kept[1] };
  }
  return null;
}

// The findings of one source: { line (1-based), read, after (the action's
// line) } for each eventually after an action whose state held before it.
export function foregoneWaits(source, helpers = new Set(), actors = new Set()) {
  const waiting = waitingHelpers(source, helpers);
  const helperCall = callOf(waiting);
  const actorCall = callOf(actingHelpers(source, actors));
  const findings = [];
  let known = new Map();
  let kept = new Set();
  let scripted = null;
  let acted = null;
  for (const s of statements(source)) {
    if (/^\s*test\(/.test(s.text) || /^\s*(?:const|let)\s+[\w$]+\s*=\s*async\b|^\s*(?:export\s+)?(?:async\s+)?function\b/.test(s.text)) {
      known = new Map();
      kept = new Set();
      scripted = null;
      acted = null;
      continue;
    }
    const state = knownState(s);
    const isEventually = /\beventually\(/.test(s.text);
    const before = state === null ? undefined : known.get(state.key);
    const stays = isEventually && state !== null && before === state.want;
    // A state never read before counts as the action's effect, unless a
    // script the test ran in the page just before the action may have
    // brought it about.
    const changed = before !== undefined ? before !== state.want : !scripted || (state !== null && changedFrom(state.want, kept));
    if (acted !== null && stays) {
      findings.push({ line: s.first + 1, read: s.raw.trim().split('\n')[0], after: acted });
    } else if (isEventually ? changed
      : /^\s*(?:for|while)\s*\(.*\bawait\b/s.test(s.text) || WAIT.test(s.text) || (helperCall !== null && helperCall.test(s.text))) {
      acted = null;  // the action's effect is seen
    } else if (!isEventually && (ACTION.test(s.text) || (actorCall !== null && actorCall.test(s.text)))) {
      scripted = scripted === 'before' ? 'first' : null;
      acted = s.first + 1;
    }
    // A script run in the page that writes, calls a method that changes
    // its object or dispatches may change what it shows: what was known
    // before it is known no longer.
    if (/\.(?:evaluate|evaluateAll|evaluateHandle)\(/.test(s.text) && SCRIPT_CHANGES.test(s.text)) known = new Map();
    // A script whose answer is dropped drives the page (a fake engine's
    // answer, a failure): what it set and the test never read may still
    // hold after the next action.
    if (/^\s*await\s+[^;]*?\.(?:evaluate|evaluateAll)\(/.test(s.text)) scripted = 'before';
    if (state !== null) known.set(state.key, state.want);
    const keeps = /^\s*(?:const|let|var)\s+([\w$]+)\s*=\s*\(?\s*await\s+(?!eventually\()/.exec(s.text);
    if (keeps) kept.add(keeps[1]);
  }
  return findings;
}

// ---- The window checks (C++) ----------------------------------------------
//
// The same rule for the checks of the desktop window: after a statement that
// acts on the window (a click of the pointer, a drop, a resize, a navigation,
// a web process ended, a dialog or bar answered, a held command let go, or a
// script run in the page that clicks, dispatches an event, navigates, writes
// a text or value, or sends a command it does not await), the next statement
// that reads (asks the page with js/js_json, or asserts) is a finding unless
// a statement that waits came in between. A statement waits when it calls a
// function of the file whose body waits (a deadline on the steady clock, or
// a script that asks the page until a deadline), or runs a script that does,
// or one that awaits the answer of the command it sends, or hands a command
// to the back end directly (invoke_handler answers when it is done). A pause
// (pump_for) is no wait. The same "at once:" comment, on the read's line or
// in the comment just above it, marks a read settled by nature.

const CPP_ACTION = new RegExp(String.raw`\b(?:${[
  'click_at', 'click_element', 'x_click',                                   // the pointer
  'dispatch_drop', 'dispatch_drag_enter', 'dispatch_drag_leave',            // drops
  'gtk_window_resize',                                                      // resizes
  'webkit_web_view_load_uri', 'webkit_web_view_reload', 'webkit_web_view_terminate_web_process',  // the view
  'gtk_button_clicked', 'gtk_dialog_response', 'gtk_info_bar_response',     // the shell's own widgets
  'g_gate\\.open',                                                         // a held command let go
].join('|')})\(`);
const CPP_DEADLINE = /\bsteady_clock::now\(\)\s*\+|\bDate\.now\(\)\s*\+/;
const CPP_PAGE_CALL = /\bjs(?:_json)?\(/;
const CPP_ASSERT = /\b(?:EXPECT|ASSERT)_\w+\(/;
const JS_ACTS = /\.click\(\)|\.dispatchEvent\(|\blocation\.href\s*=[^=]|\.(?:textContent|value|checked)\s*=[^=]/;
// The primitives that run a script and answer it: whether a call of one
// waits for a state depends on its script, not on their own bodies.
const CPP_PRIMITIVES = new Set(['js', 'js_json']);
// A pause runs the loop for a time, whatever the window shows: no wait.
const CPP_PAUSES = new Set(['pump_for']);

// The C++ text cut in three: the code with comments and literals blanked,
// the code with only comments blanked, and the literals' contents with the
// offset each starts at.
function blankCpp(source) {
  let code = '';
  let text = '';
  const literals = [];
  const n = source.length;
  const keep = (s) => s.replace(/[^\n]/g, ' ');
  let i = 0;
  while (i < n) {
    const c = source[i];
    const next = source[i + 1];
    const raw = /^(?:u8|[uUL])?R"([^()\\\s]{0,16})\(/.exec(source.slice(i, i + 24));
    if (raw && !/[\w]/.test(source[i - 1] ?? ' ')) {
      const close = `)${raw[1]}"`;
      const start = i + raw[0].length;
      const end = source.indexOf(close, start);
      const stop = end < 0 ? n : end + close.length;
      const content = source.slice(start, end < 0 ? n : end);
      literals.push({ at: i, text: content });
      code += raw[0] + keep(content) + (end < 0 ? '' : close);
      text += source.slice(i, stop);
      i = stop;
    } else if (c === '/' && next === '/') {
      const end = source.indexOf('\n', i);
      const stop = end < 0 ? n : end;
      code += keep(source.slice(i, stop));
      text += keep(source.slice(i, stop));
      i = stop;
    } else if (c === '/' && next === '*') {
      const end = source.indexOf('*/', i + 2);
      const stop = end < 0 ? n : end + 2;
      code += keep(source.slice(i, stop));
      text += keep(source.slice(i, stop));
      i = stop;
    } else if (c === '"' || (c === "'" && !/[0-9A-Fa-f]/.test(source[i - 1] ?? ' '))) {
      let j = i + 1;
      while (j < n && source[j] !== c && source[j] !== '\n') j += source[j] === '\\' ? 2 : 1;
      if (c === '"') literals.push({ at: i, text: source.slice(i + 1, j) });
      code += c + keep(source.slice(i + 1, j)) + (j < n ? source[j] : '');
      text += source.slice(i, j + 1);
      i = j + 1;
    } else {
      code += c;
      text += c;
      i += 1;
    }
  }
  return { code: code.slice(0, n), text: text.slice(0, n), literals };
}

// Statements of C++ code: { first, last (0-based lines), start, end
// (offsets) }: a line, joined with the next ones while a bracket it opened
// stays open.
function cppStatements(code) {
  const lines = code.split('\n');
  const out = [];
  let offset = 0;
  let i = 0;
  while (i < lines.length) {
    const first = i;
    const start = offset;
    let depth = 0;
    for (;;) {
      for (const ch of lines[i]) {
        if (ch === '(' || ch === '[') depth += 1;
        else if (ch === ')' || ch === ']') depth -= 1;
      }
      offset += lines[i].length + 1;
      i += 1;
      if (depth <= 0 || i >= lines.length) break;
    }
    out.push({ first, last: i - 1, start, end: offset });
  }
  return out;
}

const CPP_KEYWORDS = new Set(['if', 'for', 'while', 'switch', 'catch', 'return', 'else', 'do', 'sizeof']);
const CPP_FUNCTION = /^[ \t]*(?:[\w:<>,*&]+[ \t]+)+[*&]?(~?\w+)\s*\([^;{}]*\)\s*(?:const\s*)?(?:override\s*)?\{/gm;
const CPP_LAMBDA = /\b(?:const\s+)?auto\s+(\w+)\s*=\s*\[[^\]]*\]\s*(?:\([^)]*\))?\s*(?:->\s*[\w:<>]+\s*)?\{/g;

// The functions and named lambdas of C++ code: { name, start, end } of
// their bodies (offsets), found on the blanked code.
function cppDefinitions(code) {
  const defs = [];
  for (const pattern of [CPP_FUNCTION, CPP_LAMBDA]) {
    pattern.lastIndex = 0;
    for (let m; (m = pattern.exec(code));) {
      if (CPP_KEYWORDS.has(m[1]) || /^(?:TEST|TEST_F|TEST_P)$/.test(m[1])) continue;
      const open = m.index + m[0].length - 1;
      let depth = 0;
      let end = open;
      for (; end < code.length; end += 1) {
        if (code[end] === '{') depth += 1;
        else if (code[end] === '}' && --depth === 0) break;
      }
      defs.push({ name: m[1], start: open, end: end + 1 });
    }
  }
  return defs;
}

// The contents of the literals that start between two offsets: the
// scripts a statement runs in the page.
const scriptsIn = (literals, start, end) => literals.filter((l) => l.at >= start && l.at < end).map((l) => l.text).join('\n');

// Whether a script acts on the page without waiting inside itself for what
// it started: it clicks, dispatches, navigates or writes, or sends a command
// whose answer it does not await.
const scriptActs = (script) => JS_ACTS.test(script) || /\.invoke\(/.test(script.replace(/\bawait\s+[\w$.]*\.invoke\(/g, ''));
// Whether a script waits: it asks the page until a deadline, or awaits the
// answer of the command it sends.
const scriptWaits = (script) => CPP_DEADLINE.test(script) || /\bawait\s+[\w$.]*\.invoke\(/.test(script);

// Names of the functions of C++ `source` that wait and that act, given the
// names already known (functions of other files).
export function windowHelpers(source, known = { waits: new Set(), acts: new Set() }) {
  const { code, text, literals } = blankCpp(source);
  const defs = cppDefinitions(code);
  const waits = new Set(known.waits);
  const acts = new Set(known.acts);
  const calls = (names, body) => [...names].some((w) => new RegExp(String.raw`\b${w}\(`).test(body));
  for (let grew = true; grew;) {
    grew = false;
    for (const { name, start, end } of defs) {
      if (waits.has(name) || CPP_PRIMITIVES.has(name) || CPP_PAUSES.has(name)) continue;
      const body = code.slice(start, end);
      const script = scriptsIn(literals, start, end);
      if (CPP_DEADLINE.test(text.slice(start, end)) || scriptWaits(script) || calls(waits, body)) {
        waits.add(name);
        grew = true;
      }
    }
  }
  for (const { name, start, end } of defs) {
    const body = code.slice(start, end);
    if (!CPP_PRIMITIVES.has(name) && (CPP_ACTION.test(body) || calls(acts, body))) acts.add(name);
  }
  return { waits, acts };
}

// The findings of one C++ source of window checks: { line (1-based), read,
// after (the action's line) }.
export function unwaitedWindowReads(source, known = { waits: new Set(), acts: new Set() }) {
  const { code, literals } = blankCpp(source);
  const { waits, acts } = windowHelpers(source, known);
  const callOf = (names) => (names.size > 0 ? new RegExp(String.raw`\b(?:${[...names].join('|')})\(`) : null);
  const waitCall = callOf(waits);
  const actCall = callOf(acts);
  const rawLines = source.split('\n');
  // A read is marked settled by "at once:" on its line or in the comment
  // just above it.
  const marked = (first, last) => {
    if (rawLines.slice(first, last + 1).some((l) => AT_ONCE.test(l))) return true;
    for (let k = first - 1; k >= 0 && /^\s*\/\//.test(rawLines[k]); k -= 1) if (AT_ONCE.test(rawLines[k])) return true;
    return false;
  };
  const findings = [];
  let acted = null;
  for (const s of cppStatements(code)) {
    const stmt = code.slice(s.start, s.end);
    if (stmt.trim() === '') continue;
    const script = scriptsIn(literals, s.start, s.end);
    const runsScript = CPP_PAGE_CALL.test(stmt);
    // A test, a function or a named lambda begins with nothing done, and
    // one that ends leaves nothing done.
    if (/^\s*(?:TEST(?:_F|_P)?\()/.test(stmt) || /^\}/.test(stmt) || /^\s*(?:const\s+)?auto\s+\w+\s*=\s*\[/.test(stmt)
        || (/\{\s*$/.test(stmt) && (CPP_FUNCTION.lastIndex = 0, CPP_FUNCTION.test(stmt)))) {
      acted = null;
      continue;
    }
    // A command handed to the back end directly answers when it is done.
    const waited = (waitCall !== null && waitCall.test(stmt)) || (runsScript && scriptWaits(script))
      || /\binvoke_handler\(/.test(stmt);
    if (waited) {
      acted = null;
      continue;
    }
    // A script whose answer is dropped reads nothing, nor does one that
    // answers a constant.
    const dropped = /^\s*js(?:_json)?\(/.test(stmt);
    const answers = runsScript && !dropped && /\breturn\b(?!\s*(?:true|false|null|\d+)\s*;)/.test(script);
    if (CPP_ACTION.test(stmt) || (actCall !== null && actCall.test(stmt)) || (runsScript && scriptActs(script))) {
      // A script that acts and answers what the page shows at once reads
      // without a wait itself.
      if (runsScript && scriptActs(script) && answers && !marked(s.first, s.last)) {
        findings.push({ line: s.first + 1, read: rawLines[s.first].trim(), after: s.first + 1 });
      }
      acted = s.first + 1;
      continue;
    }
    const reads = (runsScript && !dropped) || CPP_ASSERT.test(stmt);
    if (acted !== null && reads && !marked(s.first, s.last)) {
      findings.push({ line: s.first + 1, read: rawLines[s.first].trim(), after: acted });
    }
  }
  return findings;
}
