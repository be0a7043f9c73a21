// The machine-file modules of the editing screens without the engine: the
// field table, the form reader and writer (reading odd texts, paths, the
// provenance header, number and text forms) and the configuration sketch
// (configuration, caption and drawing over a stand-in document).

import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import { setLang, t } from '../../web/lib/i18n.js';
import { MACHINE_FIELDS, labelOf, withFieldInfo } from '../../web/machine/machine-fields.js';
import { RawToken, getByPath, readToml, setByPath, writeToml } from '../../web/lib/toml-lite.js';
import { chainShape, configSvg, pivotDiagram, renderConfigShape, shapeText } from '../../web/machine/config-shape.js';
import { fakeDocument, shapes } from './lib/svg-doc.mjs';

afterEach(() => setLang('zh-Hant'));

// --- field table ----------------------------------------------------------------

test('the field table has its 21 rows in order, with the stored units and parameter notes', () => {
  assert.deepEqual(Object.keys(MACHINE_FIELDS), [
    'travel_min', 'travel_max', 'rapid_velocity', 'cut_velocity_max', 'rapid_accel', 'cut_accel', 'jerk',
    'corner_velocity_delta', 'lookahead_blocks', 'corner_axis_velocity_delta', 'arc_accel_clamp',
    'arc_min_feedrate', 'block_processing_time', 'in_position_time', 'tool_change', 'spindle_accel_rpm_per_s',
    'spindle_orient', 'program_overhead', 'peck_clearance', 'high_speed_retract', 'tap_return_feed_factor',
  ]);
  assert.deepEqual(MACHINE_FIELDS.jerk, { label: 'jerk', unit: 'mm/s³', param: '由 1772 導出' });
  assert.equal(MACHINE_FIELDS.rapid_accel.unit, 'mm/s²');
  assert.equal(MACHINE_FIELDS.cut_accel.unit, 'mm/s²');
  assert.deepEqual(MACHINE_FIELDS.block_processing_time, { label: '程式段處理時間', unit: '秒', param: '查不到，需實測', probe: 'P3' });
  assert.deepEqual(Object.entries(MACHINE_FIELDS).filter(([, f]) => f.probe).map(([k, f]) => [k, f.probe]),
    [['block_processing_time', 'P3'], ['tool_change', 'P2'], ['spindle_accel_rpm_per_s', 'P9'], ['program_overhead', 'P2']]);
  assert.ok(Object.isFrozen(MACHINE_FIELDS) && Object.isFrozen(MACHINE_FIELDS.tool_change));
  // Every text is a key of the translation table.
  setLang('en');
  for (const f of Object.values(MACHINE_FIELDS)) {
    for (const text of [f.label, f.unit, f.param].filter((s) => /[^\x20-\x7e]/.test(s) && s !== 'mm/s²' && s !== 'mm/s³')) {
      assert.notEqual(t(text), text, text);
    }
  }
});

test('labelOf and withFieldInfo: table values, caller fields winning, unknown keys', () => {
  assert.equal(labelOf('tool_change'), '換刀（切屑到切屑）');
  for (const key of ['no_such_key', '__proto__', 'toString', '']) assert.equal(labelOf(key), key);
  const rows = withFieldInfo([
    { key: 'tool_change', optional: true },
    { key: 'cut_accel', unit: 'm/s²' },
    { key: 'mystery', label: 'own' },
  ]);
  assert.deepEqual(rows, [
    { key: 'tool_change', label: '換刀（切屑到切屑）', unit: '秒', param: '碼錶量一次', probe: 'P2', optional: true },
    { key: 'cut_accel', label: '切削加速度', unit: 'm/s²', param: '1660' },
    { key: 'mystery', label: 'own' },
  ]);
  assert.deepEqual(MACHINE_FIELDS.cut_accel.unit, 'mm/s²', 'the table is not changed by a merge');
});

// --- reading --------------------------------------------------------------------

