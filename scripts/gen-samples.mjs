#!/usr/bin/env node
// Writes the generated sample programs under web/samples/: the helical hole
// plate (03) and the dense finishing band (04) in the three dialects, and the
// two smoothing-mode programs (06, Fanuc and Siemens) around their zigzag.
// Every coordinate follows from fixed rules, so a run always writes the same
// bytes; the web tests regenerate the files and compare them with the
// committed ones.
//
// usage: node scripts/gen-samples.mjs [web dir]     (default: web/ of this tree)

import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

// ---- Number writing -----------------------------------------------------------
// Coordinates are rounded to whole micrometres before they are written, so the
// text never depends on how a sum of binary fractions happens to round.

function micro(v) {
  const m = Math.round(v * 1000);
  return m === 0 ? 0 : m;  // no negative zero
}

// Shortest decimal of a micrometre count: 1500 -> "1.5", -250 -> "-0.25".
function plain(m) {
  const sign = m < 0 ? '-' : '';
  const a = Math.abs(m);
  const whole = Math.floor(a / 1000);
  let frac = String(a % 1000).padStart(3, '0').replace(/0+$/, '');
  return frac ? `${sign}${whole}.${frac}` : `${sign}${whole}`;
}

// Fanuc: always a decimal point, so no value is read in least input increments.
function fanucNum(v) {
  const s = plain(micro(v));
  return s.includes('.') ? s : `${s}.`;
}

// Siemens: plain decimals.
function siemensNum(v) {
  return plain(micro(v));
}

// HEIDENHAIN: always signed.
function heidNum(v) {
  const s = plain(micro(v));
  return s.startsWith('-') ? s : `+${s}`;
}

// ---- Block numbering --------------------------------------------------------

// N words in steps of `step`; each call gives the next block's prefix.
function nCounter(step) {
  let n = 0;
  return () => {
    n += step;
    return `N${n} `;
  };
}

// A HEIDENHAIN program numbers every block from 0.
function heidenhainProgram(name) {
  const lines = [];
  let n = 0;
  return {
    block(text) {
      lines.push(`${n} ${text}`);
      n += 1;
    },
    // Cycle parameters continue the block before them with "~".
    raw(text) {
      lines.push(text);
    },
    text() {
      return `${lines.join('\n')}\n`;
    },
    name,
  };
}

const NOT_CUSTOMER = 'NOT FROM ANY CUSTOMER OR RESTRICTED SOURCE';

// ---- Openings and endings of the one-tool programs (03, 04) ----------------
// The header as comments, a safe start, Z clear of the part, tool 1 in the
// spindle; at the end Z clear, coolant and spindle off, Z home, program end.

function fanucOpening(N, number, header) {
  const L = ['%', `O${number} (${header[0]})`];
  for (const h of header.slice(1)) L.push(`(${h})`);
  L.push(`${N()}G21 G17 G40 G49 G80 G90 G94`);
  L.push(`${N()}G91 G28 Z0.`);
  L.push(`${N()}T1 M06`);
  return L;
}

function fanucEnding(N, L, clearZ) {
  L.push(`${N()}G00 Z${clearZ}. M09`, `${N()}M05`, `${N()}G91 G28 Z0.`, `${N()}G90`, `${N()}M30`, '%');
  return `${L.join('\n')}\n`;
}

function siemensOpening(N, header) {
  const L = header.map((h) => `; ${h}`);
  L.push(`${N()}G17 G90 G71 G94`);
  L.push('; RETRACT Z IN MACHINE COORDINATES, CANCEL THE TOOL OFFSET');
  L.push(`${N()}G0 SUPA Z0 D0`);
  L.push(`${N()}T1 M6`);
  L.push(`${N()}D1`);
  return L;
}

function siemensEnding(N, L, clearZ) {
  L.push(`${N()}G0 Z${clearZ} M9`, `${N()}M5`, `${N()}G0 SUPA Z0 D0`, `${N()}M30`);
  return `${L.join('\n')}\n`;
}

