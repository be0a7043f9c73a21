// The static host's files: header rules and policies per page address,
// redirects, crawler files, and the build settings written into them.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { headersFor, MAX_LINE, MAX_RULES, parseHeaders, parseRedirects, redirectFor } from './lib/site-rules.mjs';
import { startServer } from './lib/server.mjs';
import { applySettings, DEFAULT_CONTACT, DEFAULT_SITE, headerPolicies, POLICY_META, stageSite, withPolicyMeta }
  from '../../scripts/stage-site.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const read = (f) => readFileSync(join(root, 'web', f), 'utf8');
const files = Object.fromEntries(['_headers', '_redirects', 'robots.txt', 'sitemap.xml'].map((f) => [f, read(f)]));

const POLICY = {
  estimate: "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self' data:; font-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
  machine: "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; connect-src 'self'; img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
  forms: (origin) => `default-src 'none'; script-src 'self'; style-src 'self'; connect-src ${origin}; img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'`,
  none: "default-src 'none'; style-src 'self'; img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
};

function pageAddresses(formsOrigin) {
  const out = [];
  for (const l of ['', '/en', '/ja']) {
    for (const p of [`${l}/`, `${l}/index.html`, `${l}/index`]) out.push([p, POLICY.estimate]);
    if (l) out.push([l, POLICY.estimate]);
    for (const p of ['machine']) out.push([`${l}/${p}.html`, POLICY.machine], [`${l}/${p}`, POLICY.machine]);
    for (const p of ['feedback', 'contact']) out.push([`${l}/${p}.html`, POLICY.forms(formsOrigin)], [`${l}/${p}`, POLICY.forms(formsOrigin)]);
    for (const p of ['legal', 'intro', 'codes']) out.push([`${l}/${p}.html`, POLICY.none], [`${l}/${p}`, POLICY.none]);
  }
  out.push(['/404.html', POLICY.none], ['/404', POLICY.none]);
  return out;
}

const csp = (rules, path) => headersFor(rules, path).filter(([n]) => n.toLowerCase() === 'content-security-policy');

test('_headers: within the host limits, one policy of its class per page address', () => {
  const { rules, errors } = parseHeaders(files._headers);
  assert.deepEqual(errors, []);
  assert.ok(rules.length <= MAX_RULES);
  // 53: the language folders without their slash have the estimate policy too.
  assert.equal(rules.length, 53);
  assert.ok(files._headers.split('\n').every((l) => l.length <= MAX_LINE));
  const all = rules.find((r) => r.pattern === '/*');
  assert.deepEqual(all.headers, [
    ['X-Content-Type-Options', 'nosniff'],
    ['Referrer-Policy', 'no-referrer'],
    ['Permissions-Policy', 'camera=(), microphone=(), geolocation=(), usb=(), serial=(), bluetooth=()'],
    ['Cross-Origin-Opener-Policy', 'same-origin'],
    ['Cross-Origin-Resource-Policy', 'same-origin'],
  ]);
  assert.ok(!files._headers.includes('unsafe-inline'));
  const addresses = pageAddresses("'none'");
  assert.equal(addresses.length, 49);
  for (const [path, policy] of addresses) {
    const found = csp(rules, path);
    assert.equal(found.length, 1, path);
    assert.equal(found[0][1], policy, path);
    assert.equal(headersFor(rules, path).find(([n]) => n === 'X-Content-Type-Options')?.[1], 'nosniff', path);
  }
  // Addresses that are not pages carry no policy, and the engine and scripts are revalidated.
  assert.deepEqual(csp(rules, '/app.js'), []);
  const wasm = Object.fromEntries(headersFor(rules, '/tarn_wasm.wasm'));
  assert.equal(wasm['Content-Type'], 'application/wasm');
  assert.equal(wasm['Cache-Control'], 'no-cache');
  assert.equal(Object.fromEntries(headersFor(rules, '/en/../engine-client.js'))['Cache-Control'], 'no-cache');
  assert.equal(Object.fromEntries(headersFor(rules, '/style.css'))['Cache-Control'], 'no-cache');
});

