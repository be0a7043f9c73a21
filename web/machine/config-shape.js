// The configuration sketch: a small front view of a machine's kinematic
// configuration derived from the [[joint]] chain of its machine file, with a
// one-line caption, and the pivot diagram of the machine editor.
//
// The drawing is a symbol, not a projection. X runs to the right, Z up and Y
// into the picture; rotation about Z (a flat ellipse) and about Y (a circle)
// are true to this view, rotation about X is a symbol. It promises only which
// side rotates and whether it turns or swings; the letters and the caption
// say which axis. The caption is also the sketch's accessible name.
//
// SVG is built element by element; every text goes in as text, and colours
// and line widths come from the style sheet's cfg- classes.

import { t } from '../lib/i18n.js';
import { RawToken, getByPath, readToml } from '../lib/toml-lite.js';

const SVG_NS = 'http://www.w3.org/2000/svg';

// --- configuration ------------------------------------------------------------

const records = (list) => (Array.isArray(list) ? list.filter((r) => r instanceof Map) : []);
const finite = (v) => typeof v === 'number' && Number.isFinite(v);

// The component of largest magnitude, the first one on a tie; null when all
// are 0. Missing, non-numeric and non-finite components count 0.
function rotationAxis(joint) {
  let best = null;
  let size = 0;
  for (const [name, key] of [['X', 'dir_x'], ['Y', 'dir_y'], ['Z', 'dir_z']]) {
    const v = joint.get(key);
    const m = finite(v) ? Math.abs(v) : 0;
    if (m > size) {
      size = m;
      best = name;
    }
  }
  return best;
}

// Turn or swing, by the travel of the axis of that name: rotary tables and
// rotating heads can make a full turn, cradles and swivel heads are stopped
// by their structure and cabling. Without a readable travel, the common
// pairing: turning about Z, swinging otherwise.
function motionOf(name, about, axes) {
  const axis = axes.find((a) => a.get('name') === name);
  const lo = axis?.get('travel_min');
  const hi = axis?.get('travel_max');
  if (finite(lo) && finite(hi)) return hi - lo >= 360 ? 'turn' : 'swing';
  return about === 'Z' ? 'turn' : 'swing';
}

const textOf = (v) => (typeof v === 'string' ? v : v instanceof RawToken ? v.text : null);

// The configuration of a machine-file text or an already read record tree;
// an absent machine gives an empty configuration.
export function chainShape(machine) {
  const shape = { linear: 0, tool: [], work: [], unplaced: 0 };
  if (machine === null || machine === undefined) return shape;
  const tree = machine instanceof Map ? machine : readToml(String(machine));
  const axes = records(getByPath(tree, 'axes'));
  shape.linear = axes.filter((a) => a.get('kind') === 'linear').length;
  let rotaryJoints = 0;
  for (const joint of records(getByPath(tree, 'joint'))) {
    if (joint.get('kind') !== 'rotary') continue;
    rotaryJoints++;
    const name = textOf(joint.get('axis')) || '?';
    const about = rotationAxis(joint);
    const entry = { axis: name, about, motion: motionOf(name, about, axes) };
    (joint.get('chain') === 'work' ? shape.work : shape.tool).push(entry);
  }
  const rotaryAxes = axes.filter((a) => a.get('kind') === 'rotary').length;
  shape.unplaced = Math.max(0, rotaryAxes - rotaryJoints);
  return shape;
}

// --- caption ------------------------------------------------------------------

function jointText(j) {
  if (j.about === null) return j.axis;
  return t(j.motion === 'turn' ? '{axis} 繞 {dir} 轉' : '{axis} 繞 {dir} 擺', { axis: j.axis, dir: j.about });
}

export function shapeText(shape) {
  const s = shape ?? { linear: 0, tool: [], work: [], unplaced: 0 };
  const tool = s.tool ?? [];
  const work = s.work ?? [];
  const parts = [];
  if (tool.length > 0) parts.push(t('刀具側 {axes}', { axes: tool.map(jointText).join(t('、')) }));
  if (work.length > 0) parts.push(t('工件側 {axes}', { axes: work.map(jointText).join(t('、')) }));
  if (tool.length === 0 && work.length === 0) parts.push(t('{n} 個直線軸，沒有旋轉軸', { n: s.linear ?? 0 }));
  else if (work.length === 0) parts.push(t('工件不動'));
  else if (tool.length === 0) parts.push(t('刀具只平移'));
  if (s.unplaced > 0) parts.push(t('另有 {n} 個旋轉軸沒有寫進運動鏈 —— 看不出它轉的是刀具還是工件', { n: s.unplaced }));
  return parts.join(' · ');
}

