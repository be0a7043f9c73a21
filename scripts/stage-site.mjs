#!/usr/bin/env node
// Stages the web site: copies web/ into an output folder, writes the
// operator's settings into the host and crawler files, the pages and the
// forms' config.js, and puts the built WebAssembly engine beside the page
// scripts as tarn_wasm.wasm when one is given. The committed files carry the
// reserved .example defaults; a setting that is not an https address stops the
// build with a message.
//
// The hosted database's key reaches every visitor's browser, so only a
// publishable key is taken: a token whose role is not the anonymous one and a
// secret key stop the build.
//
// The page modules sit in folders by page and layer in the source (lib/,
// engine/, estimate/ …) and import one another across them; the site serves
// them all from its root under their own names, so staging puts each one
// there and points its relative imports at ./<name>.js. A second module of
// the same name, or an import or module URL that names nothing the site
// serves, stops the build.
//
// The pages with texts (every page but 404.html) are written once, as a
// Chinese template in pages/ with the table of their English and Japanese
// texts beside it; staging writes each in the three languages (page-lang.mjs)
// and gives a page that names <!-- modulepreload --> the list of modules its
// script imports.
//
// usage: node stage-site.mjs <web dir> <out dir> [--site=URL] [--hostdb=URL] [--hostdb-key=KEY]
//                            [--contact=MAIL] [--download=URL] [--module=FILE] [--three=DIR]
//
// With --three (the installed npm package folder of three.js) the 3-D library
// is vendored into vendor/three/ of the site: nothing is fetched at run time
// and node_modules is never served.

import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { basename, dirname, join, posix } from 'node:path';
import { safeBase } from '../web/forms/hostdb.js';
import { LANGS, PRELOAD_MARK, preloadList, stagePageCopies } from './page-lang.mjs';

export const DEFAULT_SITE = 'https://tarn.example/';
export const DEFAULT_DOWNLOAD = 'https://downloads.tarn.example/tarn-desktop-setup.exe';
export const DEFAULT_CONTACT = 'contact@tarn.example';

const PLAIN = /^[A-Za-z0-9._~%/-]*$/;

