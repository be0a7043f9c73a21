// The site's modules as staging serves them: every module of the source
// folders at the site's root under its own name, its relative imports
// pointed there, and the paths the site has always served.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { siteSources, stageModules, stageSite } from '../../scripts/stage-site.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const here = dirname(fileURLToPath(import.meta.url));

function walk(dir, rel = '') {
  return readdirSync(join(dir, rel), { withFileTypes: true }).flatMap((e) => {
    const path = rel ? `${rel}/${e.name}` : e.name;
    return e.isDirectory() ? walk(dir, path) : [path];
  });
}

function scratch(fn) {
  const dir = mkdtempSync(join(tmpdir(), 'tarn-stage-'));
  try {
    return fn(dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const SERVED = new Set(['index.html', 'samples/01-cover-plate.nc', 'vendor/three/three.module.min.js', 'tarn_wasm.wasm']);

test('imports between folders point at the root; served paths stay as written', () => {
  const sources = {
    'lib/i18n.js': 'export const t = (s) => s;\n',
    'lib/format.js': "import { t } from './i18n.js';\nexport const f = t;\n",
    'engine/worker.js': "import { f } from '../lib/format.js';\nexport { t } from '../lib/i18n.js';\n",
    'engine/tarn.js': "const where = new URL('tarn_wasm.wasm', import.meta.url);\nexport default where;\n",
    'engine/engine-client.js': "import {\n  f,\n} from \"../lib/format.js\";\nconst w = new URL('./worker.js', import.meta.url);\n" +
      "export const load = () => import('../view3d/view3d.js');\n",
    'view3d/view3d.js': "import * as THREE from './vendor/three/three.module.min.js';\nimport '../lib/format.js';\n" +
      "const sample = (n) => new URL(`./samples/${n}`, import.meta.url);\n",
  };
  const { modules, errors } = stageModules(sources, SERVED);
  assert.deepEqual(errors, []);
  assert.deepEqual(Object.keys(modules).sort(), ['engine-client.js', 'format.js', 'i18n.js', 'tarn.js', 'view3d.js', 'worker.js']);
  assert.equal(modules['format.js'], sources['lib/format.js']);
  assert.equal(modules['worker.js'], "import { f } from './format.js';\nexport { t } from './i18n.js';\n");
  assert.equal(modules['tarn.js'], sources['engine/tarn.js']);
  assert.equal(modules['engine-client.js'], "import {\n  f,\n} from \"./format.js\";\nconst w = new URL('./worker.js', import.meta.url);\n" +
    "export const load = () => import('./view3d.js');\n");
  assert.equal(modules['view3d.js'], "import * as THREE from './vendor/three/three.module.min.js';\nimport './format.js';\n" +
    "const sample = (n) => new URL(`./samples/${n}`, import.meta.url);\n");
});

test('staging refuses a second module of one name and an import or module URL that names nothing served', () => {
  const lib = { 'lib/i18n.js': 'export const t = 1;\n' };
  const cases = [
    ['duplicate module name', { ...lib, 'forms/i18n.js': '' }, /two modules named i18n\.js: forms\/i18n\.js and lib\/i18n\.js/],
    ['import of a missing module', { ...lib, 'estimate/app.js': "import { t } from '../lib/i18m.js';\n" },
      /estimate\/app\.js: the import \.\.\/lib\/i18m\.js names no module/],
    ['import naming the module in the wrong folder', { ...lib, 'estimate/app.js': "import { t } from './i18n.js';\n" },
      /estimate\/app\.js: the import \.\/i18n\.js names no module/],
    ['export … from a missing module', { ...lib, 'lib/rich.js': "export { t } from './gone.js';\n" },
      /lib\/rich\.js: the import \.\/gone\.js/],
    ['bare side-effect import', { ...lib, 'lib/rich.js': "import './side.js';\n" }, /lib\/rich\.js: the import \.\/side\.js/],
    ['import() of a missing module', { ...lib, 'view3d/viewer-host.js': "const v = () => import('./view3.js');\n" },
      /view3d\/viewer-host\.js: the import \.\/view3\.js/],
    ['bare package specifier', { ...lib, 'view3d/view3d.js': "import * as THREE from 'three';\n" }, /the import three names no/],
    ['module URL naming no served file', { ...lib, 'engine/engine-client.js': "const w = new URL('./wroker.js', import.meta.url);\n" },
      /engine\/engine-client\.js: the module URL \.\/wroker\.js names no module or file/],
    ['module URL above the root', { ...lib, 'engine/tarn.js': "const w = new URL('../tarn_wasm.wasm', import.meta.url);\n" },
      /the module URL \.\.\/tarn_wasm\.wasm names no/],
  ];
  for (const [what, sources, message] of cases) {
    const { errors } = stageModules(sources, SERVED);
    assert.equal(errors.length, 1, `${what}: ${errors.join('; ')}`);
    assert.match(errors[0], message, what);
  }
});

test('a refused module stops staging before anything is written', () => scratch((dir) => {
  const web = join(dir, 'web');
  cpSync(join(root, 'web'), web, { recursive: true });
  writeFileSync(join(web, 'forms', 'format.js'), 'export const x = 1;\n');
  const out = join(dir, 'site');
  const errors = stageSite(web, out);
  assert.equal(errors.length, 1, errors.join('; '));
  assert.match(errors[0], /two modules named format\.js: forms\/format\.js and lib\/format\.js/);
  assert.ok(!existsSync(out));
}));

test('the staged site serves exactly the paths it always has, every module at its root', () => scratch((dir) => {
  const three = join(root, 'node_modules', 'three');
  const withThree = existsSync(join(three, 'package.json'));
  const module = join(dir, 'engine.wasm');
  writeFileSync(module, 'not an engine');
  const out = join(dir, 'site');
  assert.deepEqual(stageSite(join(root, 'web'), out, {}, module, withThree ? three : ''), []);
  const expected = readFileSync(join(here, 'fixtures', 'staged-paths.txt'), 'utf8').split('\n').filter(Boolean)
    .filter((p) => withThree || !p.startsWith('vendor/'));
  assert.deepEqual(walk(out).sort(), expected.sort());
  const { modules } = siteSources(join(root, 'web'));
  for (const m of modules) assert.ok(!m.includes('/') || existsSync(join(out, m.split('/').pop())), m);
  assert.ok(modules.every((m) => m.includes('/')), 'every module sits in a folder');
}));

// Each change to a copy of web/ that staging must refuse, with what it says;
// nothing is written then.
test('staging the site refuses a broken module or page and writes nothing', () => {
  const edit = (file, from, to) => (web) => {
    const text = readFileSync(join(web, file), 'utf8');
    assert.ok(text.includes(from), `${file}: ${from}`);
    writeFileSync(join(web, file), text.replace(from, to));
  };
  const cases = [
    ['duplicate module', (web) => writeFileSync(join(web, 'forms', 'sorted.js'), ''), /two modules named sorted\.js/],
    ['unresolved specifier', edit('lib/rich.js', "from './i18n.js'", "from './i18m.js'"), /lib\/rich\.js: the import \.\/i18m\.js names no module/],
    ['missing row (a text edited, its row orphaned)', edit('pages/intro.html', '>報告裡有什麼</h2>', '>報告裡有些什麼</h2>'),
      /intro\.html: no row for the text "報告裡有些什麼"/],
    ['unused row', edit('pages/intro.text.js', 'export default [', 'export default [\n  ["沒人用", "Unused", "未使用"],'),
      /intro\.html: the row "沒人用" is used nowhere/],
    ['translation adding <script>', edit('pages/intro.text.js', '"Introduction"', '"Introduction<script>x()</script>"'),
      /intro\.html: the en text of "介紹" holds a script/],
    ['translation adding onclick', edit('pages/intro.text.js', '"紹介"', '"<b onclick=\\"x()\\">紹介</b>"'),
      /intro\.html: the ja text of "介紹" holds a script, a style or an event handler/],
    ['untranslated Chinese', edit('pages/codes.html', '</main>', '<p>還沒翻譯</p>\n</main>'), /codes\.html: no row for the text "還沒翻譯"/],
    ['untranslated Chinese attribute', edit('pages/codes.html', '<main', '<main title="說明"'), /codes\.html: no row for the title attribute "說明"/],
    ['inline handler in a template', edit('pages/codes.html', '<main', '<main onclick="x()"'), /codes\.html: the template carries the event handler onclick/],
    ['a page of its own beside its template', (web) => writeFileSync(join(web, 'intro.html'), '<!doctype html>\n'),
      /intro\.html: both a page of its own and a template/],
    ['template without its rows', (web) => rmSync(join(web, 'pages', 'intro.text.js')), /pages\/intro\.html: no intro\.text\.js beside it/],
  ];
  for (const [what, change, message] of cases) scratch((dir) => {
    const web = join(dir, 'web');
    cpSync(join(root, 'web'), web, { recursive: true });
    change(web);
    const out = join(dir, 'site');
    const errors = stageSite(web, out);
    assert.ok(errors.some((e) => message.test(e)), `${what}: ${errors.join(' | ')}`);
    assert.ok(!existsSync(out), what);
  });
});