function heidenhainEnding(P, clearZ) {
  for (const b of [`L Z+${clearZ} R0 FMAX M9`, 'M5', 'L Z+0 R0 FMAX M91', 'M30', `END PGM ${P.name} MM`]) P.block(b);
  return P.text();
}

// ---- 03: holes by helical interpolation -------------------------------------
// 48 holes of D7 with a D6 end mill: tool centre on a circle of radius 0.5.
// Per hole 40 half turns, 0.35 mm deeper each, down to 14 mm, then twelve
// quarter arcs at full depth and feed to clean the bottom.

const HOLES = { cols: 8, rows: 6, pitch: 20, x0: -70, y0: -50 };
const HELIX = { radius: 0.5, halfTurns: 40, step: 0.35, quarters: 12, helixFeed: 2000, fullFeed: 3000, plunge: 400 };

function holeCentres() {
  const out = [];
  for (let r = 0; r < HOLES.rows; r++) {
    // Rows alternate in direction so the tool never crosses the plate empty.
    for (let k = 0; k < HOLES.cols; k++) {
      const c = r % 2 === 0 ? k : HOLES.cols - 1 - k;
      out.push([HOLES.x0 + c * HOLES.pitch, HOLES.y0 + r * HOLES.pitch]);
    }
  }
  return out;
}

// The arcs of one hole as [x, y, z, i, j] end points with centre offsets from
// the start, helix first (z set), then the quarter arcs (z null: depth kept).
function holeArcs(cx, cy) {
  const r = HELIX.radius;
  const arcs = [];
  let onPlus = true;
  for (let h = 1; h <= HELIX.halfTurns; h++) {
    const x = onPlus ? cx - r : cx + r;
    arcs.push({ x, y: null, z: -h * HELIX.step, i: onPlus ? -r : r, j: null, helix: true });
    onPlus = !onPlus;
  }
  // 40 half turns end back on the +X side; quarters run counter-clockwise.
  const quarter = [
    { x: cx, y: cy + r, i: -r, j: 0 },
    { x: cx - r, y: cy, i: 0, j: -r },
    { x: cx, y: cy - r, i: r, j: 0 },
    { x: cx + r, y: cy, i: 0, j: r },
  ];
  for (let q = 0; q < HELIX.quarters; q++) arcs.push({ ...quarter[q % 4], z: null, helix: false });
  return arcs;
}

const HOLE_HEADER = [
  'HOLE PLATE 180 X 140 X 15',
  `TARNWICK SAMPLE 03 - ${NOT_CUSTOMER}`,
  'STOCK : AL 6061 PLATE 180 X 140 X 15, PRE-MACHINED',
  'ZERO  : TOP CENTRE',
  'T1 D6 FLAT END MILL 3FL  H01 S12000 F3000 VC226 FZ0.083 - 48 X D7 BY HELICAL INTERPOLATION',
  'HELIX : R0.5, 40 HALF TURNS OF 0.35 TO Z-14, 12 QUARTER ARCS AT FULL FEED',
];

function fanuc03() {
  const N = nCounter(10);
  const L = fanucOpening(N, '0003', HOLE_HEADER);
  L.push(`${N()}G90 G54 G00 X${fanucNum(HOLES.x0 + HELIX.radius)} Y${fanucNum(HOLES.y0)} S12000 M03`);
  L.push(`${N()}G43 H01 Z25. M08`);
  holeCentres().forEach(([cx, cy], k) => {
    L.push(`(HOLE ${k + 1})`);
    L.push(`${N()}G00 X${fanucNum(cx + HELIX.radius)} Y${fanucNum(cy)}`);
    L.push(`${N()}Z1.`);
    L.push(`${N()}G01 Z0. F${HELIX.plunge}`);
    let first = true;
    let feed = 0;
    for (const a of holeArcs(cx, cy)) {
      let t = first ? 'G03 ' : '';
      first = false;
      t += `X${fanucNum(a.x)}`;
      if (a.y !== null) t += ` Y${fanucNum(a.y)}`;
      if (a.z !== null) t += ` Z${fanucNum(a.z)}`;
      if (a.i) t += ` I${fanucNum(a.i)}`;
      if (a.j) t += ` J${fanucNum(a.j)}`;
      const f = a.helix ? HELIX.helixFeed : HELIX.fullFeed;
      if (f !== feed) t += ` F${f}`;
      feed = f;
      L.push(`${N()}${t}`);
    }
    L.push(`${N()}G01 X${fanucNum(cx)} F${HELIX.plunge}`);
    L.push(`${N()}G00 Z5.`);
  });
  return fanucEnding(N, L, 25);
}