const READS = [
  // [text, path, value]
  ['name = "a # b" # c', 'name', 'a # b'],
  ['x = 1 # "quoted" comment', 'x', 1],
  ['name = "say \\"hi\\" # not a comment"', 'name', 'say "hi" # not a comment'],
  ['name = "back\\\\slash\\t\\n\\r\\0"', 'name', 'back\\slash\t\n\r\0'],
  ['rapid = 48_000', 'rapid', 48000],
  ['v = -350.0', 'v', -350],
  ['v = +.5e-3', 'v', 0.0005],
  ['v = 1.', 'v', 1],
  ['flag = true', 'flag', true],
  ['flag = false', 'flag', false],
  ['x = 1\r', 'x', 1],
  ['  x   =   2  ', 'x', 2],
  ['a = b = c', 'a', new RawToken('b = c')],
  // the engine's forms that are no decimal number stay as written
  ['v = inf', 'v', new RawToken('inf')],
  ['v = -inf', 'v', new RawToken('-inf')],
  ['v = nan', 'v', new RawToken('nan')],
  ['v = 0x10', 'v', new RawToken('0x10')],
  ['v = 1e', 'v', new RawToken('1e')],
  ['v = 99999999999999999999', 'v', new RawToken('99999999999999999999')],
  ['v = 9223372036854775807', 'v', 9223372036854775807],
  ['v = TRUE', 'v', new RawToken('TRUE')],
  // texts the engine would refuse stay as written too
  ['name = "open', 'name', new RawToken('"open')],
  ['name = "\\u0041"', 'name', new RawToken('"\\u0041"')],
  ['name = "a" b', 'name', new RawToken('"a" b')],
  ['name = "a\\" # c', 'name', new RawToken('"a\\" # c')],
];

test('readToml scalars: quotes and comments, escapes, numbers, raw tokens', () => {
  for (const [text, path, want] of READS) assert.deepEqual(getByPath(readToml(text), path), want, text);
});

test('readToml sections: repeated single sections replace, arrays append, garbage is skipped', () => {
  const tree = readToml([
    'schema = 1', '[canned]', 'peck_clearance = 1', 'high_speed_retract = 2',
    '[[axes]]', 'name = "X"', 'garbage line', '[[axes]]', 'name = "Y"',
    '[canned]', 'tap_return_feed_factor = 3', '[broken', '[[also broken]', '[]', 'k = 4',
  ].join('\n'));
  assert.deepEqual([...tree.keys()], ['schema', 'axes', 'canned']);
  assert.deepEqual([...tree.get('canned')], [['tap_return_feed_factor', 3], ['k', 4]]);
  assert.deepEqual(tree.get('axes').map((a) => a.get('name')), ['X', 'Y']);
  assert.equal(getByPath(tree, 'canned.peck_clearance'), undefined);
});

test('readToml on any text never fails and keeps to the text', () => {
  const bytes = Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * 7919 + 13) % 256)).toString('latin1');
  const inputs = [bytes, '\u0000\uffff\ud800', '"'.repeat(10000), '['.repeat(10000), '\\'.repeat(9999),
    'x = "'.concat('\\"'.repeat(5000)), '\r\n'.repeat(100), null, undefined, 42, {}];
  for (const text of inputs) {
    const tree = readToml(text);
    assert.ok(tree instanceof Map);
    assert.equal(typeof writeToml(tree), 'string');
  }
  // CR LF files read like LF files.
  const lf = 'schema = 1\n[canned]\npeck_clearance = 2 # c\n';
  assert.deepEqual(readToml(lf.replaceAll('\n', '\r\n')), readToml(lf));
});

// --- paths ----------------------------------------------------------------------

