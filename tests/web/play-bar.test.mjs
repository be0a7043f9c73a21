// Playback of the 3-D view without a scene: the state machine over a small
// segment table, driven by a fake clock, with a stage that records what the
// scene would be told.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Playback } from '../../web/view3d/play-bar.js';

// Four segments: lines 1, 2, 2, 4; the second waits 1 s before it moves;
// 0.5 s of non-motion time after the last. Total 9.5 s.
const TABLE = {
  segments: 4,
  segLineFrom: Uint32Array.of(1, 2, 2, 4),
  segLineTo: Uint32Array.of(1, 2, 2, 4),
  segDwell: Float32Array.of(0, 1, 0, 0),
  segSeconds: Float32Array.of(2, 1, 1, 4),
  trailingDwell: 0.5,
};

function setup(table = TABLE) {
  const clock = { ms: 1000 };
  const log = [];
  const stage = {
    arm: () => log.push(['arm']),
    cut: (shown, seg, frac) => log.push(['cut', shown, seg, frac]),
    tool: (seg, frac) => log.push(['tool', seg, frac]),
    whole: () => log.push(['whole']),
    describe: (i) => ({ segment: i }),
    invalidate: () => {},
  };
  const pb = new Playback(table, stage, () => clock.ms);
  const reports = [];
  pb.onPlay = (info) => reports.push(info.segment);
  // Frames of `ms` milliseconds while playing, at most `count`.
  const run = (ms, count = 1000) => {
    for (let k = 0; k < count && pb.playing; ++k) {
      clock.ms += ms;
      pb.advance();
    }
  };
  return { pb, log, clock, reports, run };
}
const near = (a, b) => Math.abs(a - b) < 1e-9;

test('play lasts total / speed on the clock and ends armed at the end; pause holds the cursor', () => {
  const { pb, log, run } = setup();
  assert.deepEqual([pb.total, pb.speed, pb.armed, pb.playing], [9.5, 1, false, false]);
  pb.play();
  assert.deepEqual([pb.armed, pb.playing], [true, true]);
  assert.deepEqual(log.slice(0, 3), [['arm'], ['cut', 0, -1, 0], ['tool', 0, 0]]);
  run(100, 94);
  assert.ok(pb.playing && near(pb.playT, 9.4), String(pb.playT));
  run(100);
  assert.deepEqual([pb.playing, pb.armed, pb.playT], [false, true, 9.5]);
  // The last cut drew every segment; the tool stands at the end of the last one.
  assert.deepEqual(log.filter((e) => e[0] === 'cut').at(-1), ['cut', 4, -1, 1]);
  assert.deepEqual(log.at(-1), ['tool', 3, 1]);
  // Play at the end starts again from 0; pause holds the cursor against the clock.
  pb.play();
  assert.equal(pb.playT, 0);
  run(100, 10);
  pb.pause();
  const held = pb.playT;
  run(100, 10);
  assert.deepEqual([pb.playing, pb.playT], [false, held]);
  assert.ok(near(held, 1));
});

test('a frame advances at most 0.25 s of wall time times the speed', () => {
  const { pb, clock } = setup();
  pb.setSpeed(10);
  pb.play();
  clock.ms += 5000; // a tab back from the background
  pb.advance();
  assert.ok(near(pb.playT, 2.5), String(pb.playT));
});

test('seeks before arming move only the cursor; seeks clamp; segments and lines', () => {
  const { pb, log } = setup();
  pb.seek(-3);
  assert.equal(pb.playT, 0);
  pb.seek(100);
  assert.equal(pb.playT, 9.5);
  assert.deepEqual(log, [], 'nothing cut, no tool');
  assert.equal(pb.seekToSegment(2), true);
  assert.deepEqual([pb.playT, pb.playing, pb.armed], [4, false, false]);
  assert.equal(pb.seekToLine(4), true);
  assert.equal(pb.playT, 5);
  assert.deepEqual([pb.seekToLine(3), pb.seekToSegment(-1), pb.seekToSegment(4)], [false, false, false]);
  // The dwell plays at the segment's start: 1.5 s into segment 1 the tool waits there.
  pb.arm();
  pb.seek(2.5);
  assert.deepEqual(log.slice(-2), [['cut', 1, -1, 0], ['tool', 1, 0]]);
  pb.seek(3.5);
  assert.deepEqual(log.slice(-2), [['cut', 2, 1, 0.5], ['tool', 1, 0.5]]);
});