// --- drawing ------------------------------------------------------------------

const GROUND = 128;

// Coordinates to two decimals at most, without trailing zeros.
const num = (v) => String(Math.round(v * 100) / 100);

class Sketch {
  constructor(doc, name) {
    this.doc = doc;
    this.svg = this.el('svg', { viewBox: '0 0 200 140', role: 'img', 'aria-label': name, focusable: 'false', class: 'cfg-sketch' });
    const title = this.doc.createElementNS(SVG_NS, 'title');
    title.textContent = name;
    this.svg.appendChild(title);
  }

  el(tag, attrs) {
    const e = this.doc.createElementNS(SVG_NS, tag);
    for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, typeof v === 'number' ? num(v) : v);
    return e;
  }

  add(tag, attrs) {
    const e = this.el(tag, attrs);
    this.svg.appendChild(e);
    return e;
  }

  line(x1, y1, x2, y2, cls) {
    this.add('line', { x1, y1, x2, y2, class: cls });
  }

  rect(x, y, width, height, rx, cls) {
    this.add('rect', rx ? { x, y, width, height, rx, class: cls } : { x, y, width, height, class: cls });
  }

  ellipse(cx, cy, rx, ry, cls) {
    this.add('ellipse', { cx, cy, rx, ry, class: cls });
  }

  circle(cx, cy, r, cls) {
    this.add('circle', { cx, cy, r, class: cls });
  }

  polygon(points, cls) {
    this.add('polygon', { points: points.map(([x, y]) => `${num(x)},${num(y)}`).join(' '), class: cls });
  }

  label(x, y, text) {
    this.add('text', { x, y, class: 'cfg-label' }).textContent = text;
  }

  // A triangle with its tip 4.2 ahead of (x, y) in direction (dx, dy).
  head(x, y, dx, dy, cls = 'cfg-head') {
    this.polygon([
      [x + 4.2 * dx, y + 4.2 * dy],
      [x - 4.2 * dx + 3.15 * -dy, y - 4.2 * dy + 3.15 * dx],
      [x - 4.2 * dx - 3.15 * -dy, y - 4.2 * dy - 3.15 * dx],
    ], cls);
  }

  frame() {
    this.line(6, GROUND, 194, GROUND, 'cfg-line');
    for (let x = 16; x < 196; x += 13) this.line(x, GROUND, x - 6, GROUND + 8, 'cfg-line');
    this.rect(6, 8, 16, 120, 2, 'cfg-frame'); // column
    this.rect(22, 16, 54, 12, 2, 'cfg-frame'); // arm
  }

  cradlePillars() {
    this.rect(30, 92, 10, GROUND - 92, 1, 'cfg-frame');
    this.rect(160, 92, 10, GROUND - 92, 1, 'cfg-frame');
  }

  turnMark(cx, cy, rx, ry) {
    this.line(cx, cy - ry - 8, cx, cy + ry + 14, 'cfg-axis');
    this.ellipse(cx, cy, rx, ry, 'cfg-arrow');
    this.head(cx + rx, cy, 0, 1);
  }

  // The axis seen end-on, with a half-circle arrow over the top.
  swivelMark(cx, cy, r) {
    this.add('path', { d: `M ${num(cx - r)} ${num(cy)} A ${num(r)} ${num(r)} 0 0 1 ${num(cx + r)} ${num(cy)}`, class: 'cfg-arrow' });
    this.head(cx + r, cy, 0, 1);
    this.circle(cx, cy, 4, 'cfg-axis');
    this.circle(cx, cy, 1.5, 'cfg-dot');
  }

  // Drawn on the left-hand structure, where the drive sits, leaving the
  // middle to the workpiece.
  tiltMark(cx, cy, rx, ry) {
    this.line(8, cy, 192, cy, 'cfg-axis');
    this.ellipse(cx, cy, rx, ry, 'cfg-arrow');
    this.head(cx, cy - ry, 1, 0);
  }
}

function documentOf(doc) {
  const d = doc ?? globalThis.document;
  if (!d) throw new Error('no document');
  return d;
}

