// The source panel's arithmetic and search, and the diagnostics totals, as
// pure functions.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { fileOfLine, lineLabel, mendCrLineEnds, ownLine, pageRange, sourceLines } from '../../web/source/file-pages.js';
import { headsBefore, itemAtRow, rowOf, windowFor } from '../../web/source/src-window.js';
import { findLines, stripComments } from '../../web/source/ncfind.js';
import { rangeHits } from '../../web/lib/sorted.js';
import { diagShow, levelTotals } from '../../web/estimate/diagnostics.js';

// Files of 100, 50 and 20 lines on the page of all programs.
const MAP = [{ name: 'a.nc', startLine: 1, lines: 100 }, { name: 'b.nc', startLine: 101, lines: 50 }, { name: 'c.nc', startLine: 151, lines: 20 }];
const HEADS = [0, 100, 150];

test('rows of three files: separators, items, and a list without gaps', () => {
  assert.equal(rowOf(0, 0, HEADS), 1);
  assert.equal(rowOf(100, 0, HEADS), 102);
  assert.equal(rowOf(150, 0, HEADS), 153); // first line of the third file (line 151)
  assert.equal(headsBefore(149, HEADS), 2);
  assert.equal(itemAtRow(152, 0, 170, HEADS), 150); // the third file's separator announces item 150
  assert.equal(itemAtRow(153, 0, 170, HEADS), 150);
  assert.equal(itemAtRow(154, 0, 170, HEADS), 151);
  assert.equal(itemAtRow(0, 0, 170, HEADS), 0);
  assert.equal(itemAtRow(10000, 0, 170, HEADS), 169);
  assert.equal(itemAtRow(5, 3, 3, HEADS), 3);
  // Every row maps back: rowOf(itemAtRow(r)) is r, or r + 1 on a separator row.
  for (let r = 0; r < 173; ++r) {
    const i = itemAtRow(r, 0, 170, HEADS);
    assert.ok(rowOf(i, 0, HEADS) - r <= 1 && rowOf(i, 0, HEADS) >= r, `row ${r}`);
  }
  const h = 17.4;
  // Scrolled to the end: the last item is laid out and the spacers add up.
  const end = windowFor(173 * h, 300, h, 0, 170, HEADS);
  assert.equal(end.totalRows, 173);
  assert.equal(end.to, 170);
  assert.equal(end.padBottom, 0);
  const rows = end.to - end.from + HEADS.filter((i) => i >= end.from && i < end.to).length;
  assert.equal(end.padTop + rows * h + end.padBottom, end.totalRows * h);
  // A page of one file starts at its own first item without separators.
  const one = windowFor(0, 600, h, 100, 150, []);
  assert.deepEqual([one.from, one.to, one.padTop, one.padBottom, one.totalRows], [100, 150, 0, 0, 50]);
  assert.deepEqual(windowFor(0, 600, 0, 0, 170, HEADS), { from: 0, to: 0, padTop: 0, padBottom: 0, totalRows: 0 });
});

test('a long program keeps only a screen and the overscan laid out, whatever the scroll', () => {
  const heads = [0, 100000, 200000];
  for (const top of [0, 1e5, 3e6, 5.22e6]) {
    const w = windowFor(top, 600, 17.4, 0, 300000, heads);
    assert.ok(w.to - w.from <= Math.ceil(600 / 17.4) + 80, `at ${top}`);
    const rows = w.to - w.from + heads.filter((i) => i >= w.from && i < w.to).length;
    assert.ok(Math.abs(w.padTop + rows * 17.4 + w.padBottom - w.totalRows * 17.4) < 1e-6, `height at ${top}`);
  }
});

test('pages and the file of a line at the boundaries', () => {
  assert.deepEqual(pageRange(MAP, null, 171), [0, 171]);
  assert.deepEqual(pageRange(MAP, 1, 171), [100, 150]);
  assert.deepEqual(pageRange(MAP, 2, 170), [150, 170]); // last file without a final line feed
  assert.deepEqual(pageRange(MAP, 3, 171), [0, 171]);
  assert.deepEqual(pageRange(null, 0, 5), [0, 5]);
  const cases = [[1, 0], [100, 0], [101, 1], [150, 1], [151, 2], [170, 2], [171, -1], [0, -1]];
  for (const [n, want] of cases) assert.equal(fileOfLine(MAP, n), want, `line ${n}`);
  assert.equal(fileOfLine(null, 1), -1);
  // Each line as its own file numbers it; a single program keeps its lines.
  const labels = [[1, 'a.nc:L1'], [101, 'b.nc:L1'], [153, 'c.nc:L3'], [171, 'L171'], [0, '—']];
  for (const [n, want] of labels) assert.equal(lineLabel(MAP, n), want, `line ${n}`);
  assert.equal(lineLabel(MAP.slice(0, 1), 23), 'L23');
  assert.equal(lineLabel(null, 23), 'L23');
  // The source panel's row numbers: the same numbers without the names.
  const own = [[1, 1], [100, 100], [101, 1], [153, 3], [171, 171], [0, 0]];
  for (const [n, want] of own) assert.equal(ownLine(MAP, n), want, `line ${n}`);
  assert.equal(ownLine(MAP.slice(0, 1), 23), 23);
  assert.equal(ownLine(null, 23), 23);
});