// The staged site's HTML files, as paths relative to its folder.
function stagedPages(dir, rel = '') {
  return readdirSync(join(dir, rel), { withFileTypes: true }).flatMap((e) => {
    const path = rel ? `${rel}/${e.name}` : e.name;
    if (e.isDirectory()) return path.startsWith('vendor') ? [] : stagedPages(dir, path);
    return e.name.endsWith('.html') ? [path] : [];
  });
}

// The policy class of a page by its file name.
function policyOf(page, formsOrigin) {
  const name = page.split('/').at(-1).replace(/\.html$/, '');
  if (name === 'index') return POLICY.estimate;
  if (name === 'machine') return POLICY.machine;
  if (name === 'feedback' || name === 'contact') return POLICY.forms(formsOrigin);
  return POLICY.none;
}

// The header policy once, the same policy as the page's meta element (less
// frame-ancestors, which a meta element cannot carry), and the page itself.
async function assertPolicy(response, policy, what) {
  assert.equal(response.headers.get('content-security-policy'), policy, what);
  assert.equal(response.headers.get('x-content-type-options'), 'nosniff', what);
  assert.match(response.headers.get('content-type'), /^text\/html/, what);
  const html = await response.text();
  assert.equal(html.split(POLICY_META).length - 1, 1, what);
  const meta = html.slice(html.indexOf(POLICY_META) + POLICY_META.length).split('"')[0];
  assert.equal(meta, policy.replace(/; frame-ancestors 'none'$/, ''), what);
  return html;
}

test('every HTML file of the staged site, under every address the host serves it at: its policy, a redirect or 404', async () => {
  const out = mkdtempSync(join(tmpdir(), 'tarn-site-'));
  const origin = 'https://db.tarn-test.example';
  let server;
  try {
    assert.deepEqual(stageSite(join(root, 'web'), out, { hostdb: origin, hostdbKey: 'sb_publishable_test' }), []);
    server = await startServer(out);
    const get = (path) => fetch(server.origin + path, { redirect: 'manual' });
    const moved = parseRedirects(readFileSync(join(out, '_redirects'), 'utf8')).rules;
    const pages = stagedPages(out);
    assert.ok(pages.length >= 22, String(pages.length));
    let redirected = 0;
    for (const page of pages) {
      const bare = `/${page.replace(/\.html$/, '')}`;
      const addresses = [`/${page}`, bare];
      if (bare.endsWith('/index')) {
        const dir = bare.slice(0, -'/index'.length);
        addresses.push(`${dir}/`);
        if (dir) addresses.push(dir);
      }
      const file = readFileSync(join(out, page), 'utf8');
      for (const path of addresses) {
        const response = await get(path);
        const rule = redirectFor(moved, path);
        if (rule) {
          redirected += 1;
          assert.equal(response.status, rule.status, path);
          assert.equal(response.headers.get('location'), rule.to, path);
          // The redirect itself is answered under the policy of the page it stands for.
          assert.equal(response.headers.get('content-security-policy'), policyOf(page, origin), path);
          await response.body?.cancel();
          // Where it leads: the same page under its own policy.
          const target = await get(rule.to);
          assert.equal(target.status, 200, `${path} -> ${rule.to}`);
          assert.equal(await assertPolicy(target, policyOf(page, origin), `${path} -> ${rule.to}`), file);
          continue;
        }
        assert.equal(response.status, 200, path);
        assert.equal(await assertPolicy(response, policyOf(page, origin), path), file, path);
      }
    }
    // The language folders without their slash go to the folder.
    assert.equal(redirected, 2);
    assert.deepEqual(['/en', '/ja'].map((p) => redirectFor(moved, p)?.to), ['/en/', '/ja/']);
    // Moved pages lead to a page under its policy.
    for (const rule of moved.filter((r) => r.to.startsWith('/'))) {
      const response = await get(rule.from);
      assert.equal(response.status, rule.status, rule.from);
      assert.equal(response.headers.get('location'), rule.to, rule.from);
      await response.body?.cancel();
      const target = await get(rule.to);
      assert.equal(target.status, 200, rule.to);
      await assertPolicy(target, policyOf(`${rule.to.replace(/\/$/, '/index')}.html`, origin), rule.to);
    }
    // An address that is no page: the 404 page, under the no-script policy.
    const missing = readFileSync(join(out, '404.html'), 'utf8');
    for (const path of ['/nothing-here', '/en/nothing.html', '/ja/machine/', '/en/index/']) {
      const response = await get(path);
      assert.equal(response.status, 404, path);
      assert.equal(await assertPolicy(response, POLICY.none, path), missing, path);
    }
  } finally {
    await server?.close();
    rmSync(out, { recursive: true, force: true });
  }
});

