// The segment panel's rows, the 3-D host's small rules (tool diameter text,
// visible line ranges) and the report export's file names and stored
// settings: the parts that need no page.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { segmentCode, segmentRows, secondsText } from '../../web/view3d/segment-panel.js';
import { toolDiameter, visibleRanges } from '../../web/view3d/viewer-host.js';
import { exportName, parseStoredReport } from '../../web/estimate/report-export.js';
import { sizeText } from '../../web/estimate/intake.js';
import { setLang } from '../../web/lib/i18n.js';

const seg = (over) => ({
  segment: 3, lineFrom: 12, lineTo: 12, seconds: 0.5, lineSeconds: 0.5, lineSegments: 1, kind: 0, causeLabel: '轉角減速',
  tool: 0, feed: 0, rpm: 0, motionMode: 1, plane: 17, smoothing: 0, motionLabel: '直線切削', actualFeed: null, ...over,
});

test('segment rows: which rows appear and how they are written', () => {
  const cases = [
    ['a range of lines sampled into several segments, named tool, 97 % of the feed, an arc',
      seg({ lineFrom: 10, lineTo: 40, lineSegments: 4, lineSeconds: 2.5, seconds: 0.005, tool: 65281, feed: 1000, actualFeed: 970,
        rpm: 7999.6, motionMode: 2, plane: 18, motionLabel: '圓弧切削' }),
      [['位置', 'L10–L40（涵蓋 31 行）'], ['種類', '切削'], ['刀具', 'BALL 6'], ['動作', '圓弧切削'], ['程式進給', 'F1000'],
        ['實際跑到', 'F970'], ['主軸', '8000 rpm'], ['這幾行', '2.50 秒（4 段）'], ['點到的那一段', '0.0050 秒'],
        ['受什麼限制', '轉角減速'], ['平滑模式', '連續切削'], ['平面', 'G18']]],
    ['99 % of the feed is noise; exact stop; a named tool without a name',
      seg({ tool: 65290, feed: 1000, actualFeed: 990, smoothing: 1 }),
      [['位置', 'L12'], ['種類', '切削'], ['刀具', 'T65290'], ['動作', '直線切削'], ['程式進給', 'F1000'],
        ['這一段', '0.50 秒'], ['受什麼限制', '轉角減速'], ['平滑模式', '精確停止']]],
    ['no programmed feed: the actual one shows; one line in three segments; another smoothing id',
      seg({ tool: 3, actualFeed: 299.6, lineSegments: 3, lineSeconds: 1.234, smoothing: 7, motionLabel: '' }),
      [['位置', 'L12'], ['種類', '切削'], ['刀具', 'T3'], ['實際跑到', 'F300'], ['這一行', '1.23 秒（3 段）'],
        ['點到的那一段', '0.50 秒'], ['受什麼限制', '轉角減速'], ['平滑模式', '模式 7']]],
    ['a rapid has no feed rows and no cause; a plane only for arcs',
      seg({ kind: 1, feed: 5000, actualFeed: 100, motionMode: 0, motionLabel: '快速移動', smoothing: undefined }),
      [['位置', 'L12'], ['種類', '快速移動'], ['動作', '快速移動'], ['這一段', '0.50 秒']]],
  ];
  for (const [what, s, want] of cases) assert.deepEqual(segmentRows(s, { toolNames: ['FACE 50', 'BALL 6'] }), want, what);
  assert.deepEqual([0, 0.00999, 0.01, 12.345, NaN].map(secondsText), ['0.0000', '0.0100', '0.01', '12.35', '—']);
});

test('segment feeds in the program\'s unit: mm, inch, tenths of an inch, mixed units', () => {
  // The toolpath holds mm/min; the engine's factor turns it back into the program's F.
  const s = seg({ feed: 508, actualFeed: 300 });
  const feeds = (feedFactor) => segmentRows(s, { feedFactor }).filter(([term]) => term === '程式進給' || term === '實際跑到');
  const cases = [
    [1, [['程式進給', 'F508'], ['實際跑到', 'F300']]],
    [25.4, [['程式進給', 'F20'], ['實際跑到', 'F11.81']]],
    [2.54, [['程式進給', 'F200'], ['實際跑到', 'F118.11']]],
    [null, [['程式進給', '508 mm/min'], ['實際跑到', '300 mm/min']]],
  ];
  for (const [factor, want] of cases) assert.deepEqual(feeds(factor), want, String(factor));
});