test('a batch with a file that came without text keeps every later line number', () => {
  const files = [{ name: 'a.nc', text: 'G0 X1\nG1 X2\n' }, { name: 'big.nc', text: null, lines: 3 }, { name: 'c.nc', text: 'M30' }];
  const map = [{ name: 'a.nc', startLine: 1, lines: 2 }, { name: 'big.nc', startLine: 3, lines: 3 }, { name: 'c.nc', startLine: 6, lines: 1 }];
  const { lines, missing } = sourceLines(files, map);
  assert.deepEqual(missing, [1]);
  assert.equal(lines.at(5), 'M30');
  assert.deepEqual(findLines(lines, 'M30'), [6]);
  const none = sourceLines([{ name: 'big', text: null, lines: 9 }], [{ name: 'big', startLine: 1, lines: 9 }]);
  assert.deepEqual([none.lines.length, none.missing], [0, [0]]);
  assert.deepEqual([...lines], ['G0 X1', 'G1 X2', '', '', '', 'M30']);
  assert.deepEqual([...sourceLines(files.slice(0, 1), map.slice(0, 1)).lines], ['G0 X1', 'G1 X2']);
  assert.deepEqual([...sourceLines([{ name: 'e', text: '' }], null).lines], ['']);
  // A line is cut out when asked, as on an array; nothing past either end.
  for (const [i, want] of [[0, 'G0 X1'], [1, 'G1 X2'], [2, ''], [-1, 'M30'], [-6, 'G0 X1'], [6, undefined], [-7, undefined], [NaN, undefined]]) {
    assert.equal(lines.at(i), want, `at(${i})`);
  }
});

test('carriage returns end lines where they are the text\'s line ends, as the engine reads them', () => {
  const cases = [
    ['LF', 'G1 X1\nG1 X2\nM30\n', ['G1 X1', 'G1 X2', 'M30']],
    ['CR LF', 'G1 X1\r\nM30\r\n', ['G1 X1\r', 'M30\r']],
    ['CR', 'G1 X1\rG1 X2\rM30\r', ['G1 X1', 'G1 X2', 'M30']],
    ['CR CR LF', 'G1 X1\r\r\nM30\r\r\n', ['G1 X1\r\r', 'M30\r\r']],
    ['CR with a final LF', 'G1 X1\rG1 X2\rM30\n', ['G1 X1', 'G1 X2', 'M30']],
  ];
  for (const [name, text, lines] of cases) {
    assert.deepEqual([...sourceLines([{ name: 'a.nc', text }], null).lines], lines, name);
    assert.equal(mendCrLineEnds(text).length, text.length, name);
  }
  // Each file by its own line ends.
  const both = sourceLines([{ name: 'cr.nc', text: 'A\rB\r' }, { name: 'lf.nc', text: 'C\rD\nE\n' }], null).lines;
  assert.deepEqual([...both], ['A', 'B', 'C\rD', 'E']);
});

test('find: codes outside comments, line numbers, semicolons and unclosed comments', () => {
  const prog = ['(粗銑 G02 圓弧)', 'G02 X1', 'X10.;Y20.', 'G01 (G02 X1', 'G00 ((a) G02) G02'];
  const cases = [
    ['G02', [2, 5]],
    ['g02', [2, 5]],
    ['  g02 ', [2, 5]],
    ['Y20.', [3]],
    ['X10.;Y20.', [3]],
    ['3', [3]],
    ['6', []],
    ['0', []],
    ['   ', []],
    ['粗銑', []],
  ];
  for (const [q, want] of cases) assert.deepEqual(findLines(prog, q), want, `query "${q}"`);
  const long = Array.from({ length: 1204 }, (_, i) => `N${i + 1}`);
  assert.deepEqual(findLines(long, '1204'), [1204]);
  assert.deepEqual(findLines(long.slice(0, 1203), '1204'), []);
  // A batch: a line by its file's own number, by label or on a file's page.
  const batch = [{ name: 'op10.nc', startLine: 1, lines: 11 }, { name: 'op20.nc', startLine: 12, lines: 9 },
    { name: 'op30.nc', startLine: 21, lines: 4 }];
  const joined = long.slice(0, 24);
  const scoped = [
    ['op30.nc:L3', null, [23]], ['op30.nc:l3', 0, [23]], ['op30.nc:L5', null, []], ['op20.nc:L1', 2, [12]],
    ['3', 2, [23]], ['3', 0, [3]], ['3', null, [3]], ['10', 2, []], ['23', null, [23]], ['x.nc:L1', null, []],
  ];
  for (const [q, active, want] of scoped) {
    assert.deepEqual(findLines(joined, q, batch, active), want, `query "${q}" on page ${active}`);
  }
  assert.deepEqual(findLines(joined, '3', batch.slice(0, 1), 0), [3], 'one file keeps the batch numbers');
  assert.equal(stripComments('G1 (a (b) c) X1 ) Y2'), 'G1  X1  Y2');
  assert.equal(stripComments('G1 (open X1'), 'G1 ');
  assert.ok(rangeHits([3, 8, 20], 4, 8) && !rangeHits([3, 8, 20], 9, 19) && !rangeHits([], 0, 1));
});

test('diagnostics: the levels listed and the totals per level', () => {
  assert.deepEqual(diagShow(null), { error: true, warning: true, ignored: false, info: false });
  assert.deepEqual(diagShow({ error: false, info: 'yes', ignored: true }), { error: false, warning: true, ignored: true, info: false });
  const rows = [{ severity: 'error' }, { severity: 'info' }, { severity: 'info' }];
  const digest = { diagnostics: [{ code: 'a', severity: 'info', count: 40 }, { code: 'b', severity: 'error', count: 3 }, { code: 'c', severity: 'warning', count: 0 }] };
  assert.deepEqual(levelTotals(rows, 3, digest), { error: 3, warning: 0, ignored: 0, info: 40 });
  assert.deepEqual(levelTotals(rows, NaN, null), { error: 1, warning: 0, ignored: 0, info: 2 });
});
