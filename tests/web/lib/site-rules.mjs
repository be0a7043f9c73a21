// Reads the static host's _headers and _redirects files and matches request
// paths against them the way the host does: every matching header rule
// applies, and equal header names from several rules are joined by ", ".

export const MAX_RULES = 100;
export const MAX_LINE = 2000;

// Returns { rules: [{ pattern, line, headers: [[name, value]] }], errors: [] }.
export function parseHeaders(text) {
  const rules = [];
  const errors = [];
  text.split('\n').forEach((raw, i) => {
    const line = raw.replace(/\r$/, '');
    const n = i + 1;
    if (line.length > MAX_LINE) errors.push(`_headers:${n}: line longer than ${MAX_LINE} characters`);
    if (!line.trim() || line.trim().startsWith('#')) return;
    if (/^\s/.test(line)) {
      const rule = rules[rules.length - 1];
      const colon = line.indexOf(':');
      if (!rule) errors.push(`_headers:${n}: header line before any path`);
      else if (colon < 0) errors.push(`_headers:${n}: header line without ":"`);
      else rule.headers.push([line.slice(0, colon).trim(), line.slice(colon + 1).trim()]);
    } else {
      if (!line.startsWith('/')) errors.push(`_headers:${n}: path pattern must start with "/"`);
      rules.push({ pattern: line.trim(), line: n, headers: [] });
    }
  });
  if (rules.length > MAX_RULES) errors.push(`_headers: ${rules.length} rules, at most ${MAX_RULES}`);
  for (const r of rules) if (!r.headers.length) errors.push(`_headers:${r.line}: rule ${r.pattern} has no headers`);
  return { rules, errors };
}

// "*" matches any run of characters (also "/"), ":name" one path segment.
export function patternRegExp(pattern) {
  let re = '';
  for (let i = 0; i < pattern.length; ) {
    const c = pattern[i];
    if (c === '*') {
      re += '.*';
      i += 1;
    } else if (c === ':' && /[A-Za-z]/.test(pattern[i + 1] || '')) {
      let j = i + 1;
      while (j < pattern.length && /\w/.test(pattern[j])) j += 1;
      re += '[^/]+';
      i = j;
    } else {
      re += c.replace(/[.+?^${}()|[\]\\]/g, '\\$&');
      i += 1;
    }
  }
  return new RegExp(`^${re}$`);
}

export function matchingRules(rules, path) {
  return rules.filter((r) => patternRegExp(r.pattern).test(path));
}

// The response headers for `path`, as [[name, value]] in first-seen order.
export function headersFor(rules, path) {
  const joined = new Map();
  for (const r of matchingRules(rules, path)) {
    for (const [name, value] of r.headers) {
      const key = name.toLowerCase();
      const prev = joined.get(key);
      joined.set(key, prev ? [prev[0], `${prev[1]}, ${value}`] : [name, value]);
    }
  }
  return [...joined.values()];
}

// Returns { rules: [{ from, to, status, line }], errors }.
export function parseRedirects(text) {
  const rules = [];
  const errors = [];
  text.split('\n').forEach((raw, i) => {
    const line = raw.trim();
    if (!line || line.startsWith('#')) return;
    const parts = line.split(/\s+/);
    const status = Number(parts[2] ?? 302);
    if (parts.length < 2 || parts.length > 3 || ![301, 302, 303, 307, 308].includes(status))
      errors.push(`_redirects:${i + 1}: expected "<from> <to> [status]"`);
    else rules.push({ from: parts[0], to: parts[1], status, line: i + 1 });
  });
  return { rules, errors };
}

export function redirectFor(rules, path) {
  return rules.find((r) => r.from === path) ?? null;
}