test('equal header names of several matching rules are joined', () => {
  const { rules } = parseHeaders('/*\n  X-A: one\n/a\n  X-A: two\n  X-B: b\n# note\n/b\n  X-A: three\n');
  assert.deepEqual(headersFor(rules, '/a'), [['X-A', 'one, two'], ['X-B', 'b']]);
  assert.deepEqual(headersFor(rules, '/c'), [['X-A', 'one']]);
  assert.deepEqual(parseHeaders('  X-A: 1\n/x\n').errors.length, 2);
});

test('the forms policy connects to the hosted database only when the build names one', () => {
  const origin = 'https://db.tarn.example';
  const { errors, files: staged } = applySettings(files, { hostdb: origin, hostdbKey: 'sb_publishable_test' });
  assert.deepEqual(errors, []);
  const { rules } = parseHeaders(staged._headers);
  for (const [path, policy] of pageAddresses(origin)) assert.equal(csp(rules, path)[0][1], policy, path);
  const plain = applySettings(files, {}).files._headers;
  assert.equal(plain, files._headers);
  assert.equal(plain.match(/connect-src 'none'/g).length, 12);
});

test('build settings that are not https addresses are refused', () => {
  for (const settings of [
    { site: 'http://tarn.example/' },
    { site: 'tarn.example' },
    { download: 'ftp://downloads.tarn.example/x.exe' },
    { download: 'https://downloads.tarn.example/x y.exe' },
    { hostdb: 'http://db.tarn.example' },
    { hostdb: 'https://db.tarn.example/rest' },
    { hostdb: "https://db.tarn.example; script-src 'unsafe-inline'" },
  ]) {
    const { errors } = applySettings(files, settings);
    assert.equal(errors.length, 1, JSON.stringify(settings));
  }
  const staged = applySettings(files, { site: 'https://cycle.tarn.example/', download: 'https://dl.tarn.example/setup.exe' }).files;
  assert.match(staged['robots.txt'], /^Sitemap: https:\/\/cycle\.tarn\.example\/sitemap\.xml$/m);
  assert.match(staged['sitemap.xml'], /<loc>https:\/\/cycle\.tarn\.example\/en\/intro<\/loc>/);
  assert.equal(parseRedirects(staged._redirects).rules.at(-1).to, 'https://dl.tarn.example/setup.exe');
});

