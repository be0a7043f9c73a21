// The estimate page's parts as objects with a lifecycle: `connect` adds their
// handlers, bound once, `disconnect` and `dispose` take every one away again.
// The page's elements are stand-ins that count their listeners.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Intake } from '../../web/estimate/intake.js';
import { Run, unreachedFilesText } from '../../web/estimate/run.js';
import { setLang } from '../../web/lib/i18n.js';
import { noPathText } from '../../web/view3d/viewer-host.js';
import { createPageState } from '../../web/estimate/page-state.js';

class FakeElement {
  constructor(id) {
    this.id = id;
    this.listeners = new Map(); // type -> Set of handlers
    this.hidden = false;
    this.disabled = false;
    this.textContent = '';
    this.classList = { toggle() {}, add() {}, remove() {} };
  }

  addEventListener(type, fn) {
    if (!this.listeners.has(type)) this.listeners.set(type, new Set());
    this.listeners.get(type).add(fn);
  }

  removeEventListener(type, fn) {
    this.listeners.get(type)?.delete(fn);
  }

  fire(type, event = {}) {
    for (const fn of this.listeners.get(type) ?? []) fn({ target: this, preventDefault() {}, ...event });
  }

  count() {
    let n = 0;
    for (const set of this.listeners.values()) n += set.size;
    return n;
  }
}

const elements = new Map();
globalThis.document = {
  getElementById(id) {
    if (!elements.has(id)) elements.set(id, new FakeElement(id));
    return elements.get(id);
  },
};
const listening = () => [...elements.values()].reduce((n, el) => n + el.count(), 0);
const handlers = () => [...elements.values()].flatMap((el) => [...el.listeners.values()].flatMap((s) => [...s]));

test('Intake and Run: connect adds their handlers once, dispose leaves no listener', () => {
  const state = createPageState('en');
  const parts = {};
  parts.run = new Run(state, parts);
  parts.intake = new Intake(state, parts);
  for (const part of [parts.run, parts.intake]) {
    elements.clear();
    part.connect();
    const first = handlers();
    assert.ok(first.length > 0);
    part.disconnect();
    assert.equal(listening(), 0);
    // Connected again: the same handlers, none twice.
    part.connect();
    assert.deepEqual(handlers(), first);
    part.dispose();
    assert.equal(listening(), 0);
  }
});

test('Run: the run button reaches the run only while connected', async () => {
  elements.clear();
  const state = createPageState('en');
  const run = new Run(state, {});
  let runs = 0;
  run.run = async () => { runs += 1; };
  run.connect();
  document.getElementById('run').fire('click');
  run.dispose();
  document.getElementById('run').fire('click');
  assert.equal(runs, 1);
});

test('Intake: the file-mode box writes the choice and rebuilds the batch only while connected', () => {
  elements.clear();
  const state = createPageState('en');
  let advanced = 0;
  const intake = new Intake(state, { run: { advance: () => ++advanced } });
  const accepted = [];
  intake.accept = (list) => accepted.push(list);
  state.loadedOriginal = [{ name: 'a.nc' }];
  intake.connect();
  document.getElementById('mode-ops').fire('change');
  assert.equal(state.fileMode, 'ops');
  assert.deepEqual([advanced, accepted.length], [1, 1]);
  intake.dispose();
  document.getElementById('mode-main').fire('change');
  assert.equal(state.fileMode, 'ops');
  assert.deepEqual([advanced, accepted.length], [1, 1]);
});

// The sentences after the files note: joined as the language joins them,
// "it" for one file, and the call form of the controller in force.
test('the note of files off the path reads as sentences of its language and names the right calls', () => {
  const cases = [
    ['zh-Hant', ['a.nc'], 'fanuc', '路徑裡沒有 a.nc 的任何一行 —— 這次的工時與 3D 都不含它。串接執行會停在第一個程式結束（M30／M02），後面沒有被 M98 呼叫到的檔案不會被走到。'],
    ['zh-Hant', ['A.H', 'B.H'], 'heidenhain', '路徑裡沒有 A.H、B.H 的任何一行 —— 這次的工時與 3D 都不含它們。串接執行會停在第一個程式結束（END PGM），後面沒有被 CALL PGM 呼叫到的檔案不會被走到。'],
    ['en', ['a.spf'], 'siemens', ' No line of a.spf is on the path — this cycle time and the 3-D view leave it out. A joined run stops at the first program end (M30 / M02); later files not called by their name or CALL are never reached.'],
    ['en', ['a.nc', 'b.nc'], 'fanuc', ' No line of a.nc, b.nc is on the path — this cycle time and the 3-D view leave them out. A joined run stops at the first program end (M30 / M02); later files not called by M98 are never reached.'],
    ['ja', ['A.H'], 'heidenhain', '経路に A.H の行が 1 行もありません —— 今回のサイクルタイムと 3D には含まれていません。連結実行は最初のプログラム終了（END PGM）で止まり、その後の CALL PGM で呼ばれないファイルは実行されません。'],
  ];
  try {
    for (const [lang, names, controller, want] of cases) {
      setLang(lang);
      assert.equal(unreachedFilesText(names, true, controller), want, `${lang} ${controller}`);
    }
    // Operations run each file alone: no joined-run sentence.
    setLang('en');
    assert.equal(unreachedFilesText(['a.nc'], false, 'fanuc'),
      ' No line of a.nc is on the path — this cycle time and the 3-D view leave it out.');
  } finally {
    setLang('zh-Hant');
  }
});

// The 3-D pane's line when a run drew no path: "no motion commands" only for
// a program without moves, never for a run that stopped before its first
// move or whose machining lies in what its total leaves out.
test('the pane without a path says why, as the run summary does', () => {
  assert.equal(noPathText(undefined), null);
  assert.equal(noPathText(null), null);
  assert.equal(noPathText({ places: 1, note: 'x', stopped: true }), '這次執行在第一個運動之前就停下了，沒有路徑可畫');
  assert.equal(noPathText({ places: 2, note: 'x', stopped: false }),
    '這支程式的加工都在沒有計入的部分（見工時旁的說明），沒有路徑可畫');
  try {
    setLang('en');
    assert.equal(noPathText({ places: 1, note: 'x', stopped: true }), 'This run stopped before its first move, so there is no path to draw');
  } finally {
    setLang('zh-Hant');
  }
});
