#!/usr/bin/env node
// Times `tarn estimate` on generated programs against a peer interpreter
// (`rs274 -g FILE /dev/null`) in the same run, the two alternating, and
// prints user+sys CPU seconds (median and min) and peak RSS for each, with
// the ratio of the medians. Without the peer only tarn's figures are
// printed.
//
//   arcs   G3 quarter arcs of R5 round a circle, N lines
//   g1     N lines G1 X.. Y.. F.. on a circle of 50 mm
//   mixed  the web samples 01-04 repeated to N lines
//   hash   mixed with `#100=1` as its second line (the expansion path)
//
// usage: node bench/cli-peer.mjs <tarn binary> [lines] [rounds] [programs,...]
//        (--install-peer first installs linuxcnc-uspace with apt-get)

import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const args = process.argv.slice(2);
if (args[0] === '--install-peer') {
  args.shift();
  execFileSync('apt-get', ['install', '-y', '--no-install-recommends', 'linuxcnc-uspace'], { stdio: 'inherit' });
}
const [tarn, linesArg, roundsArg, whichArg] = args;
if (!tarn) {
  console.error('usage: node bench/cli-peer.mjs [--install-peer] <tarn binary> [lines] [rounds] [programs]');
  process.exit(2);
}
const lines = Number(linesArg ?? 1_000_000);
const rounds = Math.max(1, Number(roundsArg ?? 3));
const which = (whichArg ?? 'arcs,g1,mixed,hash').split(',');
const web = join(dirname(fileURLToPath(import.meta.url)), '..', 'web');

function arcs(n) {
  const out = ['G90 G21 G17 G94', 'G0 X5. Y0. Z0.', 'G1 F2000.'];
  const turn = ['G3 X0. Y5. R5.', 'G3 X-5. Y0. R5.', 'G3 X0. Y-5. R5.', 'G3 X5. Y0. R5.'];
  for (let i = 0; i < n; i++) out.push(turn[i % 4]);
  out.push('M30');
  return out.join('\n') + '\n';
}

function g1(n) {
  const out = ['G21 G90 G17'];
  for (let i = 0; i < n; i++) {
    const x = (50 * Math.cos(0.01 * i)).toFixed(3);
    const y = (50 * Math.sin(0.01 * i)).toFixed(3);
    out.push(`G1 X${x} Y${y} F${1000 + 100 * (i % 7)}`);
  }
  out.push('M30');
  return out.join('\n') + '\n';
}

function mixedBody() {
  const body = [];
  for (const stem of ['01-cover-plate', '02-canned-cycles', '03-arc-interpolated-holes', '04-dense-finishing']) {
    for (let line of readFileSync(join(web, 'samples', `${stem}.nc`), 'latin1').split(/\r?\n/)) {
      const bare = line.trim();
      if (bare === '' || bare === '%' || /^O\d/i.test(bare) || /^(N\d+\s*)?M30\b/i.test(bare)) continue;
      // Nested comment parentheses flattened: the peer reads no nesting.
      let depth = 0;
      line = [...line].map((c) => {
        if (c === '(') return depth++ > 0 ? '[' : c;
        if (c === ')') return --depth > 0 ? ']' : c;
        return c;
      }).join('');
      body.push(line);
    }
  }
  return body;
}

function mixed(n, hash) {
  const body = mixedBody();
  const out = ['G21 G17 G40 G49 G80 G90 G94'];
  if (hash) out.push('#100=1');
  for (let i = 0; out.length < n; i++) out.push(body[i % body.length]);
  out.push('M30');
  return out.join('\n') + '\n';
}

const peer = spawnSync('sh', ['-c', 'command -v rs274'], { encoding: 'utf8' }).stdout.trim();
const dir = mkdtempSync(join(tmpdir(), 'tarn-peer-'));
const tools = join(dir, 'tools.tbl');
writeFileSync(tools, [1, 2, 3, 4, 5, 6].map((t) => `T${t} P${t} Z0 D10`).join('\n') + '\n');

// user+sys seconds and peak RSS (MB) of one run, through /usr/bin/time.
function measure(cmd, cmdArgs) {
  const r = spawnSync('/usr/bin/time', ['-f', '%U %S %M', cmd, ...cmdArgs],
    { encoding: 'utf8', stdio: ['ignore', 'ignore', 'pipe'], maxBuffer: 1 << 26 });
  const last = r.stderr.trim().split('\n').pop().split(' ').map(Number);
  return { cpu: last[0] + last[1], rss: last[2] / 1024, status: r.status };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(`lines ${lines}, rounds ${rounds}, load ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
console.log(peer ? `peer: ${peer} -g FILE /dev/null` : 'peer: rs274 not installed (figures for tarn only)');
console.log('program  tool   cpu median  cpu min  peak MB  exit');
try {
  for (const name of which) {
    const file = join(dir, `${name}.nc`);
    const text = name === 'arcs' ? arcs(lines) : name === 'g1' ? g1(lines) : mixed(lines, name === 'hash');
    writeFileSync(file, text);
    const runs = { tarn: [], peer: [] };
    for (let r = 0; r < rounds; r++) {
      runs.tarn.push(measure(tarn, ['estimate', file]));
      if (peer) runs.peer.push(measure(peer, ['-t', tools, '-g', file, '/dev/null']));
    }
    for (const [tool, list] of Object.entries(runs)) {
      if (!list.length) continue;
      const cpu = list.map((x) => x.cpu);
      console.log(`${name.padEnd(8)} ${tool.padEnd(6)} ${median(cpu).toFixed(3).padStart(10)}  ${Math.min(...cpu).toFixed(3).padStart(7)}` +
        `  ${Math.max(...list.map((x) => x.rss)).toFixed(1).padStart(7)}  ${list.map((x) => x.status).join(',')}`);
    }
    if (peer) {
      const ratio = median(runs.tarn.map((x) => x.cpu)) / median(runs.peer.map((x) => x.cpu));
      console.log(`${name.padEnd(8)} tarn/peer CPU ${ratio.toFixed(3)}`);
    }
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