test('_redirects: moved pages and the installer download', () => {
  const { rules, errors } = parseRedirects(files._redirects);
  assert.deepEqual(errors, []);
  // 16: the language folders without their slash go to it.
  assert.equal(rules.length, 16);
  for (const l of ['/en', '/ja']) assert.deepEqual([redirectFor(rules, l).to, redirectFor(rules, l).status], [`${l}/`, 301]);
  const want = [];
  for (const page of ['about', 'services']) {
    for (const l of ['', '/en', '/ja']) for (const from of [`${l}/${page}.html`, `${l}/${page}`]) want.push([from, `${l}/intro`, 301]);
  }
  for (const [from, to, status] of want) assert.deepEqual(redirectFor(rules, from) && [redirectFor(rules, from).to, redirectFor(rules, from).status], [to, status], from);
  for (const from of ['/download/latest', '/download/windows']) {
    const r = redirectFor(rules, from);
    assert.equal(r.status, 302);
    assert.match(r.to, /^https:\/\/[^/]+\.example\//);
  }
  assert.deepEqual([redirectFor(rules, '/about.html').to, redirectFor(rules, '/about.html').status], ['/intro', 301]);
});

test('robots.txt and sitemap.xml', () => {
  assert.deepEqual(files['robots.txt'].trimEnd().split('\n'), [
    'User-agent: *',
    'Content-Signal: search=yes, ai-input=yes, ai-train=yes',
    'Allow: /',
    'Sitemap: https://tarn.example/sitemap.xml',
  ]);
  assert.ok(!/Disallow/i.test(files['robots.txt']));
  assert.match(files['sitemap.xml'], /<urlset xmlns="http:\/\/www\.sitemaps\.org\/schemas\/sitemap\/0\.9">/);
  const locs = [...files['sitemap.xml'].matchAll(/<loc>https:\/\/tarn\.example(\/[^<]*)<\/loc>/g)].map((m) => m[1]);
  const pages = ['/intro', '/codes', '/contact', '/legal', '/machine'];
  assert.deepEqual(locs, ['/', ...pages, '/en/', ...pages.map((p) => `/en${p}`), '/ja/', ...pages.map((p) => `/ja${p}`)]);
});

test('the not-found page names no canonical or alternate address; every other page its own and its three copies', () => {
  const out = mkdtempSync(join(tmpdir(), 'tarn-site-'));
  try {
    assert.deepEqual(stageSite(join(root, 'web'), out), []);
    const pages = stagedPages(out);
    assert.ok(pages.includes('404.html'));
    for (const page of pages) {
      const html = readFileSync(join(out, page), 'utf8');
      const canonical = [...html.matchAll(/<link rel="canonical" href="([^"]*)">/g)].map((m) => m[1]);
      const alternates = [...html.matchAll(/<link rel="alternate" hreflang="([^"]*)" href="([^"]*)">/g)].map((m) => [m[1], m[2]]);
      if (page === '404.html') {
        assert.match(html, /<meta name="robots" content="noindex">/);
        assert.deepEqual([canonical, alternates], [[], []], page);
        assert.doesNotMatch(html, /rel="(canonical|alternate)"/, page);
        continue;
      }
      const bare = page.replace(/^(en|ja)\//, '').replace(/\.html$/, '').replace(/^index$/, '');
      const own = `${DEFAULT_SITE}${page.replace(/\.html$/, '').replace(/(^|\/)index$/, '$1')}`;
      assert.deepEqual(canonical, [own], page);
      // x-default, where a page names one, is the Chinese copy.
      assert.deepEqual(alternates.filter(([l]) => l !== 'x-default'), [['zh-Hant', `${DEFAULT_SITE}${bare}`],
        ['en', `${DEFAULT_SITE}en/${bare}`], ['ja', `${DEFAULT_SITE}ja/${bare}`]], page);
      for (const [l, href] of alternates) if (l === 'x-default') assert.equal(href, `${DEFAULT_SITE}${bare}`, page);
    }
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
});

test('icon.svg carries the light colours in its attributes', () => {
  const svg = read('icon.svg');
  assert.match(svg, /viewBox="0 0 32 32"/);
  assert.match(svg, /role="img"/);
  assert.match(svg, /aria-label="Tarnwick"/);
  assert.match(svg, /<rect[^>]*rx="7"[^>]*fill="#1f5f4f"/);
  assert.match(svg, /<path[^>]*d="M8 8v16h8V8h8v16"[^>]*stroke="#ffffff"[^>]*stroke-width="3.5"[^>]*stroke-linecap="round"[^>]*stroke-linejoin="round"/);
  assert.match(svg, /prefers-color-scheme: dark[^<]*#6fd0b4[^<]*#16181a/);
});

test('raster images have the sizes the host and the platforms ask for', () => {
  const png = (buf) => {
    assert.equal(buf.subarray(1, 4).toString('latin1'), 'PNG');
    return [buf.readUInt32BE(16), buf.readUInt32BE(20)];
  };
  const bin = (f) => readFileSync(join(root, 'web', f));
  assert.deepEqual(png(bin('apple-touch-icon.png')), [180, 180]);
  assert.deepEqual(png(bin('og.png')), [1200, 630]);
  const ico = bin('favicon.ico');
  assert.deepEqual([ico.readUInt16LE(0), ico.readUInt16LE(2)], [0, 1]);
  const sizes = [];
  for (let i = 0; i < ico.readUInt16LE(4); ++i) {
    const e = 6 + 16 * i;
    const image = ico.subarray(ico.readUInt32LE(e + 12), ico.readUInt32LE(e + 12) + ico.readUInt32LE(e + 8));
    const [w, h] = png(image);
    assert.equal(w, ico.readUInt8(e));
    sizes.push(`${w}x${h}`);
  }
  assert.deepEqual(sizes, ['16x16', '32x32', '48x48']);
});

const token = (claims) => `eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.${Buffer.from(JSON.stringify(claims)).toString('base64url')}.c2ln`;

test('the forms settings: config.js, the database origin in the policy, only a public key', async () => {
  const cases = [
    // [settings, origin in the forms policy or an error pattern, HOSTDB_URL]
    [{ hostdb: 'https://db.tarn.example/rest/v1/', hostdbKey: 'sb_publishable_x' }, 'https://db.tarn.example'],
    [{ hostdb: 'https://db.tarn.example/', hostdbKey: token({ role: 'anon', iss: 'x' }) }, 'https://db.tarn.example'],
    [{ hostdb: 'https://db.tarn.example:8443', hostdbKey: 'sb_publishable_x' }, 'https://db.tarn.example:8443'],
    [{ hostdb: 'http://127.0.0.1:4000', hostdbKey: 'sb_publishable_x' }, 'http://127.0.0.1:4000'],
    [{ hostdb: 'https://db.tarn.example', hostdbKey: token({ role: 'service_role' }) }, /role "service_role"/],
    [{ hostdb: 'https://db.tarn.example', hostdbKey: token({ sub: 'x' }) }, /role "undefined"/],
    [{ hostdb: 'https://db.tarn.example', hostdbKey: 'eyJ.not-a-token' }, /not a readable token/],
    [{ hostdb: 'https://db.tarn.example', hostdbKey: 'sb_secret_abc' }, /secret key/],
    [{ hostdb: 'https://db.tarn.example', hostdbKey: "x';alert(1)//" }, /not allowed/],
    [{ hostdb: 'https://db.tarn.example' }, /both its address and its key/],
    [{ hostdbKey: 'sb_publishable_x' }, /both its address and its key/],
    [{ hostdb: 'http://192.0.2.7', hostdbKey: 'sb_publishable_x' }, /https/],
    [{ hostdb: 'https://db.tarn.example/rest/v2', hostdbKey: 'sb_publishable_x' }, /base address or its \/rest\/v1/],
  ];
  const config = await import('../../web/forms/config.js');
  assert.deepEqual([config.HOSTDB_URL, config.HOSTDB_ANON_KEY, config.ENGINE_VERSION], ['', '', '0.3.1']);
  for (const [settings, want] of cases) {
    const { errors, files: staged } = applySettings(files, settings);
    if (want instanceof RegExp) {
      assert.equal(errors.length, 1, JSON.stringify(settings));
      assert.match(errors[0], want);
      continue;
    }
    assert.deepEqual(errors, [], JSON.stringify(settings));
    const { rules } = parseHeaders(staged._headers);
    assert.equal(csp(rules, '/ja/contact')[0][1], POLICY.forms(want));
    const module = await import(`data:text/javascript,${encodeURIComponent(staged['config.js'])}`);
    assert.deepEqual([module.HOSTDB_URL, module.HOSTDB_ANON_KEY, module.ENGINE_VERSION],
      [settings.hostdb, settings.hostdbKey, '0.3.1']);
  }
  // Without settings the forms are not configured.
  const plain = await import(`data:text/javascript,${encodeURIComponent(applySettings(files, {}).files['config.js'])}`);
  assert.deepEqual([plain.HOSTDB_URL, plain.HOSTDB_ANON_KEY], ['', '']);
});

test('pages get the site address and the contact address of the build', () => {
  const page = `<link rel="canonical" href="${DEFAULT_SITE}en/intro"><a href="mailto:${DEFAULT_CONTACT}">${DEFAULT_CONTACT}</a>` +
    '<a href="https://downloads.tarn.example/x">';
  const { files: staged } = applySettings(files, { site: 'https://cycle.tarn.example/', contact: 'hello@cycle.tarn.example',
    pages: { 'en/intro.html': page } });
  assert.equal(staged.pages['en/intro.html'], '<link rel="canonical" href="https://cycle.tarn.example/en/intro">' +
    '<a href="mailto:hello@cycle.tarn.example">hello@cycle.tarn.example</a><a href="https://downloads.tarn.example/x">');
  for (const contact of ['no-at-sign', 'a@b', '"x"@y.example', 'a@b.example?subject=x'])
    assert.equal(applySettings(files, { contact }).errors.length, 1, contact);
});

test('the estimate page copies keep no default address once the build names its own', () => {
  const copies = { 'index.html': '', 'en/index.html': 'en/', 'ja/index.html': 'ja/' };
  // The copies as written from their template with the default settings.
  const out = mkdtempSync(join(tmpdir(), 'tarn-site-'));
  let pages;
  try {
    assert.deepEqual(stageSite(join(root, 'web'), out), []);
    pages = Object.fromEntries(Object.keys(copies).map((p) => [p, readFileSync(join(out, p), 'utf8')]));
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
  const { errors, files: staged } = applySettings(files, { site: 'https://cycle.tarn.example/nc/',
    contact: 'ops@cycle.tarn.example', pages });
  assert.deepEqual(errors, []);
  for (const [page, own] of Object.entries(copies)) {
    const html = staged.pages[page];
    assert.ok(!/\/\/tarn\.example|contact@tarn\.example/.test(html), page);
    assert.ok(html.includes(`<link rel="canonical" href="https://cycle.tarn.example/nc/${own}">`), page);
    assert.ok(html.includes('<meta property="og:image" content="https://cycle.tarn.example/nc/og.png">'), page);
    assert.ok(html.includes('<link rel="alternate" hreflang="en" href="https://cycle.tarn.example/nc/en/">'), page);
    assert.ok(html.includes('<a href="mailto:ops@cycle.tarn.example">'), page);
  }
});

test('every staged page carries its own policy as a meta element too', () => {
  const out = mkdtempSync(join(tmpdir(), 'tarn-site-'));
  try {
    const origin = 'https://db.tarn-test.example';
    assert.deepEqual(stageSite(join(root, 'web'), out, { hostdb: origin, hostdbKey: 'sb_publishable_test' }), []);
    const { rules } = parseHeaders(readFileSync(join(out, '_headers'), 'utf8'));
    const staged = stagedPages(out);
    assert.ok(staged.length >= 22);
    for (const page of staged) {
      const html = readFileSync(join(out, page), 'utf8');
      const metas = html.split(POLICY_META).length - 1;
      assert.equal(metas, 1, page);
      const meta = html.slice(html.indexOf(POLICY_META) + POLICY_META.length).split('"')[0];
      // The header's policy less frame-ancestors, which a meta element cannot carry.
      const header = csp(rules, `/${page}`)[0][1];
      assert.equal(meta, header.replace(/; frame-ancestors 'none'$/, ''), page);
      // Before anything that loads.
      assert.ok(html.indexOf(POLICY_META) < html.search(/<script|<link rel="stylesheet"/), page);
    }
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
});

test('a page without a policy rule or a charset line is not staged', () => {
  const policies = headerPolicies('/a.html\n  Content-Security-Policy: default-src \'none\'\n');
  assert.match(withPolicyMeta('b.html', '<meta charset="utf-8">\n', policies).error, /no Content-Security-Policy/);
  assert.match(withPolicyMeta('a.html', '<head>\n', policies).error, /charset/);
  assert.equal(withPolicyMeta('a.html', '<meta charset="utf-8">\n', policies).text,
    `<meta charset="utf-8">\n${POLICY_META}default-src 'none'">\n`);
});