test('getByPath and setByPath: present, missing and wrong parents', () => {
  const text = '[[axes]]\nname = "X"\n[[axes]]\nname = "Y"\n[[axes]]\nname = "Z"\ncut_accel = 1500\n';
  const tree = readToml(text);
  const cases = [
    // [path, value read]
    ['axes.2.cut_accel', 1500],
    ['axes.7.name', undefined],
    ['axes.3.name', undefined],
    ['axes.02.name', undefined],
    ['axes.-1.name', undefined],
    ['axes.x.name', undefined],
    ['axes.0.name.more', undefined],
    ['canned.peck_clearance', undefined],
    ['__proto__', undefined],
    ['axes.length', undefined],
  ];
  for (const [path, want] of cases) assert.equal(getByPath(tree, path), want, path);

  const before = writeToml(tree);
  for (const [path, value] of [
    ['canned.peck_clearance', 2], ['axes.7.cut_accel', 1], ['axes.0.name.x', 1], ['axes', 1], ['axes.0', 1],
    ['axes.0.jerk', undefined], ['axes.0.jerk', { a: 1 }], ['axes.0.', 1], ['axes.0.a\nschema', 1],
    ['axes.0.jerk', new RawToken('1\nschema = 2')],
  ]) {
    assert.equal(setByPath(tree, path, value), false, path);
  }
  assert.equal(writeToml(tree), before, 'refused stores leave the tree unchanged');

  assert.equal(setByPath(tree, 'axes.2.cut_accel', 900), true);
  assert.equal(setByPath(tree, 'axes.0.jerk', 5e4), true);
  assert.equal(setByPath(tree, 'schema', 1), true);
  assert.deepEqual([...tree.get('axes')[2]], [['name', 'Z'], ['cut_accel', 900]]);
  assert.deepEqual([...tree.get('axes')[0]], [['name', 'X'], ['jerk', 50000]]);
});

test('a canned value is stored only when the file has the section, and written in place', () => {
  const without = readToml('schema = 1\n[non_cutting]\ntool_change = 4.0\n');
  assert.equal(setByPath(without, 'canned.peck_clearance', 2.5), false);
  assert.equal(without.has('canned'), false);

  const withCanned = readToml('schema = 1\n[canned]\npeck_clearance = 1.0\nhigh_speed_retract = 1.0\n');
  assert.equal(setByPath(withCanned, 'canned.peck_clearance', 2.5), true);
  const text = writeToml(withCanned, new Set(['canned.peck_clearance']));
  assert.match(text, /\n\[canned\]\npeck_clearance = 2\.5\nhigh_speed_retract = 1\n$/);
  assert.doesNotMatch(text, /peck_clearance = 1\b/);
});

// --- writing --------------------------------------------------------------------

const HEAD = ['# 由 Tarnwick 的機台建立頁面產生。', '# 格式與 machines/templates/ 底下的範本相同 ——', '# CLI、桌面版與網頁版讀進去的方式完全一樣。', '#'];

test('writeToml header: untouched, changed only, probed and changed, probed only, measured, translated', () => {
  const tree = readToml('schema = 1\n');
  const headOf = (text) => text.slice(0, text.indexOf('\nschema')).split('\n');
  const cases = [
    [[], {}, [...HEAD, '# 尚未修改任何欄位 —— 內容與所選的構型範本相同（T0）。', '']],
    [new Set(['canned.peck_clearance', 'axes.0.cut_accel']), undefined, [...HEAD,
      '# 你自己填的欄位（來源等級 user_entered）：', '#   axes.0.cut_accel', '#   canned.peck_clearance',
      '# 其餘欄位沿用構型範本的假設值（T0）。', '']],
    [['non_cutting.tool_change'], new Map([['axes.1.rapid_velocity', 1420], ['axes.0.rapid_velocity', '1420']]), [...HEAD,
      '# 由 P1 語意探測程式讀出的欄位（來源等級 T1 參數檔）：',
      '#   axes.0.rapid_velocity  ← 參數 1420', '#   axes.1.rapid_velocity  ← 參數 1420', '#',
      '# 你自己填的欄位（來源等級 user_entered）：', '#   non_cutting.tool_change',
      '# 其餘欄位沿用構型範本的假設值（T0）。', '']],
    [[], { 'axes.0.travel_min': 1320 }, [...HEAD,
      '# 由 P1 語意探測程式讀出的欄位（來源等級 T1 參數檔）：', '#   axes.0.travel_min  ← 參數 1320', '#',
      '# 其餘欄位沿用構型範本的假設值（T0）。', '']],
    // a line break in a path stays inside the comment
    [['axes.0.x\nschema = 2'], undefined, [...HEAD,
      '# 你自己填的欄位（來源等級 user_entered）：', '#   axes.0.x schema = 2', '# 其餘欄位沿用構型範本的假設值（T0）。', '']],
  ];
  for (const [changed, probed, want] of cases) assert.deepEqual(headOf(writeToml(tree, changed, probed)), want);

  // Values measured on the machine ([[measured]] records) are listed, and the
  // file no longer claims to equal the template.
  const measured = readToml('schema = 1\n\n[[measured]]\nkey = "program_overhead"\n\n[[measured]]\nkey = "tool_change"\n');
  assert.deepEqual(headOf(writeToml(measured, [], {})), [...HEAD,
    '# 在機台上量到的欄位（來源等級 T2 實測校正）：', '#   program_overhead', '#   tool_change', '#',
    '# 其餘欄位沿用構型範本的假設值（T0）。', '']);

  setLang('en');
  const en = headOf(writeToml(tree, [], { 'axes.0.travel_min': 1320 }));
  assert.equal(en[0], '# Generated by the Tarnwick machine editor page.');
  assert.equal(en[5], '#   axes.0.travel_min  ← parameter 1320');
});