function siemens03() {
  const N = nCounter(10);
  const L = siemensOpening(N, HOLE_HEADER);
  L.push(`${N()}G0 G54 X${siemensNum(HOLES.x0 + HELIX.radius)} Y${siemensNum(HOLES.y0)} S12000 M3`);
  L.push(`${N()}G0 Z25 M8`);
  holeCentres().forEach(([cx, cy], k) => {
    L.push(`; HOLE ${k + 1}`);
    L.push(`${N()}G0 X${siemensNum(cx + HELIX.radius)} Y${siemensNum(cy)}`);
    L.push(`${N()}Z1`);
    L.push(`${N()}G1 Z0 F${HELIX.plunge}`);
    let first = true;
    let feed = 0;
    for (const a of holeArcs(cx, cy)) {
      let t = first ? 'G3 ' : '';
      first = false;
      t += `X${siemensNum(a.x)}`;
      if (a.y !== null) t += ` Y${siemensNum(a.y)}`;
      if (a.z !== null) t += ` Z${siemensNum(a.z)}`;
      t += ` I${siemensNum(a.i ?? 0)} J${siemensNum(a.j ?? 0)}`;
      const f = a.helix ? HELIX.helixFeed : HELIX.fullFeed;
      if (f !== feed) t += ` F${f}`;
      feed = f;
      L.push(`${N()}${t}`);
    }
    L.push(`${N()}G1 X${siemensNum(cx)} F${HELIX.plunge}`);
    L.push(`${N()}G0 Z5`);
  });
  return siemensEnding(N, L, 25);
}

function heidenhain03() {
  const P = heidenhainProgram('03ARCHOLES');
  P.block(`BEGIN PGM ${P.name} MM`);
  for (const h of HOLE_HEADER) P.block(`; ${h}`);
  P.block('BLK FORM 0.1 Z X-90 Y-70 Z-15');
  P.block('BLK FORM 0.2 X+90 Y+70 Z+0');
  P.block('; RETRACT Z IN MACHINE COORDINATES BEFORE THE TOOL CHANGE');
  P.block('L Z+0 R0 FMAX M91');
  P.block('TOOL CALL 1 Z S12000');
  P.block(`L X${heidNum(HOLES.x0 + HELIX.radius)} Y${heidNum(HOLES.y0)} R0 FMAX M3`);
  P.block('L Z+25 R0 FMAX M8');
  holeCentres().forEach(([cx, cy], k) => {
    P.block(`; HOLE ${k + 1}`);
    P.block(`CC X${heidNum(cx)} Y${heidNum(cy)}`);
    P.block(`L X${heidNum(cx + HELIX.radius)} Y${heidNum(cy)} R0 FMAX`);
    P.block('L Z+1 R0 FMAX');
    P.block(`L Z+0 R0 F${HELIX.plunge}`);
    let feed = 0;
    for (const a of holeArcs(cx, cy)) {
      let t = a.helix ? `CP IPA+180 IZ${heidNum(-HELIX.step)} DR+` : 'CP IPA+90 DR+';
      const f = a.helix ? HELIX.helixFeed : HELIX.fullFeed;
      if (f !== feed) t += ` F${f}`;
      feed = f;
      P.block(t);
    }
    P.block(`L X${heidNum(cx)} R0 F${HELIX.plunge}`);
    P.block('L Z+5 R0 FMAX');
  });
  return heidenhainEnding(P, 25);
}

