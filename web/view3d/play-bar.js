// Holds Playback and PlayBar: the toolpath played in program time, and its controls.
//
// `Playback` is the state machine over playback.js's timeline, without
// display: a cursor in seconds advanced by the clock times the speed, the
// arming that cuts the path at the cursor, breakpoints by source line, and
// the keys. It moves the scene through a stage:
//   arm()                   the path is cut at the cursor from now on
//   cut(shown, seg, frac)   draw `shown` played segments, seg pulled to the tip (-1 none)
//   tool(seg, frac)         the tool at that point of the segment
//   whole()                 the whole path again, no tool
//   describe(i)             the segment description for onPlay
//   invalidate()            a frame is wanted
// `PlayBar` is the row of controls that drives it and shows its clock.

import { t } from '../lib/i18n.js';
import {
  buildBreakTimes, buildTimeline, clk, defaultSpeed, drawnSlots, locate, nextBreakAfter, orderIndexOf, playStep,
} from './playback.js';
import { button, group, icon, ICONS } from './view-widgets.js';

const REPORT_MS = 160;
export const SPEEDS = [1, 10, 100];

export class Playback {
  // `table` is the segment table (segDwell, segSeconds, segLineFrom,
  // segLineTo, trailingDwell, segments); `now` the millisecond clock.
  constructor(table, stage, now = () => performance.now()) {
    this.table = table;
    this.n = table.segments;
    this.stage = stage;
    this.now = now;
    this.armed = false;
    this.playing = false;
    this.playT = 0;
    this.shown = 0;
    this.order = null;
    this.timeline = null;
    this.total = 0;
    this.speed = 1;
    this.last = 0;
    this.breakLines = null;
    this.breakTimes = new Float64Array(0);
    this.lastStopT = 0;
    this.sinceLast = null;
    this.lastReport = 0;
    this.lastReportSeg = -1;
    this.onPlay = null;
    // The play bar, when there is one: tick() after every change of the
    // cursor, speed() after a change of speed.
    this.view = null;
    this.rebuild(null);
    this.setSpeed(defaultSpeed(this.total));
  }

  locateAt(sec) {
    return locate(this.timeline, this.table.segDwell, this.table.segSeconds, this.order, sec);
  }

  playedAt(k) {
    return this.order ? this.order[k] : k;
  }

  playedCount() {
    return this.order ? this.order.length : this.n;
  }

  startOf(k) {
    return k > 0 ? this.timeline.cum[k - 1] : 0;
  }

  tick() {
    this.view?.tick();
  }

  // A new play order (null = every segment): the timeline, the break times
  // and the cut follow at the same moment.
  rebuild(order) {
    this.order = order;
    const n = this.n;
    const lastPlayed = this.playedCount() > 0 && this.playedAt(this.playedCount() - 1) === n - 1;
    this.timeline = buildTimeline(this.table.segDwell, this.table.segSeconds, order, lastPlayed ? this.table.trailingDwell : 0);
    this.total = this.timeline.total;
    this.rebuildBreakTimes();
    this.playT = Math.min(this.playT, this.total);
    if (this.armed) this.seek(this.playT);
    this.tick();
  }

  setSpeed(s) {
    this.speed = s;
    this.view?.speed(s);
  }

  step() {
    return playStep(this.total);
  }

  seek(sec) {
    if (!this.timeline || !(this.total > 0)) return;
    this.playT = Math.min(this.total, Math.max(0, Number.isFinite(sec) ? sec : 0));
    const at = this.locateAt(this.playT);
    if (at.seg < 0) return;
    if (this.armed) {
      this.shown = drawnSlots(at);
      this.stage.cut(this.shown, at.frac > 0 && at.frac < 1 ? at.seg : -1, at.frac);
      this.stage.tool(at.seg, at.frac);
    }
    this.tick();
    this.stage.invalidate();
  }

  arm() {
    if (!this.armed) {
      this.armed = true;
      this.stage.arm();
      this.seek(this.playT);
    }
  }

  play() {
    if (!this.timeline || !(this.total > 0)) return;
    if (this.playT >= this.total) this.playT = 0;
    this.arm();
    this.playing = true;
    this.last = this.now();
    this.lastStopT = this.playT;
    this.sinceLast = null;
    this.seek(this.playT);
  }

  pause() {
    this.playing = false;
    this.tick();
    this.stage.invalidate();
  }

  stop() {
    this.playing = false;
    this.armed = false;
    this.sinceLast = null;
    this.lastStopT = 0;
    this.shown = 0;
    this.playT = 0;
    this.stage.whole();
    // The next play reports its segment even when it is this one.
    this.lastReportSeg = -1;
    this.tick();
    this.stage.invalidate();
  }

