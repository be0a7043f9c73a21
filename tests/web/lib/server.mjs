// Loopback static server for the browser tests. It serves a staged site tree
// the way the static host does: response headers come from the tree's own
// _headers file, _redirects rules are answered, "/x" serves "x.html" and
// "/dir/" serves "dir/index.html", and an unknown address gets 404.html with
// status 404 (a bare 404 while that page does not exist).
//
// Like the host, each file carries a tag of its content (ETag) and a request
// that names the tag the browser holds is answered 304 Not Modified: the
// scripts' "no-cache" then costs a question, not a new copy, and the browser
// keeps what it made of its copy (the compiled scripts of its code cache),
// as it does on the site.
//
// `extra` maps test-only addresses to { file, as }: the file is served at that
// address with the headers _headers gives for the address `as`, so a fixture
// page runs under the policy of a real page class. In place of `file`, an
// entry may give `serve(request)`, which picks the file per request, and
// `headers`, which are sent after those of `as`.

import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { extname, join, normalize, sep } from 'node:path';
import { headersFor, parseHeaders, parseRedirects, redirectFor } from './site-rules.mjs';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8',
  '.xml': 'application/xml',
  '.toml': 'text/plain; charset=utf-8',
  '.nc': 'text/plain; charset=utf-8',
};

function readRules(root, name, parse) {
  const file = join(root, name);
  if (!existsSync(file)) return [];
  const { rules, errors } = parse(readFileSync(file, 'utf8'));
  if (errors.length) throw new Error(errors.join('\n'));
  return rules;
}

function isFile(p) {
  try {
    return statSync(p).isFile();
  } catch {
    return false;
  }
}

export function resolveFile(root, path) {
  let rel;
  try {
    rel = decodeURIComponent(path);
  } catch {
    return null;
  }
  if (rel.includes('\0')) return null;
  const base = normalize(root + sep);
  const full = normalize(join(root, rel));
  if (!full.startsWith(base) && full !== normalize(root)) return null;
  const candidates = rel.endsWith('/') ? [join(full, 'index.html')] : [full, `${full}.html`, join(full, 'index.html')];
  return candidates.find(isFile) ?? null;
}

export async function startServer(root, { extra = {} } = {}) {
  const headerRules = readRules(root, '_headers', parseHeaders);
  const redirectRules = readRules(root, '_redirects', parseRedirects);
  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://127.0.0.1').pathname;
    const fixture = extra[path];
    const send = (status, file, headerPath, own = {}) => {
      for (const [name, value] of headersFor(headerRules, headerPath)) res.setHeader(name, value);
      for (const [name, value] of Object.entries(own)) res.setHeader(name, value);
      if (!res.hasHeader('content-type')) res.setHeader('Content-Type', TYPES[extname(file ?? '')] ?? 'application/octet-stream');
      const body = file ? readFileSync(file) : undefined;
      if (status === 200 && body) {
        const tag = `"${createHash('sha1').update(body).digest('base64url')}"`;
        res.setHeader('ETag', tag);
        if ((req.headers['if-none-match'] ?? '').split(/\s*,\s*/).includes(tag)) {
          res.writeHead(304);
          return res.end();
        }
      }
      res.writeHead(status);
      return res.end(req.method === 'HEAD' ? undefined : body);
    };
    if (fixture) return send(200, fixture.serve ? fixture.serve(req) : fixture.file, fixture.as, fixture.headers);
    const redirect = redirectFor(redirectRules, path);
    if (redirect) {
      for (const [name, value] of headersFor(headerRules, path)) res.setHeader(name, value);
      res.writeHead(redirect.status, { Location: redirect.to });
      return res.end();
    }
    const file = resolveFile(root, path);
    if (file) return send(200, file, path);
    const notFound = join(root, '404.html');
    if (isFile(notFound)) return send(404, notFound, '/404.html');
    res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
    return res.end('not found');
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return { origin, close: () => new Promise((ok) => server.close(ok)) };
}