// ---- 04: dense finishing --------------------------------------------------
// A band of 24.0 x 3.4 of a sphere of radius 40, Z = -(R - sqrt(R^2 - X^2 -
// Y^2)), cut with a D8 ball end mill: 18 passes along X, 0.2 apart in Y,
// each of 488 straight blocks (chord about 0.050 mm) at F6000.

const BAND = { radius: 40, halfWidth: 12, blocks: 488, passes: 18, y0: -1.7, stepover: 0.2, feed: 6000 };

function bandZ(x, y) {
  const R = BAND.radius;
  return -(R - Math.sqrt(R * R - x * x - y * y));
}

// The passes as lists of [x, y, z]; every pass starts where the previous one
// ended in X (zigzag), one stepover further in Y.
function bandPasses() {
  const passes = [];
  for (let p = 0; p < BAND.passes; p++) {
    const y = BAND.y0 + p * BAND.stepover;
    const pts = [];
    for (let k = 0; k <= BAND.blocks; k++) {
      const t = k / BAND.blocks;
      const s = p % 2 === 0 ? t : 1 - t;
      const x = -BAND.halfWidth + 2 * BAND.halfWidth * s;
      pts.push([x, y, bandZ(x, y)]);
    }
    passes.push(pts);
  }
  return passes;
}

const BAND_HEADER = [
  'SPHERICAL CAVITY R40 - FINISHING BAND 24.0 X 3.4',
  `TARNWICK SAMPLE 04 - ${NOT_CUSTOMER}`,
  'STOCK : AL 7075 BLOCK 60 X 60 X 30, CAVITY SEMI-FINISHED',
  'ZERO  : TOP CENTRE OF THE SPHERE',
  'T1 D8 BALL END MILL 2FL  H01 S15000 F6000 VC377 FZ0.2 - FINISH 18 PASSES X 488 BLOCKS',
  'CHORD 0.050, STEPOVER 0.2, PATH ABOUT 439 MM',
];

function fanuc04() {
  const N = nCounter(1);
  const L = fanucOpening(N, '0004', BAND_HEADER);
  const passes = bandPasses();
  const [sx, sy] = passes[0][0];
  L.push(`${N()}G90 G54 G00 X${fanucNum(sx)} Y${fanucNum(sy)} S15000 M03`);
  L.push(`${N()}G43 H01 Z10. M08`);
  L.push(`${N()}G64`);
  passes.forEach((pts, p) => {
    const [x0, y0, z0] = pts[0];
    if (p === 0) {
      L.push(`${N()}Z${fanucNum(z0 + 2)}`);
      L.push(`${N()}G01 Z${fanucNum(z0)} F1000`);
    } else {
      L.push(`${N()}X${fanucNum(x0)} Y${fanucNum(y0)} Z${fanucNum(z0)}`);
    }
    pts.slice(1).forEach(([x, , z], k) => {
      L.push(`${N()}X${fanucNum(x)} Z${fanucNum(z)}${p === 0 && k === 0 ? ` F${BAND.feed}` : ''}`);
    });
  });
  return fanucEnding(N, L, 10);
}

function siemens04() {
  const N = nCounter(1);
  const L = siemensOpening(N, BAND_HEADER);
  const passes = bandPasses();
  const [sx, sy] = passes[0][0];
  L.push(`${N()}G0 G54 X${siemensNum(sx)} Y${siemensNum(sy)} S15000 M3`);
  L.push(`${N()}G0 Z10 M8`);
  L.push(`${N()}G64`);
  passes.forEach((pts, p) => {
    const [x0, y0, z0] = pts[0];
    if (p === 0) {
      L.push(`${N()}Z${siemensNum(z0 + 2)}`);
      L.push(`${N()}G1 Z${siemensNum(z0)} F1000`);
    } else {
      L.push(`${N()}X${siemensNum(x0)} Y${siemensNum(y0)} Z${siemensNum(z0)}`);
    }
    pts.slice(1).forEach(([x, , z], k) => {
      L.push(`${N()}X${siemensNum(x)} Z${siemensNum(z)}${p === 0 && k === 0 ? ` F${BAND.feed}` : ''}`);
    });
  });
  return siemensEnding(N, L, 10);
}