// An https address with a host, and nothing that could break out of a
// header line, a redirect rule or an XML text.
export function checkHttps(what, value, { originOnly = false } = {}) {
  let url;
  try {
    url = new URL(value);
  } catch {
    return `${what} must be an https address: "${value}"`;
  }
  if (url.protocol !== 'https:' || !url.hostname || url.username || url.password || url.search || url.hash)
    return `${what} must be an https address: "${value}"`;
  if (!PLAIN.test(url.pathname) || /[\s"'<>&;,]/.test(value))
    return `${what} holds characters that are not allowed: "${value}"`;
  if (originOnly && (url.pathname !== '/' || value.endsWith('/')))
    return `${what} must be an origin (https://host[:port], no path): "${value}"`;
  return null;
}

// The hosted database's address: https (plain http only on this machine, for
// a stand-in under test), either the bare base or its "/rest/v1" address.
// Returns [origin, null] or [null, error].
export function checkHostdb(value) {
  let url;
  try {
    url = new URL(value);
  } catch {
    return [null, `hosted database address must be an https address: "${value}"`];
  }
  if (!safeBase(value) || !url.hostname || url.username || url.password || url.search || url.hash || /[\s"'<>&;,]/.test(value))
    return [null, `hosted database address must be an https address: "${value}"`];
  if (!/^\/(rest\/v1\/?)?$/.test(url.pathname))
    return [null, `hosted database address must be the base address or its /rest/v1 address: "${value}"`];
  return [url.origin, null];
}

const b64url = (s) => Buffer.from(s.replace(/-/g, '+').replace(/_/g, '/'), 'base64').toString('utf8');

// Only a key that may be public: a token of the anonymous role, or a
// publishable key. A secret key, or a token of any other role, would give
// every visitor the operator's rights.
export function checkHostdbKey(key) {
  if (!/^[A-Za-z0-9._-]+$/.test(key)) return 'hosted database key holds characters that are not allowed';
  if (key.startsWith('eyJ')) {
    const parts = key.split('.');
    let claims = null;
    try {
      claims = parts.length === 3 ? JSON.parse(b64url(parts[1])) : null;
    } catch {
      claims = null;
    }
    if (!claims || typeof claims !== 'object') return 'hosted database key is not a readable token';
    if (claims.role !== 'anon')
      return `hosted database key has the role "${claims.role}"; only a key of the anonymous role may ship with the site`;
    return null;
  }
  if (/^sb_secret_/i.test(key))
    return 'hosted database key is a secret key; only the publishable key may ship with the site';
  return null;
}

export function checkContact(mail) {
  return /^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}$/.test(mail) ? null : `contact address is not a mail address: "${mail}"`;
}

// The forms' settings module.
export function configModule({ url = '', key = '', version = '0.3.1' } = {}) {
  return '// Written by scripts/stage-site.mjs from the build settings; not edited by hand.\n' +
    `export const HOSTDB_URL = ${JSON.stringify(url)};\n` +
    `export const HOSTDB_ANON_KEY = ${JSON.stringify(key)};\n` +
    `export const ENGINE_VERSION = ${JSON.stringify(version)};\n`;
}

// `pages` maps page paths to their texts: the public site address and the
// contact address are written into them.
export function applySettings(files, { site = DEFAULT_SITE, hostdb = '', hostdbKey = '', contact = DEFAULT_CONTACT,
  download = DEFAULT_DOWNLOAD, pages = {} } = {}) {
  const errors = [];
  for (const [what, value, opts] of [['site address', site, {}], ['download address', download, {}]]) {
    const e = checkHttps(what, value, opts);
    if (e) errors.push(e);
  }
  let origin = '';
  const before = errors.length;
  if (hostdb) {
    const [o, e] = checkHostdb(hostdb);
    if (e) errors.push(e);
    else origin = o;
  }
  if (hostdbKey) {
    const e = checkHostdbKey(hostdbKey);
    if (e) errors.push(e);
  }
  if (errors.length === before && Boolean(hostdb) !== Boolean(hostdbKey))
    errors.push('the hosted database needs both its address and its key');
  const ce = checkContact(contact);
  if (ce) errors.push(ce);
  if (errors.length) return { errors };
  const base = site.endsWith('/') ? site.slice(0, -1) : site;
  const defaultBase = DEFAULT_SITE.slice(0, -1);
  const out = { ...files };
  out['_headers'] = files['_headers'].replaceAll("connect-src 'none'", `connect-src ${origin || "'none'"}`);
  out['config.js'] = configModule({ url: hostdb, key: hostdbKey });
  const outPages = {};
  for (const [path, text] of Object.entries(pages))
    outPages[path] = text.replaceAll(DEFAULT_SITE, `${base}/`).replaceAll(DEFAULT_CONTACT, contact);
  out.pages = outPages;
  out['_redirects'] = files['_redirects'].replaceAll(DEFAULT_DOWNLOAD, download);
  out['robots.txt'] = files['robots.txt'].replaceAll(defaultBase, base);
  out['sitemap.xml'] = files['sitemap.xml'].replaceAll(`<loc>${defaultBase}`, `<loc>${base}`);
  return { errors, files: out };
}

// The Content-Security-Policy each exact address of _headers gives.
export function headerPolicies(headers) {
  const policies = new Map();
  let paths = [];
  let inHeaders = false;
  for (const line of headers.split('\n')) {
    if (!line.trim() || line.startsWith('#')) continue;
    if (!/^\s/.test(line)) {
      if (inHeaders) paths = [];
      inHeaders = false;
      paths.push(line.trim());
      continue;
    }
    inHeaders = true;
    const m = line.trim().match(/^Content-Security-Policy:\s*(.*)$/i);
    if (m) for (const p of paths) policies.set(p, m[1]);
  }
  return policies;
}

// A page served from an address that no header rule names (another spelling
// of its path) still runs under its policy: the page carries it as a <meta>
// too, right after its character set. frame-ancestors has no effect there
// and is left out of the copy; the header keeps it.
export const POLICY_META = '<meta http-equiv="Content-Security-Policy" content="';
export function withPolicyMeta(path, text, policies) {
  const policy = policies.get(`/${path}`);
  if (!policy) return { error: `${path}: _headers gives no Content-Security-Policy for /${path}` };
  const anchor = '<meta charset="utf-8">\n';
  if (!text.includes(anchor)) return { error: `${path}: no <meta charset="utf-8"> line to put the policy after` };
  if (text.includes(POLICY_META)) return { error: `${path}: already carries a policy of its own` };
  const kept = policy.split(';').map((d) => d.trim()).filter((d) => d && !/^frame-ancestors\b/i.test(d));
  return { text: text.replace(anchor, `${anchor}${POLICY_META}${kept.join('; ')}">\n`) };
}

const SETTINGS_FILES = ['_headers', '_redirects', 'robots.txt', 'sitemap.xml'];
// The engine's file name in the site, beside tarn.js.
export const MODULE_FILE = 'tarn_wasm.wasm';

// The page templates and their text tables: source only, never served.
export const TEMPLATE_FOLDER = 'pages';

// The pages the templates stage, by path in the site.
function templateOutputs(webDir) {
  const dir = join(webDir, TEMPLATE_FOLDER);
  if (!existsSync(dir)) return [];
  return readdirSync(dir).filter((n) => n.endsWith('.html')).flatMap((n) => LANGS.map((l) => `${l.dir}${n}`));
}

function htmlFiles(dir, rel = '') {
  return readdirSync(join(dir, rel), { withFileTypes: true }).flatMap((e) => {
    const path = rel ? `${rel}/${e.name}` : e.name;
    if (e.isDirectory()) return path === TEMPLATE_FOLDER ? [] : htmlFiles(dir, path);
    return e.name.endsWith('.html') ? [path] : [];
  });
}

// Stages `webDir` into `outDir` with the settings; returns the errors (none
// when staged).
// three.js as the site carries it: the two minified builds untouched, the
// trackball and orbit controls with their bare 'three' import pointed at the
// module build beside them, the licence, and SHA256SUMS of the package's own
// files (paths inside the package), so the copy can be checked against npm.
export const THREE_VERSION = '0.185.1';
export const THREE_DIR = 'vendor/three';
export const THREE_FILES = [
  ['build/three.module.min.js', 'copy'],
  ['build/three.core.min.js', 'copy'],
  ['examples/jsm/controls/TrackballControls.js', 'rewrite'],
  ['examples/jsm/controls/OrbitControls.js', 'rewrite'],
  ['LICENSE', 'copy'],
];
const BARE_IMPORT = "from 'three';";
export const LOCAL_IMPORT = "from './three.module.min.js';";

export function rewriteThreeImport(name, text) {
  const count = text.split(BARE_IMPORT).length - 1;
  if (count !== 1) return { error: `${name}: expected one import ${BARE_IMPORT} but found ${count}` };
  return { text: text.replace(BARE_IMPORT, LOCAL_IMPORT) };
}

// Copies the package into <outDir>/vendor/three; returns a list of errors.
export function vendorThree(pkgDir, outDir) {
  let version = '';
  try {
    version = JSON.parse(readFileSync(join(pkgDir, 'package.json'), 'utf8')).version;
  } catch {
    return [`three.js is not installed in ${pkgDir}; run npm ci in the source tree`];
  }
  if (version !== THREE_VERSION) return [`three.js ${version} in ${pkgDir}, the site needs ${THREE_VERSION}; run npm ci`];
  const dest = join(outDir, THREE_DIR);
  mkdirSync(dest, { recursive: true });
  const sums = [];
  for (const [path, how] of THREE_FILES) {
    const bytes = readFileSync(join(pkgDir, path));
    sums.push(`${createHash('sha256').update(bytes).digest('hex')}  ${path}\n`);
    if (how === 'copy') {
      writeFileSync(join(dest, basename(path)), bytes);
      continue;
    }
    const { text, error } = rewriteThreeImport(path, bytes.toString('utf8'));
    if (error) return [error];
    writeFileSync(join(dest, basename(path)), text);
  }
  writeFileSync(join(dest, 'SHA256SUMS'), sums.join(''));
  return [];
}

// The source folders whose scripts are the site's modules.
export const MODULE_FOLDERS = ['lib', 'engine', 'estimate', 'source', 'view3d', 'machine', 'forms'];

function walk(dir, rel = '') {
  return readdirSync(join(dir, rel), { withFileTypes: true }).flatMap((e) => {
    const path = rel ? `${rel}/${e.name}` : e.name;
    return e.isDirectory() ? walk(dir, path) : [path];
  });
}

// The module files of `webDir` (paths inside it) and the other files, which
// keep their paths.
export function siteSources(webDir) {
  const modules = [];
  const others = [];
  for (const path of walk(webDir)) {
    const top = path.split('/')[0];
    if (MODULE_FOLDERS.includes(top) && path.endsWith('.js')) modules.push(path);
    else if (!MODULE_FOLDERS.includes(top) && top !== TEMPLATE_FOLDER) others.push(path);
  }
  return { modules: modules.sort(), others: others.sort() };
}

// Every path the staged site serves besides the copied files and the modules.
const SERVED_TOO = [MODULE_FILE, ...THREE_FILES.map(([p]) => `${THREE_DIR}/${basename(p)}`), `${THREE_DIR}/SHA256SUMS`];

// Import statements (`import … from`, `export … from`, a bare `import '…'`),
// import() and module URLs; group 2 is the quote, group 3 the specifier.
const SPECIFIERS = [
  /^((?:import|export)\b[^;'"]*?\bfrom\s*)(['"])([^'"\n]+)\2/gm,
  /^(import\s*)(['"])([^'"\n]+)\2/gm,
  /(\bimport\(\s*)(['"])([^'"\n]+)\2(?=\s*\))/g,
];
const MODULE_URL = /(\bnew URL\(\s*)(['"])([^'"\n]+)\2(?=\s*,\s*import\.meta\.url\s*\))/g;

// The modules as the site serves them: `sources` maps a module's path in the
// source tree to its text, `served` holds the other paths of the site. Returns
// { modules: { '<name>.js': text }, errors }.
export function stageModules(sources, served) {
  const errors = [];
  const nameOf = new Map();
  const byName = new Map();
  for (const path of Object.keys(sources).sort()) {
    const name = basename(path);
    if (byName.has(name)) errors.push(`two modules named ${name}: ${byName.get(name)} and ${path}`);
    else byName.set(name, path);
    nameOf.set(path, name);
  }
  if (errors.length) return { modules: {}, errors };
  // A module URL is read as a URL (a plain "name.js" is relative too); an
  // import specifier only when it starts with ./, ../ or /.
  const atRoot = (spec, url = false) => {
    if (!(url ? !/^[a-z][a-z0-9+.-]*:/i.test(spec) : /^\.{0,2}\//.test(spec)) || /[?#]/.test(spec)) return null;
    const path = posix.normalize(spec.replace(/^\//, './'));
    return path.startsWith('../') ? null : path;
  };
  const servesAsIs = (spec, url = false) => {
    const path = atRoot(spec, url);
    // An import of another module runs through the source folders, so that
    // it resolves in the source tree too; a module URL is written as served.
    return path !== null && (served.has(path) || (url && byName.has(path)));
  };
  const modules = {};
  for (const [path, text] of Object.entries(sources)) {
    let out = text;
    for (const re of SPECIFIERS) {
      out = out.replace(re, (all, head, quote, spec) => {
        if (spec.startsWith('./') || spec.startsWith('../')) {
          const target = posix.normalize(posix.join(posix.dirname(path), spec));
          if (nameOf.has(target)) return `${head}${quote}./${nameOf.get(target)}${quote}`;
        }
        if (servesAsIs(spec)) return all;
        errors.push(`${path}: the import ${spec} names no module or file of the site`);
        return all;
      });
    }
    for (const m of out.matchAll(MODULE_URL))
      if (!servesAsIs(m[3], true)) errors.push(`${path}: the module URL ${m[3]} names no module or file of the site`);
    modules[nameOf.get(path)] = out;
  }
  return { modules, errors };
}

// A table of texts: `export default [[zh, en, ja], …];`.
export function readTextRows(text) {
  const body = text.replace(/^export default\b/m, 'return');
  if (body === text) throw new Error('holds no export default');
  return new Function(body)();
}

// The pages of the templates in webDir/pages, in three languages each, with
// their preload lists from `modules` (the staged modules by name): { pages,
// errors }.
export function templatePages(webDir, modules) {
  const dir = join(webDir, TEMPLATE_FOLDER);
  const pages = {};
  const errors = [];
  if (!existsSync(dir)) return { pages, errors };
  const names = readdirSync(dir);
  for (const f of names.filter((n) => n.endsWith('.html')).sort()) {
    const rowsFile = f.replace(/\.html$/, '.text.js');
    if (!names.includes(rowsFile)) {
      errors.push(`${TEMPLATE_FOLDER}/${f}: no ${rowsFile} beside it`);
      continue;
    }
    let rows;
    try {
      rows = readTextRows(readFileSync(join(dir, rowsFile), 'utf8'));
    } catch (e) {
      errors.push(`${TEMPLATE_FOLDER}/${rowsFile}: ${e.message}`);
      continue;
    }
    const html = readFileSync(join(dir, f), 'utf8');
    let preload = [];
    if (html.includes(PRELOAD_MARK)) {
      const script = /<script type="module" src="\.\/([^"\/]+\.js)"><\/script>/.exec(html);
      if (!script || !(script[1] in modules)) errors.push(`${TEMPLATE_FOLDER}/${f}: ${PRELOAD_MARK} but no page script of the site`);
      else preload = preloadList(script[1], modules);
    }
    const r = stagePageCopies(html, f, rows, { site: DEFAULT_SITE, preload });
    errors.push(...r.errors);
    Object.assign(pages, r.pages);
  }
  for (const f of names) if (f.endsWith('.text.js') && !names.includes(f.replace(/\.text\.js$/, '.html')))
    errors.push(`${TEMPLATE_FOLDER}/${f}: no template beside it`);
  return { pages, errors };
}

export function stageSite(webDir, outDir, settings = {}, module = '', three = '') {
  if (module && !existsSync(module)) return [`the WebAssembly engine ${module} is not there; build the wasm tree first`];
  const { modules: moduleFiles, others } = siteSources(webDir);
  const { modules, errors: moduleErrors } = stageModules(
    Object.fromEntries(moduleFiles.map((f) => [f, readFileSync(join(webDir, f), 'utf8')])),
    new Set([...others, ...SERVED_TOO, ...templateOutputs(webDir)]));
  if (moduleErrors.length) return moduleErrors;
  const files = {};
  for (const f of SETTINGS_FILES) files[f] = readFileSync(join(webDir, f), 'utf8');
  const { pages, errors: pageErrors } = templatePages(webDir, modules);
  if (pageErrors.length) return pageErrors;
  for (const f of htmlFiles(webDir)) {
    if (f in pages) return [`${f}: both a page of its own and a template in ${TEMPLATE_FOLDER}/`];
    pages[f] = readFileSync(join(webDir, f), 'utf8');
  }
  const { errors, files: staged } = applySettings(files, { ...settings, pages });
  if (errors.length) return errors;
  const policies = headerPolicies(staged._headers);
  for (const [f, text] of Object.entries(staged.pages)) {
    const meta = withPolicyMeta(f, text, policies);
    if (meta.error) errors.push(meta.error);
    else staged.pages[f] = meta.text;
  }
  if (errors.length) return errors;
  rmSync(outDir, { recursive: true, force: true });
  mkdirSync(outDir, { recursive: true });
  for (const f of others) {
    mkdirSync(dirname(join(outDir, f)), { recursive: true });
    copyFileSync(join(webDir, f), join(outDir, f));
  }
  for (const [name, text] of Object.entries(modules)) writeFileSync(join(outDir, name), text);
  for (const f of [...SETTINGS_FILES, 'config.js']) writeFileSync(join(outDir, f), staged[f]);
  for (const [f, text] of Object.entries(staged.pages)) {
    mkdirSync(dirname(join(outDir, f)), { recursive: true });
    writeFileSync(join(outDir, f), text);
  }
  if (module) copyFileSync(module, join(outDir, MODULE_FILE));
  if (three) return vendorThree(three, outDir);
  return [];
}

const OPTIONS = { site: 'site', hostdb: 'hostdb', 'hostdb-key': 'hostdbKey', contact: 'contact', download: 'download' };

function main(argv) {
  const [webDir, outDir, ...rest] = argv;
  if (!webDir || !outDir) {
    console.error('usage: node stage-site.mjs <web dir> <out dir> [--site=URL] [--hostdb=URL] [--hostdb-key=KEY] ' +
      '[--contact=MAIL] [--download=URL] [--module=FILE] [--three=DIR]');
    return 2;
  }
  const settings = {};
  let module = '';
  let three = '';
  for (const arg of rest) {
    const m = arg.match(/^--([a-z-]+)=(.*)$/);
    if (!m || (m[1] !== 'module' && m[1] !== 'three' && !OPTIONS[m[1]])) {
      console.error(`stage-site: unknown option ${arg} (expected --site=, --hostdb=, --hostdb-key=, --contact=, ` +
        '--download=, --module= or --three=)');
      return 2;
    }
    if (m[1] === 'module') module = m[2];
    else if (m[1] === 'three') three = m[2];
    else if (m[2] !== '') settings[OPTIONS[m[1]]] = m[2];
  }
  const errors = stageSite(webDir, outDir, settings, module, three);
  for (const e of errors) console.error(`stage-site: ${e}`);
  return errors.length ? 1 : 0;
}

if (import.meta.url === `file://${process.argv[1]}`) process.exit(main(process.argv.slice(2)));