// The sketch of a configuration as an SVG element; `caption` is the text of
// shapeText, repeated in the accessible name.
export function configSvg(shape, caption, doc) {
  const s = shape ?? { linear: 0, tool: [], work: [], unplaced: 0 };
  const g = new Sketch(documentOf(doc), t('構型示意圖：{what}', { what: caption ?? shapeText(s) }));
  const tool = s.tool ?? [];
  const work = s.work ?? [];
  const toolTurn = tool.filter((j) => j.about === 'Z');
  const toolSwing = tool.filter((j) => j.about !== 'Z');
  const workTurn = work.filter((j) => j.about === 'Z');
  const cradle = work.filter((j) => j.about !== 'Z' && j.motion === 'swing');
  const indexer = work.filter((j) => j.about !== 'Z' && j.motion !== 'swing');

  g.frame();

  // tool body
  if (toolSwing.length > 0) {
    g.rect(72, 28, 56, 12, 2, 'cfg-tool'); // bridge
    g.rect(72, 40, 10, 22, 2, 'cfg-tool'); // legs
    g.rect(118, 40, 10, 22, 2, 'cfg-tool');
    g.rect(88, 42, 24, 20, 3, 'cfg-tool'); // spindle nose
  } else {
    g.rect(76, 28, 48, 34, 3, 'cfg-tool'); // head block
  }
  if (toolTurn.length > 0) g.rect(82, 18, 36, 10, 2, 'cfg-tool'); // collar
  g.polygon([[96, 62], [104, 62], [101, 84], [99, 84]], 'cfg-tip');

  // work body
  g.rect(80, 88, 40, 16, 1, 'cfg-work'); // workpiece
  if (workTurn.length > 0) {
    g.ellipse(100, 104, 44, 7, 'cfg-work'); // platter
    g.rect(56, 104, 88, 6, 0, 'cfg-work');
  } else if (indexer.length === 0) {
    g.rect(56, 100, 88, 10, 1, 'cfg-work'); // table
  }
  if (cradle.length > 0) {
    g.cradlePillars();
  } else if (indexer.length > 0) {
    g.rect(26, 84, 18, 26, 3, 'cfg-frame'); // chuck
    g.rect(158, 90, 12, 14, 2, 'cfg-frame'); // tailstock
    g.rect(26, 110, 144, 8, 1, 'cfg-frame'); // bed
  } else {
    g.rect(84, 110, 32, GROUND - 110, 0, 'cfg-frame'); // pedestal
  }

  // marks, for the first joint of each class
  if (toolTurn.length > 0) {
    g.turnMark(100, 14, 40, 6);
    g.label(145, 17, toolTurn[0].axis);
  }
  if (toolSwing.length > 0) {
    g.swivelMark(100, 50, 25);
    g.label(131, 41, toolSwing[0].axis);
  }
  if (workTurn.length > 0) {
    g.turnMark(100, 104, 44, 7);
    g.label(148, 122, workTurn[0].axis);
  }
  if (cradle.length > 0) {
    g.tiltMark(35, 104, 9, 17);
    g.label(44, 84, cradle[0].axis);
  }
  if (indexer.length > 0) {
    g.tiltMark(35, 96, 9, 17);
    g.label(44, 76, indexer[0].axis);
  }
  return g.svg;
}

// The pivot diagram of the manual pivot entry: the pivot is the position
// vector of any point on the rotation axis, measured from the machine origin.
export function pivotDiagram(doc) {
  const g = new Sketch(documentOf(doc), t('旋轉軸心示意圖：從機械原點到旋轉軸線上一點的向量'));
  g.frame();
  g.rect(80, 88, 40, 16, 1, 'cfg-work');
  g.ellipse(100, 104, 44, 7, 'cfg-work');
  g.cradlePillars();
  g.line(8, 104, 192, 104, 'cfg-axis');
  g.line(162, 26, 174, 26, 'cfg-arrow');
  g.line(168, 20, 168, 32, 'cfg-arrow');
  g.label(134, 16, t('機械原點'));
  g.line(168, 26, 100, 104, 'cfg-vector');
  g.head(100, 104, (100 - 168) / 110, (104 - 26) / 110);
  g.circle(100, 104, 2.6, 'cfg-head');
  g.label(108, 98, t('軸線上任一點'));
  return g.svg;
}

// Draws the sketch and its caption into the container, shows the container
// and answers the configuration; without a container it does nothing.
export function renderConfigShape(container, machine) {
  if (!container) return undefined;
  const doc = container.ownerDocument ?? globalThis.document;
  const shape = chainShape(machine);
  const caption = shapeText(shape);
  const text = doc.createElement('div');
  text.className = 'cfg-caption';
  text.textContent = caption;
  container.replaceChildren(configSvg(shape, caption, doc), text);
  container.hidden = false;
  return shape;
}