function heidenhain04() {
  const P = heidenhainProgram('04DENSEFINISH');
  P.block(`BEGIN PGM ${P.name} MM`);
  for (const h of BAND_HEADER) P.block(`; ${h}`);
  P.block('BLK FORM 0.1 Z X-30 Y-30 Z-30');
  P.block('BLK FORM 0.2 X+30 Y+30 Z+0');
  P.block('L Z+0 R0 FMAX M91');
  P.block('TOOL CALL 1 Z S15000');
  const passes = bandPasses();
  const [sx, sy] = passes[0][0];
  P.block(`L X${heidNum(sx)} Y${heidNum(sy)} R0 FMAX M3`);
  P.block('L Z+10 R0 FMAX M8');
  passes.forEach((pts, p) => {
    const [x0, y0, z0] = pts[0];
    if (p === 0) {
      P.block(`L Z${heidNum(z0 + 2)} R0 FMAX`);
      P.block(`L Z${heidNum(z0)} R0 F1000`);
    } else {
      P.block(`L X${heidNum(x0)} Y${heidNum(y0)} Z${heidNum(z0)}`);
    }
    pts.slice(1).forEach(([x, , z], k) => {
      P.block(`L X${heidNum(x)} Z${heidNum(z)}${p === 0 && k === 0 ? ` F${BAND.feed}` : ''}`);
    });
  });
  return heidenhainEnding(P, 10);
}

// ---- 06: smoothing modes ----------------------------------------------------
// One zigzag of 150 straight segments of 5 mm (4 mm in X, Y between 0 and
// 3 mm), cut twice at F3000: T1 in continuous-path mode, T2 in exact stop.

const ZIGZAG = { segments: 150, dx: 4, dy: 3, x0: -300, depth: -1, feed: 3000 };

function zigzag() {
  const pts = [];
  for (let k = 1; k <= ZIGZAG.segments; k++) {
    pts.push([ZIGZAG.x0 + k * ZIGZAG.dx, k % 2 === 1 ? ZIGZAG.dy : 0]);
  }
  return pts;
}

function fanuc06() {
  const L = ['%', 'O0006'];
  const c = (t) => L.push(`(${t})`);
  c('平滑模式的示範 —— 由固定規則產生，非任何客戶或受限來源');
  c('內容：同一條鋸齒路徑（150 個尖角、600 mm）走兩次，');
  c('      前半 G64 連續切削、後半 G61 精確停止');
  c('      兩半的路徑長度一模一樣，進給率也一樣。');
  c('報告的「逐刀具」會把兩半分開：T1 是 G64，T2 是 G61。');
  c('重點：同一支程式、同一條路徑，平滑模式讓工時不一樣。');
  L.push('G21 G17 G40 G49 G80 G90 G94');
  const half = (tool, mode) => {
    c('換刀前把 Z 退到第一參考點 —— Fanuc 換刀序列的標準寫法');
    L.push('G91 G28 Z0.');
    L.push('G90');
    L.push(`T${tool} M06`);
    L.push(`G54 G00 X${fanucNum(ZIGZAG.x0)} Y0. S10000 M03`);
    L.push(`G43 H0${tool} Z5. M08`);
    L.push(mode);
    L.push(`G01 Z${fanucNum(ZIGZAG.depth)} F${ZIGZAG.feed}`);
    for (const [x, y] of zigzag()) L.push(`X${fanucNum(x)} Y${fanucNum(y)}`);
    L.push('G00 Z5. M09');
    L.push('M05');
  };
  c('=== 前半：G64 連續切削 ===');
  half(1, 'G64');
  c('=== 後半：G61 精確停止，路徑完全相同 ===');
  half(2, 'G61');
  L.push('G64');
  c('同一條路徑、同一個進給率，時間差就是平滑模式的代價。');
  c('粗銑用 G64、精修用 G61 是常見做法。');
  c('用佔位機台（T0 族預設）跑出來的差約 11%。差多少取決於這台機的');
  c('加減速參數，換成自己機台的設定檔之後這個數字會變。');
  c('程式結束前退回參考點');
  L.push('G91 G28 Z0.');
  L.push('G90');
  L.push('M30');
  L.push('%');
  return `${L.join('\n')}\n`;
}

