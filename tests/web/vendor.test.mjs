// three.js as the staged site carries it (TARN_SITE_DIR): the pinned
// version from the lock file, the minified builds matching their recorded
// sums, and the controls differing from the package only in their import.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createHash } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { LOCAL_IMPORT, THREE_DIR, THREE_FILES, THREE_VERSION, rewriteThreeImport, vendorThree } from '../../scripts/stage-site.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const site = process.env.TARN_SITE_DIR;
const vendor = site && join(site, THREE_DIR);
const staged = vendor && existsSync(join(vendor, 'SHA256SUMS'));
const pkg = join(root, 'node_modules', 'three');
const sha = (bytes) => createHash('sha256').update(bytes).digest('hex');

test('three.js is pinned with its integrity in the lock file', () => {
  const manifest = JSON.parse(readFileSync(join(root, 'package.json'), 'utf8'));
  assert.equal(manifest.dependencies.three, THREE_VERSION);
  const lock = JSON.parse(readFileSync(join(root, 'package-lock.json'), 'utf8'));
  const entry = lock.packages['node_modules/three'];
  assert.equal(entry.version, THREE_VERSION);
  assert.match(entry.integrity, /^sha512-[A-Za-z0-9+/=]{80,}$/);
});

test('the staged minified builds match SHA256SUMS; the controls differ only in their import', { skip: !staged && 'no staged vendor/three (TARN_SITE_DIR unset or three.js not installed)' }, () => {
  const sums = new Map(readFileSync(join(vendor, 'SHA256SUMS'), 'utf8').trim().split('\n').map((line) => {
    const m = line.match(/^([0-9a-f]{64}) {2}(\S+)$/);
    assert.ok(m, `SHA256SUMS line ${line}`);
    return [m[2], m[1]];
  }));
  assert.deepEqual([...sums.keys()], THREE_FILES.map(([p]) => p));
  for (const name of ['three.module.min.js', 'three.core.min.js'])
    assert.equal(sha(readFileSync(join(vendor, name))), sums.get(`build/${name}`), name);
  assert.equal(sha(readFileSync(join(vendor, 'LICENSE'))), sums.get('LICENSE'));
  for (const name of ['TrackballControls.js', 'OrbitControls.js']) {
    const path = `examples/jsm/controls/${name}`;
    const original = readFileSync(join(pkg, path), 'utf8');
    assert.equal(sha(Buffer.from(original)), sums.get(path), `${path} as installed`);
    const ours = readFileSync(join(vendor, name), 'utf8').split('\n');
    const theirs = original.split('\n');
    assert.equal(ours.length, theirs.length);
    const changed = ours.flatMap((line, k) => (line === theirs[k] ? [] : [[theirs[k], line]]));
    assert.deepEqual(changed, [["} from 'three';", `} ${LOCAL_IMPORT}`]], name);
  }
});

test('the import rewrite wants exactly one bare import; a wrong version stops staging', () => {
  assert.match(rewriteThreeImport('a.js', "import { A } from 'three';\n").text, /from '\.\/three\.module\.min\.js';/);
  assert.match(rewriteThreeImport('a.js', 'nothing here').error, /found 0/);
  assert.match(rewriteThreeImport('a.js', "from 'three'; from 'three';").error, /found 2/);
  const scratch = mkdtempSync(join(tmpdir(), 'tarn-vendor-'));
  try {
    mkdirSync(join(scratch, 'pkg'));
    writeFileSync(join(scratch, 'pkg', 'package.json'), '{"version":"0.160.0"}');
    assert.match(vendorThree(join(scratch, 'pkg'), join(scratch, 'out'))[0], /0\.160\.0 .* needs 0\.185\.1/);
    assert.match(vendorThree(join(scratch, 'none'), join(scratch, 'out'))[0], /not installed/);
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});
