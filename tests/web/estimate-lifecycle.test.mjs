// The estimate page's parts as objects with a lifecycle: `connect` adds their
// handlers, bound once, `disconnect` and `dispose` take every one away again.
// The page's elements are stand-ins that count their listeners.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Intake } from '../../web/estimate/intake.js';
import { Run } from '../../web/estimate/run.js';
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