test('writeToml layout: root keys first in order, sections in order, dynamics after motion models', () => {
  const text = [
    '[canned]', 'peck_clearance = 1', '[[measured]]', 'key = "tool_change"', '[non_cutting]', 'tool_change = 4',
    '[[joint]]', 'chain = "tool"', '[kinematics]', 'spindle_dir_z = -1', '[[tool_offset]]', 'tool = 1',
    '[[tool_length]]', 'h = 1', '[[reference_point]]', 'index = 1', '[[work_offset]]', 'code = "G54"',
    '[[dynamics]]', 'set = 3', '[[motion_models]]', 'name = "continuous"', '[[axes]]', 'name = "X"',
    '[[dynamics]]', 'set = 5', '[mystery]', 'k = 1',
  ].join('\n');
  const tree = readToml(text);
  for (const [k, v] of [['rapid_in_position_time', 0.06], ['controller', 'siemens'], ['extra', 1], ['calibration', 'T0'],
    ['name', 'n'], ['id', 'i'], ['schema', 1]]) tree.set(k, v);
  const out = writeToml(tree, [], {});
  const body = out.slice(out.indexOf('\n\n') + 2);
  assert.equal(body, [
    'schema = 1', 'id = "i"', 'name = "n"', 'calibration = "T0"', 'controller = "siemens"', 'rapid_in_position_time = 0.06',
    'extra = 1', '',
    '[[axes]]', 'name = "X"', '', '[[motion_models]]', 'name = "continuous"', '',
    '[[dynamics]]', 'set = 3', '', '[[dynamics]]', 'set = 5', '',
    '[kinematics]', 'spindle_dir_z = -1', '', '[[joint]]', 'chain = "tool"', '',
    '[[work_offset]]', 'code = "G54"', '', '[[reference_point]]', 'index = 1', '', '[[tool_length]]', 'h = 1', '',
    '[[tool_offset]]', 'tool = 1', '', '[[measured]]', 'key = "tool_change"', '',
    '[non_cutting]', 'tool_change = 4', '', '[canned]', 'peck_clearance = 1', '',
    '[mystery]', 'k = 1', '',
  ].join('\n'));
  assert.ok(!out.includes('\r'));
});

test('writeToml values: shortest numbers, engine escapes, raw tokens verbatim', () => {
  const cases = [
    // [value, written]
    [0.0008, '0.0008'], [1e-7, '1e-7'], [1e-6, '0.000001'], [-350, '-350'], [48000, '48000'],
    [1e21, '1e+21'], [1e20, '100000000000000000000.0'], [2 ** 53 + 2, '9007199254740994'], [0.1 + 0.2, '0.30000000000000004'],
    [Infinity, 'inf'], [-Infinity, '-inf'], [NaN, 'nan'], [true, 'true'], [false, 'false'],
    ['a"b\\c\td\ne\rf\0g', '"a\\"b\\\\c\\td\\ne\\rf\\0g"'], ['\u0001\u00e9\u7a7a', '"\u0001\u00e9\u7a7a"'],
    [new RawToken('+inf'), '+inf'],
  ];
  for (const [value, written] of cases) {
    const tree = new Map([['v', value]]);
    const line = writeToml(tree).split('\n').find((l) => l.startsWith('v = '));
    assert.equal(line, `v = ${written}`, String(value));
    const back = getByPath(readToml(line), 'v');
    if (typeof value === 'number' && !Number.isFinite(value)) assert.ok(back instanceof RawToken);
    else assert.deepEqual(back, value, String(value));
  }
});