test('steps: 5 % of the program by the arrows, Home to the start, the step button to the next line', () => {
  const { pb, reports } = setup();
  const step = pb.step();
  assert.ok(near(step, 0.475));
  assert.equal(pb.key('ArrowRight'), true);
  assert.equal(pb.armed, true);
  pb.key('ArrowRight');
  assert.ok(near(pb.playT, 2 * step));
  pb.key('ArrowLeft');
  assert.ok(near(pb.playT, step));
  pb.key('Home');
  assert.equal(pb.playT, 0);
  pb.stepOn();
  assert.equal(pb.playT, 2, 'line 2 starts with segment 1');
  pb.stepOn();
  assert.equal(pb.playT, 5, 'segment 2 is on line 2 too: on to line 4');
  assert.equal(pb.stepLine(), false, 'no line after the last');
  assert.equal(pb.playT, 5);
  // Every control reported its segment at once; at a boundary that is the
  // segment that just ended.
  assert.deepEqual(reports, [0, 0, 0, 0, 0, 2]);
});

test('speed: x100 frames cross a breakpoint and stop exactly on it; playing on does not stop there again', () => {
  const { pb, run, reports } = setup();
  pb.setBreakLines([4, 4, 3]);
  pb.setSpeed(100);
  pb.key('Home');
  pb.key(' ');
  run(16);
  assert.deepEqual([pb.playing, pb.playT, pb.sinceLast], [false, 5, 5]);
  assert.equal(reports.at(-1), 2, 'the segment that ends where line 4 starts');
  pb.key(' ');
  assert.equal(pb.sinceLast, null);
  run(16);
  assert.deepEqual([pb.playing, pb.playT], [false, 9.5]);
  // Speed changes keep the cursor; the default follows the total.
  pb.setSpeed(10);
  assert.equal(pb.speed, 10);
  const long = { ...TABLE, segSeconds: Float32Array.of(200, 200, 200, 200.5) };
  assert.equal(setup(long).pb.speed, 100);
});

test('Escape stops and puts the whole path back, and is not taken when idle', () => {
  const { pb, log, run } = setup();
  pb.play();
  run(100, 20);
  assert.equal(pb.key('Escape'), true);
  assert.deepEqual([pb.armed, pb.playing, pb.playT, pb.shown, pb.sinceLast], [false, false, 0, 0, null]);
  assert.deepEqual(log.at(-1), ['whole']);
  assert.deepEqual([pb.key('Escape'), pb.key('x')], [false, false]);
});

test('a visible subset shortens the timeline; a hidden segment cannot be sought', () => {
  const { pb } = setup();
  pb.seek(9);
  pb.rebuild(Uint32Array.of(0, 3));
  assert.equal(pb.total, 6.5);
  assert.equal(pb.playT, 6.5, 'the cursor is clamped to the new total');
  assert.equal(pb.seekToSegment(1), false);
  assert.equal(pb.seekToLine(4), true);
  assert.equal(pb.playT, 2);
  pb.rebuild(Uint32Array.of(1));
  assert.equal(pb.total, 2, 'the tail plays only after the last segment');
});

test('onPlay is told at most every 160 ms, and only when the segment changes', () => {
  const { pb, run, reports } = setup();
  pb.play();
  run(100, 25);
  // Segment 0 once, then segment 1 (reached at 2 s) once.
  assert.deepEqual(reports, [0, 1]);
  // At x100 a 16 ms frame passes a segment or more, but within 160 ms only
  // the first is told.
  const fast = setup();
  fast.pb.setSpeed(100);
  fast.pb.play();
  fast.run(16);
  assert.deepEqual([fast.reports, fast.pb.playT], [[0], 9.5]);
});

test('an empty timeline: play, seeks and steps do nothing', () => {
  const { pb, log } = setup({ ...TABLE, segSeconds: Float32Array.of(0, 0, 0, 0), segDwell: Float32Array.of(0, 0, 0, 0), trailingDwell: 0 });
  pb.play();
  pb.seek(1);
  assert.deepEqual([pb.total, pb.playing, pb.playT, pb.stepLine(), pb.seekToSegment(0)], [0, false, 0, false, false]);
  assert.deepEqual(log, []);
});