  // Tells onPlay the segment at the cursor: at most every 160 ms and only on
  // a change of segment, unless forced.
  report(force) {
    if (!this.onPlay) return;
    const at = this.locateAt(this.playT);
    if (at.seg < 0) return;
    const now = this.now();
    if (!force && (now - this.lastReport < REPORT_MS || at.seg === this.lastReportSeg)) return;
    this.lastReport = now;
    this.lastReportSeg = at.seg;
    this.onPlay(this.stage.describe(at.seg));
  }

  // One display frame while playing. The step is capped at 0.25 s, so a tab
  // coming back from the background does not jump to the end; a breakpoint
  // crossed within the step stops the cursor exactly on it.
  advance() {
    const now = this.now();
    const dt = Math.min((now - this.last) / 1000, 0.25);
    this.last = now;
    if (this.playT >= this.total) {
      this.pause();
      return;
    }
    const next = this.playT + dt * this.speed;
    const hit = nextBreakAfter(this.breakTimes, this.playT);
    if (hit !== null && hit <= next) {
      this.seek(hit);
      this.playing = false;
      this.sinceLast = hit - this.lastStopT;
      this.lastStopT = hit;
      this.report(true);
      this.tick();
      return;
    }
    this.seek(next);
    this.report(false);
  }

  setBreakLines(lines) {
    this.breakLines = Array.isArray(lines) ? lines.slice() : null;
    this.rebuildBreakTimes();
    this.stage.invalidate();
  }

  // A breakpoint stops before the first segment covering its line, when
  // that segment is played.
  rebuildBreakTimes() {
    const times = [];
    if (this.timeline && this.breakLines) {
      for (const line of this.breakLines) {
        const i = this.firstCovering(line);
        if (i < 0) continue;
        const k = orderIndexOf(this.order, i);
        if (k >= 0) times.push(this.startOf(k));
      }
    }
    this.breakTimes = buildBreakTimes(times);
  }

  firstCovering(line) {
    const { segLineFrom: from, segLineTo: to } = this.table;
    for (let i = 0; i < this.n; ++i) if (from[i] <= line && line <= to[i]) return i;
    return -1;
  }

  // The cursor to the start of segment i; false when it is hidden. A click
  // takes over from playback; nothing is armed.
  seekToSegment(i) {
    if (!this.timeline || !(this.total > 0) || !(i >= 0) || i >= this.n) return false;
    const k = orderIndexOf(this.order, i);
    if (k < 0) return false;
    this.playing = false;
    this.seek(this.startOf(k));
    return true;
  }

  seekToLine(line) {
    const i = this.firstCovering(line);
    return i < 0 ? false : this.seekToSegment(i);
  }

  // To the next played segment that ends on another line: crosses comment
  // lines, lines without motion and backward jumps without stalling.
  stepLine() {
    if (!this.timeline || !(this.total > 0)) return false;
    const at = this.locateAt(this.playT);
    if (at.seg < 0) return false;
    let k = orderIndexOf(this.order, at.seg) + (at.frac >= 1 ? 1 : 0);
    const count = this.playedCount();
    if (k < 0 || k >= count) return false;
    const here = this.table.segLineTo[this.playedAt(k)];
    for (; k < count; ++k) {
      const i = this.playedAt(k);
      if (this.table.segLineTo[i] !== here) return this.seekToSegment(i);
    }
    return false;
  }

  // The controls other than play and stop arm, move and report at once.
  moveTo(sec) {
    this.arm();
    this.seek(sec);
    this.report(true);
  }

  home() {
    this.moveTo(0);
  }

  moveBy(d) {
    this.moveTo(this.playT + d);
  }

  stepOn() {
    this.arm();
    this.stepLine();
    this.report(true);
  }

  scrubTo(share) {
    this.playing = false;
    this.moveTo(share * this.total);
  }

  togglePlay() {
    if (this.playing) this.pause();
    else this.play();
  }

  // A key on the view; true when it was taken.
  key(name) {
    if (name === ' ' || name === 'Spacebar') this.togglePlay();
    else if (name === 'ArrowLeft') this.moveBy(-this.step());
    else if (name === 'ArrowRight') this.moveBy(this.step());
    else if (name === 'Home') this.home();
    else if (name === 'Escape' && (this.playing || this.armed)) this.stop();
    else return false;
    return true;
  }
}