test('a file with inf, a backslash, a quote and a tab is unchanged by a second round trip', () => {
  const text = 'schema = 1\nname = "C:\\\\cnc \\"VMC\\"\\t5"\n[[axes]]\ntravel_max = inf # open\nrapid_velocity = 4_8000\n';
  const once = writeToml(readToml(text), ['axes.0.travel_max']);
  assert.match(once, /\nname = "C:\\\\cnc \\"VMC\\"\\t5"\n/);
  assert.match(once, /\ntravel_max = inf\nrapid_velocity = 48000\n/);
  assert.equal(getByPath(readToml(once), 'name'), 'C:\\cnc "VMC"\t5');
  assert.equal(writeToml(readToml(once), ['axes.0.travel_max']), once);
});

test('readToml and writeToml stay linear on a long file', () => {
  const axis = (i) => `[[axes]]\nname = "A${i}" # c\ntravel_min = -350.0\ntravel_max = 350.0\nrapid_velocity = 48_000\n`;
  const text = Array.from({ length: 2000 }, (_, i) => axis(i)).join('');
  const t0 = performance.now();
  const out = writeToml(readToml(text));
  const ms = performance.now() - t0;
  console.log(`readToml + writeToml of ${(text.length / 1024).toFixed(0)} KB: ${ms.toFixed(1)} ms`);
  assert.equal(readToml(out).get('axes').length, 2000);
});

// --- configuration sketch -------------------------------------------------------

const axis = (name, kind, min, max) => `[[axes]]\nname = "${name}"\nkind = "${kind}"\n${min === undefined ? '' : `travel_min = ${min}\ntravel_max = ${max}\n`}`;
const joint = (chain, name, x, y, z, kind = 'rotary') => `[[joint]]\n${chain === null ? '' : `chain = "${chain}"\n`}kind = "${kind}"\n${name === null ? '' : `axis = "${name}"\n`}dir_x = ${x}\ndir_y = ${y}\ndir_z = ${z}\n`;
const XYZ = axis('X', 'linear', -350, 350) + axis('Y', 'linear', -250, 250) + axis('Z', 'linear', -300, 0);
const linears = joint('tool', 'X', 1, 0, 0, 'linear') + joint('work', 'Y', 0, -1, 0, 'linear') + joint('tool', 'Z', 0, 0, 1, 'linear');