function siemens06() {
  const L = [];
  const c = (t) => L.push(`; ${t}`);
  c('平滑模式的示範 —— 由固定規則產生，非任何客戶或受限來源');
  c('內容：同一條鋸齒路徑（150 個尖角、600 mm）走兩次，');
  c('      前半 G64 連續切削、後半 G60 精確停止');
  c('      兩半的路徑長度一模一樣，進給率也一樣。');
  c('報告的「逐刀具」會把兩半分開：T1 是 G64，T2 是 G60。');
  c('重點：同一支程式、同一條路徑，平滑模式讓工時不一樣。');
  L.push('G17 G90 G71 G94');
  const half = (tool, mode) => {
    c('換刀前退到機械原點並取消刀補 —— 西門子換刀序列的常見寫法');
    L.push('G0 SUPA Z0 D0');
    L.push(`T${tool} M6`);
    L.push('D1');
    L.push(`G0 G54 X${siemensNum(ZIGZAG.x0)} Y0 S10000 M3`);
    L.push('G0 Z5 M8');
    L.push(mode);
    L.push(`G1 Z${siemensNum(ZIGZAG.depth)} F${ZIGZAG.feed}`);
    for (const [x, y] of zigzag()) L.push(`X${siemensNum(x)} Y${siemensNum(y)}`);
    L.push('G0 Z5 M9');
    L.push('M5');
  };
  c('=== 前半：G64 連續切削 ===');
  half(1, 'G64');
  c('=== 後半：G60 精確停止，路徑完全相同 ===');
  half(2, 'G60');
  L.push('G64');
  c('同一條路徑、同一個進給率，時間差就是平滑模式的代價。');
  c('粗銑用 G64、精修用 G60 是常見做法。');
  c('用佔位機台（T0 族預設）跑出來的差約 11%。差多少取決於這台機的');
  c('加減速參數，換成自己機台的設定檔之後這個數字會變。');
  c('程式結束前退回機械原點');
  L.push('G0 SUPA Z0 D0');
  L.push('M30');
  return `${L.join('\n')}\n`;
}

// ---- All of them ------------------------------------------------------------

// Path under web/ -> program text.
export function generatedSamples() {
  return {
    'samples/03-arc-interpolated-holes.nc': fanuc03(),
    'samples/siemens/03-arc-interpolated-holes.mpf': siemens03(),
    'samples/heidenhain/03-arc-interpolated-holes.h': heidenhain03(),
    'samples/04-dense-finishing.nc': fanuc04(),
    'samples/siemens/04-dense-finishing.mpf': siemens04(),
    'samples/heidenhain/04-dense-finishing.h': heidenhain04(),
    'samples/06-smoothing-modes.nc': fanuc06(),
    'samples/siemens/06-smoothing-modes.mpf': siemens06(),
  };
}

function main(argv) {
  const here = dirname(fileURLToPath(import.meta.url));
  const webDir = argv[0] ?? join(here, '..', 'web');
  for (const [path, text] of Object.entries(generatedSamples())) {
    const out = join(webDir, path);
    mkdirSync(dirname(out), { recursive: true });
    writeFileSync(out, text);
  }
  return 0;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) process.exitCode = main(process.argv.slice(2));
