// The patching writer: a file in force keeps every line it had, byte for
// byte, but for the values the tree changed; new keys, records and sections
// go where the reader finds them without moving anything else.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { afterEach, test } from 'node:test';
import { setLang } from '../../web/lib/i18n.js';
import { getByPath, patchToml, readToml, setByPath, withEntryBlock, writeEditedToml } from '../../web/lib/toml-lite.js';

afterEach(() => setLang('zh-Hant'));

const BLANK = readFileSync(new URL('../../web/machine-template.toml', import.meta.url), 'utf8');

// Each case: the base, what the tree gets, the text expected.
const CASES = [
  {
    name: 'an unchanged tree gives the base back, odd spellings and comments included',
    base: 'schema = 1  # one\nid = "m#1"\n\n[[axes]]\nrapid_velocity = 36_000   # 參數 1420\ntravel_min = -350.0\n# [[joint]]\n',
    edit: () => {},
    want: 'schema = 1  # one\nid = "m#1"\n\n[[axes]]\nrapid_velocity = 36_000   # 參數 1420\ntravel_min = -350.0\n# [[joint]]\n',
  },
  {
    name: 'a changed value is replaced in place, its trailing comment stays',
    base: '[non_cutting]\ntool_change = 4.0   # 秒，切屑到切屑\nprogram_overhead = 2.0\n',
    edit: (t) => setByPath(t, 'non_cutting.tool_change', 6.25),
    want: '[non_cutting]\ntool_change = 6.25   # 秒，切屑到切屑\nprogram_overhead = 2.0\n',
  },
  {
    name: 'the same value written differently (36_000 for 36000) is no change',
    base: '[[axes]]\nrapid_velocity = 36_000\n',
    edit: (t) => setByPath(t, 'axes.0.rapid_velocity', 36000),
    want: '[[axes]]\nrapid_velocity = 36_000\n',
  },
  {
    name: 'CRLF lines keep their ends, a new key takes the same end',
    base: 'schema = 1\r\n[canned]\r\npeck_clearance = 1.0 # 5115\r\n',
    edit: (t) => { setByPath(t, 'canned.peck_clearance', 0.8); setByPath(t, 'canned.high_speed_retract', 1.5); },
    want: 'schema = 1\r\n[canned]\r\npeck_clearance = 0.8 # 5115\r\nhigh_speed_retract = 1.5\r\n',
  },
  {
    name: 'a commented-out header is no record: a new record goes after the last real one',
    base: 'schema = 1\n[[work_offset]]\ncode = "G54"\nx = 1\n# 例子：\n# [[work_offset]]\n# code = "G55"\n',
    edit: (t) => t.get('work_offset').push(new Map([['code', 'G55'], ['x', 10]])),
    want: 'schema = 1\n[[work_offset]]\ncode = "G54"\nx = 1\n\n[[work_offset]]\ncode = "G55"\nx = 10\n# 例子：\n# [[work_offset]]\n# code = "G55"\n',
  },
  {
    name: 'two [canned]: the reader keeps the second, so only the second is patched',
    base: '[canned]\npeck_clearance = 1\n[canned]\npeck_clearance = 2\n',
    edit: (t) => setByPath(t, 'canned.peck_clearance', 3),
    want: '[canned]\npeck_clearance = 1\n[canned]\npeck_clearance = 3\n',
  },
  {
    name: 'a new section goes after the last real record, before trailing comments',
    base: 'schema = 1\n[[axes]]\nname = "X"\n\n# [kinematics]\n# spindle_z = -1\n',
    edit: (t) => t.set('canned', new Map([['peck_clearance', 1]])),
    want: 'schema = 1\n[[axes]]\nname = "X"\n\n[canned]\npeck_clearance = 1\n\n# [kinematics]\n# spindle_z = -1\n',
  },
  {
    name: 'a new root key goes after the last root key; a new text value is quoted',
    base: '# title\nschema = 1\nid = "a"\n\n[[axes]]\nname = "X"\n',
    edit: (t) => { t.set('controller', 'siemens'); t.set('id', 'b "2"'); },
    want: '# title\nschema = 1\nid = "b \\"2\\""\ncontroller = "siemens"\n\n[[axes]]\nname = "X"\n',
  },
  {
    name: 'no final line feed stays so',
    base: 'schema = 1\n[non_cutting]\ntool_change = 4',
    edit: (t) => setByPath(t, 'non_cutting.tool_change', 5),
    want: 'schema = 1\n[non_cutting]\ntool_change = 5',
  },
];

