#!/usr/bin/env node
// Stages the web site: copies web/ into an output folder, writes the
// operator's settings into the host and crawler files, and puts the built
// WebAssembly engine beside the page scripts as tarn_wasm.wasm when one is
// given. The committed files carry the reserved .example defaults; a setting
// that is not an https address stops the build with a message.
//
// usage: node stage-site.mjs <web dir> <out dir> [--site=URL] [--hostdb=ORIGIN] [--download=URL]
//                            [--module=FILE]

import { copyFileSync, cpSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

export const DEFAULT_SITE = 'https://tarn.example/';
export const DEFAULT_DOWNLOAD = 'https://downloads.tarn.example/tarn-desktop-setup.exe';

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

export function applySettings(files, { site = DEFAULT_SITE, hostdb = '', download = DEFAULT_DOWNLOAD } = {}) {
  const errors = [];
  for (const [what, value, opts] of [['site address', site, {}], ['download address', download, {}]]) {
    const e = checkHttps(what, value, opts);
    if (e) errors.push(e);
  }
  if (hostdb) {
    const e = checkHttps('hosted database origin', hostdb, { originOnly: true });
    if (e) errors.push(e);
  }
  if (errors.length) return { errors };
  const base = site.endsWith('/') ? site.slice(0, -1) : site;
  const defaultBase = DEFAULT_SITE.slice(0, -1);
  const out = { ...files };
  out['_headers'] = files['_headers'].replaceAll("connect-src 'none'", `connect-src ${hostdb || "'none'"}`);
  out['_redirects'] = files['_redirects'].replaceAll(DEFAULT_DOWNLOAD, download);
  out['robots.txt'] = files['robots.txt'].replaceAll(defaultBase, base);
  out['sitemap.xml'] = files['sitemap.xml'].replaceAll(`<loc>${defaultBase}`, `<loc>${base}`);
  return { errors, files: out };
}

const SETTINGS_FILES = ['_headers', '_redirects', 'robots.txt', 'sitemap.xml'];
// The engine's file name in the site, beside tarn.js.
export const MODULE_FILE = 'tarn_wasm.wasm';

function main(argv) {
  const [webDir, outDir, ...rest] = argv;
  if (!webDir || !outDir) {
    console.error('usage: node stage-site.mjs <web dir> <out dir> [--site=URL] [--hostdb=ORIGIN] [--download=URL] ' +
      '[--module=FILE]');
    return 2;
  }
  const settings = {};
  let module = '';
  for (const arg of rest) {
    const m = arg.match(/^--(site|hostdb|download|module)=(.*)$/);
    if (!m) {
      console.error(`stage-site: unknown option ${arg} (expected --site=, --hostdb=, --download= or --module=)`);
      return 2;
    }
    if (m[1] === 'module') module = m[2];
    else if (m[2] !== '') settings[m[1]] = m[2];
  }
  if (module && !existsSync(module)) {
    console.error(`stage-site: the WebAssembly engine ${module} is not there; build the wasm tree first`);
    return 1;
  }
  const files = {};
  for (const f of SETTINGS_FILES) files[f] = readFileSync(join(webDir, f), 'utf8');
  const { errors, files: staged } = applySettings(files, settings);
  if (errors.length) {
    for (const e of errors) console.error(`stage-site: ${e}`);
    return 1;
  }
  rmSync(outDir, { recursive: true, force: true });
  mkdirSync(outDir, { recursive: true });
  cpSync(webDir, outDir, { recursive: true });
  for (const f of SETTINGS_FILES) writeFileSync(join(outDir, f), staged[f]);
  if (module) copyFileSync(module, join(outDir, MODULE_FILE));
  return 0;
}

if (import.meta.url === `file://${process.argv[1]}`) process.exit(main(process.argv.slice(2)));