const SHAPES = [
  // [name, machine text, configuration (tool, work, unplaced), caption]
  ['3-axis', XYZ + linears, [[], [], 0], '3 個直線軸，沒有旋轉軸'],
  ['head-head C ±360 / B ±110', XYZ + axis('C', 'rotary', -360, 360) + axis('B', 'rotary', -110, 110)
    + linears + joint('tool', 'C', 0, 0, 1) + joint('tool', 'B', 0, 1, 0),
  [[['C', 'Z', 'turn'], ['B', 'Y', 'swing']], [], 0], '刀具側 C 繞 Z 轉、B 繞 Y 擺 · 工件不動'],
  ['table-table A −120..30 / C ±360', XYZ + axis('A', 'rotary', -120, 30) + axis('C', 'rotary', -360, 360)
    + linears + joint('work', 'A', -1, 0, 0) + joint('work', 'C', 0, 0, -1),
  [[], [['A', 'X', 'swing'], ['C', 'Z', 'turn']], 0], '工件側 A 繞 X 擺、C 繞 Z 轉 · 刀具只平移'],
  ['indexer A 0..360', XYZ + axis('A', 'rotary', 0, 360) + joint('work', 'A', -1, 0, 0),
    [[], [['A', 'X', 'turn']], 0], '工件側 A 繞 X 轉 · 刀具只平移'],
  ['unplaced A', XYZ + axis('A', 'rotary', -360, 360), [[], [], 1],
    '3 個直線軸，沒有旋轉軸 · 另有 1 個旋轉軸沒有寫進運動鏈 —— 看不出它轉的是刀具還是工件'],
  ['direction tie (0.7, 0, 0.7)', XYZ + axis('A', 'rotary', -30, 30) + joint('tool', 'A', 0.7, 0, 0.7),
    [[['A', 'X', 'swing']], [], 0], '刀具側 A 繞 X 擺 · 工件不動'],
  ['travel-less joints: about Z turns, about Y swings', XYZ + axis('C', 'rotary') + joint('work', 'C', 0, 0, 1)
    + joint('work', 'B', 0, 1, 0), [[], [['C', 'Z', 'turn'], ['B', 'Y', 'swing']], 0], '工件側 C 繞 Z 轉、B 繞 Y 擺 · 刀具只平移'],
  ['a chain other than work, and no chain, are tool side', XYZ + joint('Work', 'C', 0, 0, 1) + joint(null, 'B', 0, 1, 0),
    [[['C', 'Z', 'turn'], ['B', 'Y', 'swing']], [], 0], '刀具側 C 繞 Z 轉、B 繞 Y 擺 · 工件不動'],
  ['no axis name, zero and non-finite directions', XYZ + joint('work', null, 0, 0, 0) + joint('tool', 'B', 'nan', 'inf', '"z"')
    + joint('work', 'C', 1e308, -1e308, 'x'),
  [[['B', null, 'swing']], [['?', null, 'swing'], ['C', 'X', 'swing']], 0], '刀具側 B · 工件側 ?、C 繞 X 擺'],
  ['no machine', null, [[], [], 0], '0 個直線軸，沒有旋轉軸'],
];

test('chainShape and shapeText over the configurations', () => {
  for (const [name, text, [tool, work, unplaced], caption] of SHAPES) {
    const shape = chainShape(text);
    const rows = (list) => list.map((j) => [j.axis, j.about, j.motion]);
    assert.deepEqual([rows(shape.tool), rows(shape.work), shape.unplaced], [tool, work, unplaced], name);
    assert.equal(shapeText(shape), caption, name);
    if (text !== null) assert.deepEqual(chainShape(readToml(text)), shape, `${name}: from a tree`);
  }
  assert.equal(chainShape(XYZ).linear, 3);
  setLang('en');
  assert.equal(shapeText(chainShape(SHAPES[1][1])), 'Tool side C rotates about Z, B tilts about Y · Workpiece stays fixed');
});

const has = (rows, tag, cls, geometry) => rows.some((r) => r[0] === tag && r[1] === cls && r[2].startsWith(geometry));