test('the patching writer keeps the base and changes only what the tree changed', () => {
  for (const c of CASES) {
    const tree = readToml(c.base);
    c.edit(tree);
    const got = patchToml(c.base, tree);
    assert.equal(got, c.want, c.name);
    // What it writes reads back as the tree.
    assert.deepEqual(readToml(got), tree, c.name);
  }
});

test('the blank file with a tool change and two offsets keeps every base line', () => {
  const tree = readToml(BLANK);
  assert.equal(patchToml(BLANK, tree), BLANK, 'nothing typed: byte for byte');
  setByPath(tree, 'non_cutting.tool_change', 6.25);
  tree.set('work_offset', [new Map([['code', 'G54'], ['x', 0], ['y', 0], ['z', 0]])]);
  const got = patchToml(BLANK, tree);
  const base = BLANK.split('\n');
  const out = got.split('\n');
  const changedLine = base.findIndex((l) => /^tool_change\s*=/.test(l));
  const patched = out.find((l) => /^tool_change\s*=/.test(l));
  assert.equal(patched, base[changedLine].replace(/4\.0/, '6.25'));
  assert.match(patched, /#/, 'the comment after the value stays');
  // Removing the added lines gives the base, the one patched line aside.
  const added = out.filter((l) => !base.includes(l) && l !== patched);
  assert.deepEqual(added, ['[[work_offset]]', 'code = "G54"', 'x = 0', 'y = 0', 'z = 0']);
  assert.equal(out.length, base.length + 6, 'one empty line and the record were added');
  assert.equal(getByPath(readToml(got), 'work_offset.0.code'), 'G54');
});

test('the editor writes its header over the patched template; the header follows the page language', () => {
  const base = '# 範本說明\nschema = 1\n[non_cutting]\ntool_change = 4.0 # 秒\n';
  const tree = readToml(base);
  setByPath(tree, 'non_cutting.tool_change', 6.25);
  const text = writeEditedToml(base, tree, new Set(['non_cutting.tool_change']), new Map());
  const lines = text.split('\n');
  assert.equal(lines[0], '# 由 Tarnwick 的機台建立頁面產生。');
  assert.ok(text.endsWith('# 範本說明\nschema = 1\n[non_cutting]\ntool_change = 6.25 # 秒\n'));
  assert.equal(lines.filter((l) => l === '#   non_cutting.tool_change').length, 1);
  setLang('en');
  assert.match(writeEditedToml(base, tree, new Set(), new Map()).split('\n')[0], /^# [A-Z]/);
});

test('the block of typed paths: one on top, merged on a second apply, in any page language', () => {
  const base = '# 範本\nschema = 1\n';
  assert.equal(withEntryBlock(base, []), base, 'nothing typed: no block');
  const once = withEntryBlock(base, ['work_offset', 'non_cutting.tool_change']);
  assert.equal(once, '# 以下欄位是在工時估算頁面填入的（來源等級 user_entered）：\n#   non_cutting.tool_change\n#   work_offset\n\n# 範本\nschema = 1\n');
  assert.doesNotMatch(once, /T0|建立頁面/);
  const twice = withEntryBlock(once, ['tool_length', 'work_offset']);
  assert.equal(twice, '# 以下欄位是在工時估算頁面填入的（來源等級 user_entered）：\n#   non_cutting.tool_change\n#   tool_length\n#   work_offset\n\n# 範本\nschema = 1\n');
  setLang('ja');
  const ja = withEntryBlock(once, ['canned.peck_clearance']);
  assert.equal(ja.split('\n').filter((l) => l.startsWith('#   ')).length, 3, 'a Chinese block merges on a Japanese page');
  assert.equal(withEntryBlock(ja, ['x']).split('\n').filter((l) => /^# \S/.test(l) && !l.includes('範本')).length, 1);
  // CRLF files keep CRLF in the block.
  assert.ok(withEntryBlock('schema = 1\r\n', ['a']).startsWith('# '));
  assert.match(withEntryBlock('schema = 1\r\n', ['a']), /^[^\n]*\r\n#   a\r\n\r\nschema/);
});