export class PlayBar {
  // Builds the bar for `playback`; the keys are taken on `host` only, so
  // keys typed elsewhere on the page never start playback.
  constructor(host, playback) {
    this.host = host;
    this.playback = playback;
    const pb = playback;
    const el = document.createElement('div');
    el.className = 'view-play';
    this.el = el;
    const home = button(icon(ICONS.home), t('回到開頭（Home）'), () => pb.home(), undefined, t('回到開頭'));
    const back = button(icon(ICONS.back), t('往回一步（←，整支的 5%）'), () => pb.moveBy(-pb.step()), undefined, t('往回一步'));
    const playIcon = icon(ICONS.play);
    playIcon.classList.add('pi-play');
    const pauseIcon = icon(ICONS.pause);
    pauseIcon.classList.add('pi-pause');
    this.playBtn = button(playIcon, t('播放刀具路徑（空白鍵）—— 時間是等比例的，慢的地方真的會慢'), () => pb.togglePlay(), undefined, t('播放'));
    this.playBtn.append(pauseIcon);
    this.playBtn.classList.add('view-btn-play');
    const fwd = button(icon(ICONS.forward), t('往前一步（→，整支的 5%）'), () => pb.moveBy(pb.step()), undefined, t('往前一步'));
    const stepBtn = button(icon(ICONS.step), t('單步：跳到下一行 NC 的開頭'), () => pb.stepOn(), undefined, t('單步'));
    const scrub = document.createElement('input');
    scrub.type = 'range';
    scrub.className = 'view-scrub';
    scrub.min = '0';
    scrub.max = '1000';
    scrub.step = '1';
    scrub.value = '0';
    scrub.setAttribute('aria-label', t('播放進度'));
    this.scrub = scrub;
    this.clock = document.createElement('span');
    this.clock.className = 'view-clock';
    this.since = document.createElement('span');
    this.since.className = 'view-since';
    const speeds = group(t('播放速度'));
    this.speedButtons = SPEEDS.map((s) => {
      const b = button('×' + s, t('播放速度（相對於真實時間）'), () => pb.setSpeed(s), false);
      b.speed = s;
      return b;
    });
    speeds.append(...this.speedButtons);
    this.stopBtn = button(icon(ICONS.stop), t('停止播放，放回整條路徑（Esc）'), () => pb.stop(), undefined, t('停止播放'));
    this.stopBtn.classList.add('view-btn-stop');
    el.append(home, back, this.playBtn, fwd, stepBtn, scrub, this.clock, this.since, speeds, this.stopBtn);

    this.onScrub = () => pb.scrubTo(Number(scrub.value) / 1000);
    this.onKey = (e) => {
      const fromChild = e.target !== host;
      const isSpace = e.key === ' ' || e.key === 'Spacebar';
      // A control keeps its own activation; the scrub keeps every key.
      if (fromChild && (isSpace || e.target === scrub)) return;
      if (!pb.key(e.key)) return;
      e.preventDefault();
      pb.stage.invalidate();
    };
    playback.view = this;
    this.speed(playback.speed);
    this.tick();
  }

  connect() {
    this.scrub.addEventListener('input', this.onScrub);
    this.host.addEventListener('keydown', this.onKey);
  }

  disconnect() {
    this.scrub.removeEventListener('input', this.onScrub);
    this.host.removeEventListener('keydown', this.onKey);
  }

  speed(s) {
    for (const b of this.speedButtons) b.setPressed(b.speed === s);
  }

  // Runs every playing frame, so the page is only touched where something
  // changed (a style or text write costs a layout).
  tick() {
    const pb = this.playback;
    const { playBtn, scrub, clock, since } = this;
    const label = pb.playing ? t('暫停') : t('播放');
    if (playBtn.getAttribute('aria-label') !== label) playBtn.setAttribute('aria-label', label);
    playBtn.classList.toggle('on', pb.playing);
    const v = String(pb.total > 0 ? Math.round((pb.playT / pb.total) * 1000) : 0);
    if (scrub.value !== v || scrub.style.getPropertyValue('--pct') === '') {
      scrub.value = v;
      scrub.style.setProperty('--pct', String(Number(v) / 10));
    }
    const text = clk(pb.playT) + ' / ' + clk(pb.total);
    if (clock.textContent !== text) clock.textContent = text;
    since.hidden = pb.sinceLast === null;
    const note = pb.sinceLast === null ? '' : t('距上一停點 {t}', { t: clk(pb.sinceLast) });
    if (since.textContent !== note) since.textContent = note;
    this.stopBtn.hidden = !pb.armed;
  }

  dispose() {
    this.disconnect();
    if (this.playback.view === this) this.playback.view = null;
    this.el.remove();
  }
}