test('configSvg: frame, bodies and marks per configuration', () => {
  const doc = fakeDocument();
  const draw = (i) => {
    const shape = chainShape(SHAPES[i][1]);
    return configSvg(shape, shapeText(shape), doc);
  };
  const svg = draw(0);
  assert.equal(svg.namespaceURI, 'http://www.w3.org/2000/svg');
  assert.deepEqual(Object.fromEntries(svg.attributes), {
    viewBox: '0 0 200 140', role: 'img', 'aria-label': '構型示意圖：3 個直線軸，沒有旋轉軸', focusable: 'false', class: 'cfg-sketch',
  });
  assert.equal(svg.children[0].tagName, 'title');
  assert.equal(svg.children[0].textContent, '構型示意圖：3 個直線軸，沒有旋轉軸');
  const plain = shapes(svg);
  assert.deepEqual(plain.slice(0, 2), [['line', 'cfg-line', 'x1=6 y1=128 x2=194 y2=128'], ['line', 'cfg-line', 'x1=16 y1=128 x2=10 y2=136']]);
  assert.deepEqual(plain.filter((r) => r[1] === 'cfg-line').at(-1), ['line', 'cfg-line', 'x1=185 y1=128 x2=179 y2=136']);
  assert.deepEqual(plain.slice(15), [
    ['rect', 'cfg-frame', 'x=6 y=8 width=16 height=120 rx=2'],
    ['rect', 'cfg-frame', 'x=22 y=16 width=54 height=12 rx=2'],
    ['rect', 'cfg-tool', 'x=76 y=28 width=48 height=34 rx=3'],
    ['polygon', 'cfg-tip', 'points=96,62 104,62 101,84 99,84'],
    ['rect', 'cfg-work', 'x=80 y=88 width=40 height=16 rx=1'],
    ['rect', 'cfg-work', 'x=56 y=100 width=88 height=10 rx=1'],
    ['rect', 'cfg-frame', 'x=84 y=110 width=32 height=18'],
  ], 'a plain head and a table on a pedestal, no marks');

  const headHead = shapes(draw(1));
  assert.deepEqual(headHead.slice(17, 22).map((r) => r[2]), [
    'x=72 y=28 width=56 height=12 rx=2', 'x=72 y=40 width=10 height=22 rx=2', 'x=118 y=40 width=10 height=22 rx=2',
    'x=88 y=42 width=24 height=20 rx=3', 'x=82 y=18 width=36 height=10 rx=2']);
  assert.deepEqual(headHead.slice(-9), [
    ['line', 'cfg-axis', 'x1=100 y1=0 x2=100 y2=34'],
    ['ellipse', 'cfg-arrow', 'cx=100 cy=14 rx=40 ry=6'],
    ['polygon', 'cfg-head', 'points=140,18.2 136.85,9.8 143.15,9.8'],
    ['text', 'cfg-label', 'x=145 y=17', 'C'],
    ['path', 'cfg-arrow', 'd=M 75 50 A 25 25 0 0 1 125 50'],
    ['polygon', 'cfg-head', 'points=125,54.2 121.85,45.8 128.15,45.8'],
    ['circle', 'cfg-axis', 'cx=100 cy=50 r=4'],
    ['circle', 'cfg-dot', 'cx=100 cy=50 r=1.5'],
    ['text', 'cfg-label', 'x=131 y=41', 'B'],
  ]);

  const tableTable = shapes(draw(2));
  assert.deepEqual(tableTable.slice(19), [
    ['rect', 'cfg-work', 'x=80 y=88 width=40 height=16 rx=1'],
    ['ellipse', 'cfg-work', 'cx=100 cy=104 rx=44 ry=7'],
    ['rect', 'cfg-work', 'x=56 y=104 width=88 height=6'],
    ['rect', 'cfg-frame', 'x=30 y=92 width=10 height=36 rx=1'],
    ['rect', 'cfg-frame', 'x=160 y=92 width=10 height=36 rx=1'],
    ['line', 'cfg-axis', 'x1=100 y1=89 x2=100 y2=125'],
    ['ellipse', 'cfg-arrow', 'cx=100 cy=104 rx=44 ry=7'],
    ['polygon', 'cfg-head', 'points=144,108.2 140.85,99.8 147.15,99.8'],
    ['text', 'cfg-label', 'x=148 y=122', 'C'],
    ['line', 'cfg-axis', 'x1=8 y1=104 x2=192 y2=104'],
    ['ellipse', 'cfg-arrow', 'cx=35 cy=104 rx=9 ry=17'],
    ['polygon', 'cfg-head', 'points=39.2,87 30.8,90.15 30.8,83.85'],
    ['text', 'cfg-label', 'x=44 y=84', 'A'],
  ]);

  const indexer = shapes(draw(3));
  for (const [tag, cls, geometry] of [['rect', 'cfg-frame', 'x=26 y=84 width=18 height=26 rx=3'],
    ['rect', 'cfg-frame', 'x=158 y=90 width=12 height=14 rx=2'], ['rect', 'cfg-frame', 'x=26 y=110 width=144 height=8 rx=1'],
    ['ellipse', 'cfg-arrow', 'cx=35 cy=96 rx=9 ry=17'], ['text', 'cfg-label', 'x=44 y=76']]) {
    assert.ok(has(indexer, tag, cls, geometry), geometry);
  }
  assert.ok(!has(indexer, 'rect', 'cfg-work', 'x=56 y=100'), 'no table under an indexer');
  assert.ok(!has(indexer, 'rect', 'cfg-frame', 'x=84 y=110'), 'no pedestal under an indexer');
});

