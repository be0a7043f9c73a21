// Tap-versus-drag decisions of the view's pointer input.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createTapDetector, kindOf, PICK_R, SLOP } from '../../web/view3d/gesture.js';

const ev = (pointerType, pointerId, x, y, extra = {}) => ({
  pointerType, pointerId, clientX: x, clientY: y, button: 0, isPrimary: pointerId === 1, ...extra,
});

// Press at (100, 100), move `dx` to the right, release there.
function press(det, kind, dx, extra = {}) {
  det.down(ev(kind, 1, 100, 100, extra));
  det.move(ev(kind, 1, 100 + dx, 100, extra));
  return det.up(ev(kind, 1, 100 + dx, 100, extra));
}

test('kinds and their slop and pick radius', () => {
  assert.deepEqual(['touch', 'pen', 'mouse', '', undefined, 'other'].map(kindOf), ['touch', 'pen', 'mouse', 'mouse', 'mouse', 'mouse']);
  assert.deepEqual([SLOP.touch, SLOP.pen, SLOP.mouse, PICK_R.touch, PICK_R.pen, PICK_R.mouse], [12, 6, 4, 24, 14, 12]);
});

test('a press is a tap up to the slop of its kind and a drag beyond it', () => {
  for (const [kind, dx, tap] of [
    ['mouse', 0, true], ['mouse', 4, true], ['mouse', 5, false],
    ['touch', 12, true], ['touch', 13, false],
    ['pen', 6, true], ['pen', 7, false],
  ]) {
    const got = press(createTapDetector(), kind, dx);
    if (tap) assert.deepEqual(got, { x: 100 + dx, y: 100, kind, radius: PICK_R[kind] }, `${kind} ${dx}`);
    else assert.equal(got, null, `${kind} ${dx}`);
  }
});

test('a drag that comes back to its start is still a drag, a release without moves still measures', () => {
  const det = createTapDetector();
  det.down(ev('mouse', 1, 100, 100));
  det.move(ev('mouse', 1, 140, 100));
  det.move(ev('mouse', 1, 101, 100));
  assert.equal(det.up(ev('mouse', 1, 101, 100)), null);
  det.down(ev('mouse', 1, 100, 100));
  assert.equal(det.up(ev('mouse', 1, 130, 100)), null);
  assert.equal(det.pointerCount, 0);
});

test('a second finger makes the gesture no tap; right and middle buttons never tap', () => {
  const det = createTapDetector();
  det.down(ev('touch', 1, 100, 100));
  det.down(ev('touch', 2, 200, 100));
  assert.equal(det.pointerCount, 2);
  assert.equal(det.up(ev('touch', 2, 200, 100)), null);
  assert.equal(det.up(ev('touch', 1, 100, 100)), null);
  assert.equal(det.pointerCount, 0);
  for (const button of [1, 2]) assert.equal(press(det, 'mouse', 0, { button }), null, `button ${button}`);
  // A cancelled press is no tap either.
  det.down(ev('mouse', 1, 100, 100));
  det.cancel(ev('mouse', 1, 100, 100));
  assert.equal(det.up(ev('mouse', 1, 100, 100)), null);
});

test('a lost release is healed by the next primary press', () => {
  const det = createTapDetector();
  det.down(ev('touch', 7, 100, 100, { isPrimary: true }));
  // Its release happened outside and never arrived.
  assert.equal(det.pointerCount, 1);
  assert.deepEqual(press(det, 'touch', 3), { x: 103, y: 100, kind: 'touch', radius: 24 });
  assert.equal(det.pointerCount, 0);
});