test('segment code: at most three trimmed lines, and whether more follow', () => {
  const src = Array.from({ length: 50 }, (_, i) => `  N${i + 1} G1 X${i}  `);
  const cases = [
    [10, 40, { lines: ['N10 G1 X9', 'N11 G1 X10', 'N12 G1 X11'], more: true }],
    [10, 12, { lines: ['N10 G1 X9', 'N11 G1 X10', 'N12 G1 X11'], more: false }],
    [49, 60, { lines: ['N49 G1 X48', 'N50 G1 X49'], more: false }],
    [0, 1, { lines: ['N1 G1 X0'], more: false }],
  ];
  for (const [a, b, want] of cases) assert.deepEqual(segmentCode(src, a, b), want, `${a}-${b}`);
  assert.deepEqual(segmentCode([], 1, 5), { lines: [], more: false }, 'a batch without text');
});

test('tool diameter text and the visible line ranges', () => {
  const cases = [['10', 10], [' 2.5 ', 2.5], ['.5', 0.5], ['0', null], ['-3', null], ['abc', null], ['', null], ['1e3', null], [null, null]];
  for (const [text, want] of cases) assert.equal(toolDiameter(text), want, String(text));
  const map = [{ name: 'a', startLine: 1, lines: 100 }, { name: 'b', startLine: 101, lines: 50 }, { name: 'c', startLine: 151, lines: 20 }];
  assert.deepEqual(visibleRanges(map, new Set([1])), [[1, 100], [151, 170]]);
  assert.deepEqual(visibleRanges(map, new Set([0, 1, 2])), []);
  assert.equal(visibleRanges(map, new Set()), null);
  assert.equal(visibleRanges(null, new Set([0])), null);
});

test('export names: reserved and control characters become underscores', () => {
  const cases = [
    ['a/b:c.nc', 'html', 'a_b_c.nc 工時預估.html'],
    ['C:\\parts\\x?.nc', 'xlsx', 'C__parts_x_.nc 工時預估.xlsx'],
    ['a*b"c<d>e|f', 'html', 'a_b_c_d_e_f 工時預估.html'],
    ['tab\there\nnl\u007f', 'html', 'tab_here_nl_ 工時預估.html'],
    ['//::', 'xlsx', '____ 工時預估.xlsx'],
    ['', 'html', '報告 工時預估.html'],
    [undefined, 'xlsx', '報告 工時預估.xlsx'],
    ['3 道工序', 'html', '3 道工序 工時預估.html'],
  ];
  for (const [name, kind, want] of cases) assert.equal(exportName(name, kind), want, JSON.stringify(name));
});

test('export names: one stem per language, the same for the report and the workbook', () => {
  const cases = [
    ['zh-Hant', '報告 工時預估.html', 'part.nc 工時預估.xlsx'],
    ['en', 'Report cycle time estimate.html', 'part.nc cycle time estimate.xlsx'],
    ['ja', 'レポート サイクルタイム見積り.html', 'part.nc サイクルタイム見積り.xlsx'],
  ];
  try {
    for (const [l, html, xlsx] of cases) {
      setLang(l);
      assert.deepEqual([exportName('', 'html'), exportName('part.nc', 'xlsx')], [html, xlsx], l);
    }
  } finally {
    setLang('zh-Hant');
  }
});

test('sizes: whole KiB below 1 MiB, never 0 KB for a file with bytes, MiB with one decimal above', () => {
  const cases = [
    [0, '0 KB'], [1, '1 KB'], [95, '1 KB'], [1023, '1 KB'], [1024, '1 KB'], [1535, '1 KB'], [1536, '2 KB'],
    [3857, '4 KB'], [1048575, '1024 KB'], [1048576, '1.0 MB'], [5120000, '4.9 MB'],
  ];
  for (const [n, want] of cases) assert.equal(sizeText(n), want, String(n));
});

test('stored report settings: broken or missing leaves nothing to restore', () => {
  for (const bad of [null, '', 'not json', '[1]', '7', 'null', '"x"']) assert.equal(parseStoredReport(bad), null, String(bad));
  const v = parseStoredReport(JSON.stringify({
    fields: { company: 'ACME', customer: 7, note: '' }, hide: ['diagnostics', 'unknown', 'limits'], png: true, extra: 1,
  }));
  assert.deepEqual(v, { fields: { company: 'ACME', note: '' }, hide: ['limits', 'diagnostics'], png: true });
  assert.deepEqual(parseStoredReport('{"png":"yes","hide":"x"}'), { fields: {}, hide: [], png: false });
});
