// The estimate page's record of its desktop files and settings: what is read
// back from the window's session storage.
import test from 'node:test';
import assert from 'node:assert/strict';
import { keptEntries, keptFiles, parseKept } from '../../web/estimate/session-keep.js';

test('a record is read only when it is a JSON object', () => {
  const cases = [
    [null, null],
    ['', null],
    ['not json', null],
    ['[1,2]', null],
    ['"text"', null],
    ['null', null],
    ['{"controller":"siemens"}', { controller: 'siemens' }],
  ];
  for (const [text, want] of cases) assert.deepEqual(parseKept(text), want, String(text));
});

test('the files of a record: paths as given, a run choice only when it fits them', () => {
  const cases = [
    [{}, null],
    [{ paths: null }, null],
    [{ paths: [] }, null],
    [{ paths: ['', 3] }, null],
    [{ paths: ['/a.nc'] }, { paths: ['/a.nc'], choice: { mode: null, main: null } }],
    [{ paths: ['/a.nc', '/b.nc'], mode: 'ops', main: 1 }, { paths: ['/a.nc', '/b.nc'], choice: { mode: 'ops', main: 1 } }],
    [{ paths: ['/a.nc', '/b.nc'], mode: 'other', main: 2 }, { paths: ['/a.nc', '/b.nc'], choice: { mode: null, main: null } }],
    [{ paths: ['/a.nc', 7, '/b.nc'], mode: 'main', main: 0 }, { paths: ['/a.nc', '/b.nc'], choice: { mode: 'main', main: 0 } }],
  ];
  for (const [kept, want] of cases) assert.deepEqual(keptFiles(kept), want, JSON.stringify(kept));
});

test('the entries of a record: typed text under a field path, nothing else', () => {
  const cases = [
    [{}, []],
    [{ entries: 'tune.tool_change=5' }, []],
    [{ entries: [['tune.tool_change', '5'], ['work_offset.0.x', ' -12.5 ']] }, [['tune.tool_change', '5'], ['work_offset.0.x', ' -12.5 ']]],
    [{ entries: [['tune.tool_change', ''], ['tune.jerk', '  ']] }, []],
    [{ entries: [['tune.tool_change', 5], ['__proto__', '1'], ['tune', '1'], ['tune.x', 'y'.repeat(65)], [1, '2'], ['a.b', '3', 4]] }, []],
    [{ entries: [['axes.0.travel_min', '-300'], null, ['canned.peck_clearance', '0.5']] }, [['axes.0.travel_min', '-300'], ['canned.peck_clearance', '0.5']]],
  ];
  for (const [kept, want] of cases) assert.deepEqual(keptEntries(kept), want, JSON.stringify(kept));
});