test('every drawing uses only cfg- classes, no style, and texts as text', () => {
  const doc = fakeDocument();
  const shape = chainShape(XYZ + joint('tool', '<b>&', 0, 0, 1));
  const drawings = [configSvg(shape, shapeText(shape), doc), pivotDiagram(doc), ...SHAPES.map(([, text]) => {
    const s = chainShape(text);
    return configSvg(s, shapeText(s), doc);
  })];
  for (const svg of drawings) {
    for (const e of [svg, ...svg.walk()]) {
      assert.equal(e.getAttribute('style'), null);
      if (e.tagName !== 'title') assert.match(e.getAttribute('class'), /^cfg-[a-z]+$/);
      for (const [, v] of e.attributes) assert.doesNotMatch(v, /NaN|undefined/);
    }
  }
  assert.equal(drawings[0].getAttribute('aria-label'), '構型示意圖：刀具側 <b>& 繞 Z 轉 · 工件不動');
  assert.deepEqual(shapes(drawings[0]).filter((r) => r[0] === 'text').map((r) => r[3]), ['<b>&']);
});

test('pivotDiagram: the vector from the machine origin to a point on the axis', () => {
  const svg = pivotDiagram(fakeDocument());
  assert.equal(svg.getAttribute('aria-label'), '旋轉軸心示意圖：從機械原點到旋轉軸線上一點的向量');
  assert.equal(svg.getAttribute('viewBox'), '0 0 200 140');
  assert.deepEqual(shapes(svg).slice(17), [
    ['rect', 'cfg-work', 'x=80 y=88 width=40 height=16 rx=1'],
    ['ellipse', 'cfg-work', 'cx=100 cy=104 rx=44 ry=7'],
    ['rect', 'cfg-frame', 'x=30 y=92 width=10 height=36 rx=1'],
    ['rect', 'cfg-frame', 'x=160 y=92 width=10 height=36 rx=1'],
    ['line', 'cfg-axis', 'x1=8 y1=104 x2=192 y2=104'],
    ['line', 'cfg-arrow', 'x1=162 y1=26 x2=174 y2=26'],
    ['line', 'cfg-arrow', 'x1=168 y1=20 x2=168 y2=32'],
    ['text', 'cfg-label', 'x=134 y=16', '機械原點'],
    ['line', 'cfg-vector', 'x1=168 y1=26 x2=100 y2=104'],
    ['polygon', 'cfg-head', 'points=97.4,106.98 100.36,99.07 104.83,102.97'],
    ['circle', 'cfg-head', 'cx=100 cy=104 r=2.6'],
    ['text', 'cfg-label', 'x=108 y=98', '軸線上任一點'],
  ]);
});

test('renderConfigShape draws the sketch and the caption and shows the container', () => {
  assert.equal(renderConfigShape(null, XYZ), undefined);
  const doc = fakeDocument();
  const box = doc.createElement('div');
  const shape = renderConfigShape(box, SHAPES[2][1]);
  assert.equal(box.hidden, false);
  assert.deepEqual(shape.work.map((j) => j.axis), ['A', 'C']);
  assert.deepEqual(box.children.map((c) => c.tagName), ['svg', 'div']);
  assert.equal(box.children[1].className, 'cfg-caption');
  assert.equal(box.children[1].textContent, SHAPES[2][3]);
  renderConfigShape(box, undefined);
  assert.equal(box.children[1].textContent, '0 個直線軸，沒有旋轉軸');
  assert.equal(box.children[0].getAttribute('aria-label'), '構型示意圖：0 個直線軸，沒有旋轉軸');
});
