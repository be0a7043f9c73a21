// The estimate page. It wires every control synchronously, starts the engine
// client last and never waits for it: a batch dropped while the engine loads
// is accepted at once and runs as soon as the engine is ready. The engine is
// reached only through the client; the page never learns which route serves
// it, apart from the shell question that picks the file intake.
//
// Runs and scans are numbered: every action that replaces the input, the
// machine or the controller advances `runSeq`, and an answer that carries an
// older number is dropped without touching the page.

import { createEngineClient } from './engine-client.js';
import { inspect, isDesktop, listenDragDrop, pickFiles, pickSavePath, saveReport } from './desktop.js';
import { t } from './i18n.js';
import { fileChoice } from './program-end.js';
import { applyPanes, countRun, isOpen, makeGrip, prefs, recordLastRun, setOpen } from './prefs.js';
import { translateNcComments } from './nc-comments.js';
import { errorsByStage } from './tarn.js';
import { filesMissingFromTrajectory } from './traj-merge.js';
import { hms } from './format.js';
import { drawFacts, multiNote, renderVerdict } from './verdict.js';
import { clearSetup, scanningSetup } from './setup-panel.js';
import {
  applyPending, applyTemplate, changeController, fillControllers, fillMenus, initMachineStep, machineId, machineLabel,
  machineState, markStale, selectMachine, setupPanel,
} from './machine-step.js';
import { createViewerHost } from './viewer-host.js';
import {
  breakpoints, clearSource, connectViewer, fillBrkHint, lines as sourceLineList, markSource, runFind, setJumpLine,
  setSource, wireSourcePanel,
} from './source-panel.js';
import { levelTotals, renderDiagnostics, wireDiagnostics } from './diagnostics.js';
import { createReportExport } from './report-export.js';

// The browser road's limit on the summed size of a batch, checked before
// anything is decoded.
export const MAX_BYTES = 5120000;

const $ = (id) => document.getElementById(id);
const pageLang = document.documentElement.getAttribute('lang') || 'zh-Hant';
const show = (el, on) => { if (el) el.hidden = !on; };

// --- start-up, synchronous part --------------------------------------------------

$('drop').setAttribute('aria-busy', 'true');
$('machine').disabled = true;
$('loadmachine').disabled = true;

let engine = null;
let booting = null;
let bytes = null;
let paths = null;
let files = [];
let fileName = '';
let multiOp = false;
let running = false;
let runSeq = 0;
let newestRun = 0; // the number of the newest run started
let scanSeq = 0;
let loadingSeq = 0; // the run number of the file read in progress, 0 when none
let takeSeq = 0; // browser batches being read; only the newest is accepted
let acceptSeq = 0; // batches waiting for the engine's description; only the newest is shown
let lastRun = null;
let ranLabel = null;

let loadedOriginal = [];
let loadedBytes = 0;
let fileMode = null;
let mainFile = null;
let mainGiven = null; // the file run first as the main program, as the engine arranged the batch
let fileMap = null;
let filesNote = '';
let srcLines = [];
let hintSize = '';
let batchHint = ''; // the hint of the loaded batch: name and size, or a sample's name and description
let activeSample = null;
let settingsDropped = 0; // the run whose answer a machine or controller change dropped
let sampleAfterRun = false; // a controller change during a run reloads the active sample once it ends


// Step boxes keep their open state under stable keys, shared by the language copies.
const STEPS = [['dropbox', 'step:nc'], ['machinebox', 'step:machine'], ['setupbox', 'step:setup'], ['step-params', 'step:params']];
for (const [id, key] of STEPS) {
  const box = $(id);
  box.open = isOpen(key, true);
  box.addEventListener('toggle', () => setOpen(key, box.open));
}
for (const box of document.querySelectorAll('#colin details.step')) {
  box.querySelector('summary').addEventListener('click', (e) => {
    if (!document.body.classList.contains('sidebar-collapsed')) return;
    e.preventDefault();
    setSidebar(false);
    box.open = true;
    requestAnimationFrame(() => box.scrollIntoView({ block: 'start', behavior: smooth() }));
  });
}

const smooth = () => (matchMedia('(prefers-reduced-motion: reduce)').matches ? 'auto' : 'smooth');

// --- machine and controller (step 2 and the controller menu) ----------------------

initMachineStep({
  engine: () => engine,
  advance: () => {
    if (running) settingsDropped = newestRun;
    ++runSeq;
  },
  ranLabel: () => ranLabel,
  result: () => lastRun,
  // Only a result of the machine in force is compared (a stale one belongs to another).
  shownTotal: () => (lastRun && !multiOp && ranLabel === machineLabel() ? Number(lastRun.summary?.total) : null),
  refresh: () => syncStatusBar(),
  repaintSamples: () => repaintSamples(),
  controllerChanged: () => {
    if (!activeSample) return;
    if (!variantOf(activeSample.sample)) clearActiveSample();
    else if (running) sampleAfterRun = true;
    else loadSample(activeSample.sample, activeSample.card);
  },
  reportEngineError: (e) => reportEngineError(e),
  run: () => { if (!$('run').disabled) $('run').click(); },
});

// Source panel, diagnostics, and the 3-D view with the segment panel.
wireSourcePanel();
wireDiagnostics();
const host = createViewerHost(document, {
  run: () => lastRun,
  fileMap: () => fileMap,
  srcLines: () => srcLines,
  breakLines: breakpoints,
  markSource,
  refind: () => runFind('none'),
  segmentPicked: (seg) => setJumpLine(seg ? seg.lineFrom : 0),
  fillBrkHint,
  redrawFacts: () => redrawFacts(),
});
connectViewer({
  viewer: () => host.viewer,
  pickedLines: () => (host.lastSeg ? [host.lastSeg.lineFrom, host.lastSeg.lineTo] : null),
  hiddenFiles: () => host.hiddenFiles,
  applyFileVisibility: () => host.applyFileVisibility(),
});

// --- result area -----------------------------------------------------------------

function showWorkspace(on) {
  show($('workspace'), on);
  if (on) show($('resultbay'), false);
}

// The run's text report, for print only: the screen shows the result in its
// panels, paper gets the whole report.
function printReport(text) {
  let pre = $('printreport');
  if (typeof text !== 'string' || text === '') {
    pre?.remove();
    return;
  }
  if (!pre) {
    pre = document.createElement('pre');
    pre.id = 'printreport';
    pre.className = 'report print-only';
    document.body.append(pre);
  }
  pre.textContent = text;
}

function showResult(on) {
  showWorkspace(on);
  if (!on) {
    printReport(null);
    clearSetup();
    show($('verdict'), false);
    renderDiagnostics([]);
  }
  show($('inspect'), on);
  markStale(null);
  $('savehtml').disabled = !on;
  $('savexlsx').disabled = !on;
}

function redrawFacts() {
  drawFacts(document, {
    req: lastRun?.requirements ?? null,
    summary: multiOp ? null : lastRun?.summary,
    remarks: host.factViewer,
    extents: host.extents,
    diagnosis: lastRun?.diagnosis ?? null,
  });
}

function syncStatusBar() {
  const loaded = bytes !== null || paths !== null;
  const name = loaded ? (fileName || files[0]?.name || t('已載入檔案')) : t('尚未載入檔案');
  $('tb-filename').textContent = name;
  $('sb-file').textContent = name;
  const ctl = $('controller').selectedOptions[0]?.textContent || 'Fanuc';
  $('tb-controller-tag').textContent = ctl;
  $('sb-controller').textContent = ctl;
  $('sb-machine').textContent = engine ? machineLabel() : '—';
  $('sb-status').textContent = running ? t('計算中…')
    : loadingSeq !== 0 ? t('載入中…')
      : (lastRun && !$('verdict').hidden ? t('模擬完成') : t('就緒'));
  $('step1state').textContent = loaded ? $('hint').textContent : '';
  $('step2state').textContent = engine ? machineLabel() : '';
}

function errorSpan(text) {
  const s = document.createElement('span');
  s.className = 'err';
  s.textContent = text;
  return s;
}

const messageOf = (e) => (typeof e?.message === 'string' ? e.message : String(e));

function reportEngineError(e) {
  $('hint').replaceChildren(errorSpan(t('計算發生錯誤：') + messageOf(e)));
}

function setState(text, warn) {
  const s = $('v-state');
  s.textContent = text;
  s.classList.toggle('err', Boolean(warn));
  show(s, text !== '');
}

// --- the run ---------------------------------------------------------------------

const hasInput = () => bytes !== null || paths !== null;

// The batch in run order for the engine's set run: paths on the desktop,
// else each file's bytes.
function engineArgs() {
  const enc = new TextEncoder();
  return files.map((f, i) => {
    const span = fileMap?.[i] ?? {};
    const rec = { name: f.name };
    if (paths) rec.path = f.path;
    else rec.bytes = enc.encode(f.text ?? '');
    rec.startLine = span.startLine ?? 1;
    rec.lines = span.lines ?? 0;
    return rec;
  });
}

function runOn(isMulti) {
  if (isMulti) return engine.estimateMulti(engineArgs(), 0);
  if (files.length > 1) return engine.estimateSet(engineArgs(), 0, 'main');
  return engine.estimate(paths ? { paths } : bytes, 0);
}

// A second click, F5 or Ctrl+Enter while a run is on its way starts nothing:
// the flag is taken before the first wait.
let runEntered = false;

async function run() {
  if (runEntered) return;
  runEntered = true;
  try {
    await runOnce();
  } finally {
    runEntered = false;
  }
}

async function runOnce() {
  if (!engine) await booting;
  if (!engine || !hasInput()) return;
  if (!(await applyPending())) return;
  const my = ++runSeq;
  newestRun = my;
  running = true;
  const isMulti = multiOp;
  const hadFocus = document.activeElement === $('run');
  $('run').disabled = true;
  show($('cancel'), engine.canCancel);
  showWorkspace(true);
  if ($('verdict').hidden) showEmptyVerdict();
  setState(t('計算中…'));
  syncStatusBar();
  try {
    const result = await runOn(isMulti);
    if (my !== runSeq) {
      if (my === settingsDropped) noteDropped();
      return;
    }
    drawResult(result, isMulti);
  } catch (e) {
    if (my !== runSeq) {
      if (my === settingsDropped) noteDropped();
      return;
    }
    failRun(e);
  } finally {
    // Only the newest run returns the page to idle.
    if (my === newestRun) {
      running = false;
      $('run').disabled = false;
      show($('cancel'), false);
      restoreHint();
      syncStatusBar();
      if (hadFocus && (document.activeElement === document.body || document.activeElement === null)) {
        const v = $('verdict');
        v.tabIndex = -1;
        v.focus({ preventScroll: true });
      }
      if (sampleAfterRun) {
        sampleAfterRun = false;
        if (activeSample) loadSample(activeSample.sample, activeSample.card);
      }
    }
  }
}

// The verdict of a run without a result yet: the program's name and no number.
function showEmptyVerdict() {
  for (const id of ['v-breakdown', 'v-factbox', 'diagbox', 'v-fit', 'v-errors', 'v-multinote', 'v-tiercell']) show($(id), false);
  $('v-engine').textContent = '—';
  $('v-file').textContent = fileName || '—';
  $('v-file').title = fileName;
  show($('verdict'), true);
}

// A machine or controller change dropped the answer of the run in flight; an
// earlier result stays on screen, marked stale.
function noteDropped() {
  if ($('verdict').hidden) showEmptyVerdict();
  const text = t('設定在計算途中改了，這次的結果沒有採用 —— 按「計算工時」重算。');
  setState(text, true);
  $('runstatus').textContent = text;
}

// A new batch is refused while a run is in flight; the hint says so until the run ends.
function refuseBusy() {
  $('hint').textContent = t('計算中，請先按取消。');
}

function restoreHint() {
  if (hasInput() && $('hint').textContent === t('計算中，請先按取消。')) $('hint').textContent = batchHint;
}

function drawResult(result, isMulti) {
  lastRun = result;
  machineState.scanned = result.requirements ?? machineState.scanned;
  showResult(true);
  printReport(result.report);
  ranLabel = machineLabel();
  setupPanel(result);
  host.openViewer(result);
  const summary = result.summary ?? null;
  const total = isMulti ? Number(result.total) : Number(summary?.total);
  countRun();
  recordLastRun({
    limits: result.limits,
    version: engine.version(),
    diagnosis: result.diagnosis,
    machineId: machineState.loadedMachineToml === null ? machineId() : null,
    machineToml: machineState.loadedMachineToml,
    total: Number(summary?.total),
  });
  const errors = errorsByStage(result.diagnosis);
  const ctl = $('controller');
  renderVerdict(document, {
    total,
    errors,
    summary: isMulti ? null : summary,
    calibration: result.calibration ?? '',
    fileName,
    machineLabel: ranLabel,
    req: result.requirements ?? null,
    travel: result.travel ?? [],
    diagnosis: result.diagnosis ?? null,
    remarks: host.factViewer,
    extents: host.extents,
    controllers: [...ctl.options].filter((o) => o.value !== ctl.value).map((o) => ({ value: o.value, text: o.textContent })),
    onController: rerunWith,
    contactHref: './contact.html?topic=feature',
    reducedMotion: matchMedia('(prefers-reduced-motion: reduce)').matches,
  });
  const note = $('v-multinote');
  note.textContent = isMulti ? multiNote(Array.isArray(result.rows) ? result.rows.length : files.length) : '';
  show(note, isMulti);
  renderDiagnostics(result.diagnosticLines, levelTotals(result.diagnosticLines, errors.total, result.diagnosis));
  unreachedFiles(result, isMulti);
  const v = hms(total);
  let status = errors.total > 0
    ? t('完成，但有 {n} 處沒有正確處理。預估工時 {v}', { n: errors.total, v })
    : t('完成，預估工時 {v}', { v });
  // An empty file, or one that is not an NC program, still takes the start-up
  // time; the number alone would pass for an estimate.
  if (!isMulti && summary && !(Number(summary.cut) > 0) && !(Number(summary.rapid) > 0)) {
    const none = t('這支程式裡沒有任何運動指令 —— 讀到的內容是空的，或不是 NC 程式。');
    setState(none, true);
    status = `${none} ${status}`;
  }
  $('runstatus').textContent = status;
}

function failRun(e) {
  clearRunView();
  for (const id of ['v-breakdown', 'v-factbox', 'v-fit', 'v-errors']) show($(id), false);
  show($('verdict'), true);
  const text = t('計算失敗：') + messageOf(e);
  setState(text, true);
  $('runstatus').textContent = text;
}

// Leaves the verdict frame with no result in it (failure and cancel).
function clearRunView() {
  host.closeViewer();
  show($('inspect'), false);
  showWorkspace(true);
  renderDiagnostics([]);
  markStale(null);
  $('v-engine').textContent = '—';
}

async function rerunWith(key) {
  $('controller').value = key;
  await changeController();
  if (!activeSample && !$('run').disabled) $('run').click();
}

$('run').addEventListener('click', () => { run(); });

$('cancel').addEventListener('click', async () => {
  const button = $('cancel');
  button.disabled = true;
  try {
    await engine.cancel();
  } catch (e) {
    reportEngineError(e);
  }
  ++runSeq;
  running = false;
  clearRunView();
  show($('verdict'), true);
  setState(t('已取消。'));
  $('runstatus').textContent = t('已取消。');
  button.disabled = false;
  show(button, false);
  $('run').disabled = !hasInput();
  $('run').focus();
  restoreHint();
  syncStatusBar();
});

// --- program intake ---------------------------------------------------------------

function sizeText(n) {
  if (n < 1048576) return `${Math.round(n / 1024)} KB`;
  return `${(n / 1048576).toFixed(1)} MB`;
}

const decoder = new TextDecoder('utf-8', { fatal: false, ignoreBOM: false });

// Browser road: file objects read into the page.
export async function take(list) {
  const chosen = [...(list ?? [])];
  if (chosen.length === 0) return false;
  if (running) {
    refuseBusy();
    return false;
  }
  ++runSeq;
  // A newer batch wins; a machine change while the files are read (the
  // engine's start applies the template) must not lose them.
  const my = ++takeSeq;
  machineState.autoShape = null;
  fileMode = null;
  mainFile = null;
  const total = chosen.reduce((s, f) => s + (f.size ?? 0), 0);
  if (total > MAX_BYTES) {
    rejectInput();
    const mb = (total / 1024 / 1024).toFixed(1);
    const link = document.createElement('a');
    link.href = './contact.html';
    link.textContent = t('聯絡我們');
    $('hint').replaceChildren(errorSpan(t('檔案合計 {mb} MB —— 超出瀏覽器版可處理的範圍。', { mb })),
      document.createElement('br'), t('桌面版不限程式大小（支援 GB 級大檔）。'), ' ', link);
    syncStatusBar();
    return false;
  }
  const decoded = [];
  for (const f of chosen) {
    const buf = await f.arrayBuffer();
    decoded.push({ name: f.name, text: decoder.decode(buf) });
  }
  if (my !== takeSeq || running) return false;
  return accept(decoded, total, () => my === takeSeq);
}

// Desktop road: paths, read by the back end.
async function takePaths(list) {
  const chosen = [...(list ?? [])];
  if (chosen.length === 0) return;
  if (running) {
    refuseBusy();
    return;
  }
  const my = ++runSeq;
  machineState.autoShape = null;
  fileMode = null;
  mainFile = null;
  // Reading large files takes seconds: the page says so meanwhile.
  const shownHint = [...$('hint').childNodes];
  loadingSeq = my;
  $('hint').textContent = t('載入中…');
  $('drop').setAttribute('aria-busy', 'true');
  syncStatusBar();
  let records;
  try {
    records = await inspect(chosen);
  } catch (e) {
    if (my !== runSeq) return;
    rejectInput();
    $('hint').replaceChildren(errorSpan(t('讀不到檔案：') + messageOf(e)));
    return;
  } finally {
    if (loadingSeq === my) {
      loadingSeq = 0;
      if (my !== runSeq) $('hint').replaceChildren(...shownHint);
      // Busy stays while the engine is still starting.
      if (engine || !$('engineerror').hidden) $('drop').removeAttribute('aria-busy');
      syncStatusBar();
    }
  }
  if (my !== runSeq) return;
  await accept(records, records.reduce((s, r) => s + (Number(r.bytes) || 0), 0));
}

// A batch taken before the engine has started: named in the hint, not yet
// runnable, its lines shown once the engine has numbered them.
function showWaiting(list, total) {
  rejectInput();
  hintSize = sizeText(total);
  const name = list.length === 1 ? list[0].name : t('{first} 等 {n} 個檔案', { first: list[0].name, n: list.length });
  batchHint = `${name} · ${hintSize}`;
  $('hint').textContent = batchHint;
}

// The files of a batch as the engine orders and numbers them for a run with
// the user's choice: their mode, which file runs first, where each lies in
// the line space and which end the program. Files taken before the engine
// has started wait for it, then run. `current` says whether the batch is
// still the newest once the engine has answered.
async function accept(list, total, current = () => true) {
  const my = ++acceptSeq;
  const early = !engine;
  if (early) {
    showWaiting(list, total);
    await booting;
    if (my !== acceptSeq || !current()) return false;
    if (!engine) return true;
  }
  // No run of the batch shown so far while the new one is being described.
  $('run').disabled = true;
  let described;
  try {
    described = await engine.describeSet(list, fileChoice(fileMode, mainFile));
  } catch (e) {
    if (my !== acceptSeq || !current()) return false;
    rejectInput();
    $('hint').replaceChildren(errorSpan(messageOf(e)));
    return false;
  }
  if (my !== acceptSeq || !current()) return false;
  host.closeViewer();
  host.hiddenFiles.clear();
  showResult(false);
  lastRun = null;
  ranLabel = null;
  machineState.scanned = null;
  $('cols').classList.remove('empty');
  loadedOriginal = [...list];
  loadedBytes = total;
  files = described.files.map((f) => ({ ...list[f.given], hasProgramEnd: f.hasProgramEnd }));
  const map = described.files.map((f, i) => ({ name: files[i].name, startLine: f.startLine, lines: f.lines }));
  mainGiven = described.main;
  const allPaths = files.every((f) => typeof f.path === 'string');
  paths = allPaths ? files.map((f) => f.path) : null;
  multiOp = described.mode === 'ops' && files.length > 1;
  const moved = !multiOp && files.length > 1 && described.main !== 0 && files[0].hasProgramEnd ? files[0] : null;
  const enc = new TextEncoder();
  // One file runs from its text with a final line feed (the line count is
  // the same with or without it); several run as a set read from `files`,
  // and their joined text only serves the scan of which words they hold.
  const lastLine = (x) => (x.endsWith('\n') ? x : `${x}\n`);
  bytes = paths ? null : enc.encode(files.length === 1 ? lastLine(files[0].text) : files.map((f) => f.text).join('\n'));
  if (!multiOp) {
    fileName = files.length === 1 ? files[0].name : t('{first} 等 {n} 個檔案', { first: files[0].name, n: files.length });
    fileMap = files.length > 1 ? map : null;
  } else {
    fileName = t('{n} 道工序', { n: files.length });
    fileMap = map;
  }
  if (engine) engine.setFileMap(map).catch(reportEngineError);
  setSource(files, map);
  srcLines = sourceLineList();
  hintSize = sizeText(total);
  batchHint = `${fileName} · ${hintSize}`;
  $('hint').textContent = batchHint;
  if (files.length > 1) {
    show($('filesrow'), true);
    const ends = files.filter((f) => f.hasProgramEnd).length;
    filesNote = t('{n} 個檔案，其中 {ends} 支含程式結束（M02／M30）。', { n: files.length, ends });
    if (moved) filesNote += ' ' + t('{name} 含程式結束，已當成主程式排到最前面。', { name: moved.name });
    $('filesnote').textContent = filesNote;
    renderFileMode(multiOp ? 'ops' : 'main');
  } else {
    filesNote = '';
    $('filesnote').textContent = '';
    show($('filesrow'), false);
  }
  $('run').disabled = !engine;
  syncStatusBar();
  scan();
  host.prefetch();
  if (early) $('run').click();
  return true;
}

async function scan() {
  if (!engine || !hasInput()) return;
  const my = ++scanSeq;
  scanningSetup();
  try {
    const req = await engine.scan(paths ? { paths } : bytes);
    if (my !== scanSeq) return;
    machineState.scanned = req ?? null;
    if (!req) clearSetup();
    else setupPanel();
  } catch {
    if (my === scanSeq) clearSetup();
  }
}

function rejectInput() {
  host.closeViewer();
  host.hiddenFiles.clear();
  showResult(false);
  clearActiveSample();
  $('viewhint').textContent = '';
  files = [];
  paths = null;
  bytes = null;
  machineState.scanned = null;
  fileName = '';
  multiOp = false;
  fileMap = null;
  filesNote = '';
  fileMode = null;
  mainFile = null;
  mainGiven = null;
  srcLines = [];
  lastRun = null;
  ranLabel = null;
  batchHint = '';
  loadedOriginal = [];
  clearSource();
  show($('filesrow'), false);
  setState('');
  redrawFacts();
  $('run').disabled = true;
  syncStatusBar();
}

function renderFileMode(mode) {
  $('mode-ops').checked = mode === 'ops';
  $('mode-main').checked = mode === 'main';
  show($('mainpickrow'), mode === 'main');
  const pick = $('mainpick');
  pick.replaceChildren(...loadedOriginal.map((f, i) => new Option(f.name, String(i))));
  pick.value = String(mainFile ?? mainGiven ?? 0);
}

function rebuild() {
  if (running) return;
  ++runSeq;
  accept(loadedOriginal, loadedBytes);
}
$('mode-ops').addEventListener('change', () => { fileMode = 'ops'; rebuild(); });
$('mode-main').addEventListener('change', () => { fileMode = 'main'; rebuild(); });
$('mainpick').addEventListener('change', () => { mainFile = Number($('mainpick').value); rebuild(); });

// After a shown run of a batch: the files the toolpath never reached.
function unreachedFiles(result, isMulti) {
  if (!fileMap || fileMap.length < 2) return;
  const note = $('filesnote');
  note.textContent = filesNote;
  const missing = filesMissingFromTrajectory(result.traj, result.stride, fileMap);
  if (missing.length === 0) return;
  const names = missing.map((i) => fileMap[i].name);
  const which = names.length > 3
    ? t('{names} 等 {n} 支', { names: names.slice(0, 3).join(t('、')), n: names.length })
    : names.join(t('、'));
  let text = ' ' + t('路徑裡沒有 {which} 的任何一行 —— 這次的工時與 3D 都不含它們。', { which });
  if (!isMulti) text += ' ' + t('串接執行會停在第一個程式結束（M30／M02），後面沒有被 M98 呼叫到的檔案不會被走到。');
  note.append(errorSpan(text));
}

// Shell wiring.
const drop = $('drop');
if (isDesktop) {
  drop.addEventListener('click', async () => {
    try {
      await takePaths(await pickFiles());
    } catch (e) {
      $('hint').replaceChildren(errorSpan(t('讀不到檔案：') + messageOf(e)));
    }
  });
  listenDragDrop({
    enter: () => drop.classList.add('over'),
    leave: () => drop.classList.remove('over'),
    drop: (list) => { clearActiveSample(); takePaths(list); },
  }).catch(reportEngineError);
} else {
  drop.addEventListener('click', (e) => {
    if (e.target === $('file') || e.target.closest?.('a')) return;
    $('file').click();
  });
  $('file').addEventListener('change', () => {
    const list = [...($('file').files ?? [])];
    $('file').value = '';
    if (list.length) clearActiveSample();
    take(list);
  });
  drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    clearActiveSample();
    take(e.dataTransfer?.files);
  });
}
drop.addEventListener('keydown', (e) => {
  if (e.target !== drop || (e.key !== 'Enter' && e.key !== ' ')) return;
  e.preventDefault();
  drop.click();
});

// --- samples ---------------------------------------------------------------------

const SAMPLES = [
  { fanuc: '01-cover-plate.nc', siemens: 'siemens/01-cover-plate.mpf', heidenhain: 'heidenhain/01-cover-plate.h',
    label: '蓋板・六支刀', desc: '多工序流程：面銑、粗銑口袋、精修、定位鑽、啄鑽、攻牙' },
  { fanuc: '02-canned-cycles.nc', siemens: 'siemens/02-canned-cycles.mpf', heidenhain: 'heidenhain/02-canned-cycles.h',
    label: '固定循環・78 孔', desc: '五種固定循環 —— 啄鑽退刀吃掉 22% 的時間，而 5114/5115 在程式裡看不到' },
  { fanuc: '03-arc-interpolated-holes.nc', siemens: 'siemens/03-arc-interpolated-holes.mpf',
    heidenhain: 'heidenhain/03-arc-interpolated-holes.h',
    label: '圓弧插補搪孔', desc: '小半徑圓弧：向心加速度把進給壓下來（v ≤ √(a·R)），吃掉八成的時間' },
  { fanuc: '04-dense-finishing.nc', siemens: 'siemens/04-dense-finishing.mpf', heidenhain: 'heidenhain/04-dense-finishing.h',
    label: '精修高段密度', desc: '0.05 mm 段長的 3D 曲面精修：光是控制器讀 block 的時間就佔了大半' },
  { fanuc: '05-macro-family.nc', siemens: 'siemens/05-macro-family.mpf', heidenhain: 'heidenhain/05-macro-family.h',
    label: '巨集族群化', desc: '巨集算出孔位：#100 與 WHILE，孔的座標不在檔案裡',
    other: { siemens: { desc: '變數算出孔位：DEF 與 FOR 迴圈，孔的座標不在檔案裡' },
      heidenhain: { desc: 'Q 參數算出孔位：Q 參數與 LBL 迴圈，孔的座標不在檔案裡' } } },
  { fanuc: '06-smoothing-modes.nc', siemens: 'siemens/06-smoothing-modes.mpf', heidenhain: null,
    label: 'G61 vs G64', desc: '同一條路徑，平滑模式讓工時不一樣', other: { siemens: { label: 'G60 vs G64' } } },
  { fanuc: '07-5axis-rtcp.nc', siemens: 'siemens/07-5axis-rtcp.mpf', heidenhain: 'heidenhain/07-5axis-rtcp.h',
    label: '五軸連動（RTCP）', desc: '旋轉軸連動時，刀尖的實際進給被壓低', machine: '5axis-table-table' },
];

function variantOf(sample) {
  const key = $('controller').value || 'fanuc';
  const file = sample[key];
  if (!file) return null;
  const o = sample.other?.[key] ?? {};
  return { file, label: o.label ?? sample.label, desc: o.desc ?? sample.desc };
}

const cards = SAMPLES.map((sample) => {
  const card = document.createElement('button');
  card.type = 'button';
  card.className = 'qs-sample-card';
  const name = document.createElement('span');
  name.className = 'qs-sample-name';
  const desc = document.createElement('span');
  desc.className = 'qs-sample-desc';
  card.append(name, desc);
  card.addEventListener('click', () => {
    closeQuickstart();
    loadSample(sample, card);
  });
  $('qs-samples').append(card);
  return { sample, card, name, desc };
});

function repaintSamples() {
  for (const c of cards) {
    const v = variantOf(c.sample);
    show(c.card, v !== null);
    if (!v) continue;
    c.name.textContent = t(v.label);
    c.desc.textContent = t(v.desc);
  }
}
repaintSamples();

function clearActiveSample() {
  activeSample = null;
  for (const c of cards) {
    c.card.classList.remove('active');
    c.card.removeAttribute('aria-current');
  }
}

// A card is marked once its sample is taken; a sample refused during a run
// changes nothing, the machine included.
async function loadSample(sample, card) {
  const v = variantOf(sample);
  if (!v) return;
  if (running) {
    refuseBusy();
    return;
  }
  try {
    if (!engine) {
      $('hint').textContent = t('載入中…');
      await booting;
      if (!engine) return;
    }
    if (sample.machine) {
      if (machineState.loadedMachineToml !== null) {
        $('samplenote').textContent = t('這支範例需要有運動鏈的機台。現在用的是你載入的設定 —— 沒有運動鏈的話，報告會標出刀尖位置算不出來。');
        show($('samplenote'), true);
      } else if ($('machine').value !== sample.machine) {
        if (selectMachine(sample.machine)) await applyTemplate();
      }
    } else {
      show($('samplenote'), false);
    }
    const response = await fetch(new URL(`./samples/${v.file}`, import.meta.url));
    if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
    const text = translateNcComments(await response.text(), pageLang);
    const name = v.file.split('/').pop();
    const file = new File([text], name);
    if (!(await take([file]))) return;
    clearActiveSample();
    card.classList.add('active');
    card.setAttribute('aria-current', 'true');
    activeSample = { sample, card };
    batchHint = `${name} · ${t(v.desc)}`;
    $('hint').textContent = batchHint;
    syncStatusBar();
    if (!$('run').disabled) $('run').click();
  } catch (e) {
    $('hint').replaceChildren(errorSpan(t('範例載入失敗：') + messageOf(e)));
  }
}

// --- report export and step 5 ------------------------------------------------------

const reportExport = createReportExport(document, {
  isDesktop,
  engine: () => engine,
  run: () => lastRun,
  fileName: () => fileName,
  fileMap: () => fileMap,
  host,
  pickSavePath,
  saveReport,
});
$('savehtml').addEventListener('click', () => { reportExport.exportArtifact('html'); });
$('savexlsx').addEventListener('click', () => { reportExport.exportArtifact('xlsx'); });

// --- layout --------------------------------------------------------------------------

const workspace = $('workspace');
applyPanes(workspace, window.innerHeight);
makeGrip($('colgrip2'), workspace, 'inspect', () => $('inspect').getBoundingClientRect().width || prefs.inspect || 380);

function setSidebar(collapsed) {
  document.body.classList.toggle('sidebar-collapsed', collapsed);
  const b = $('tb-sidebar-toggle');
  b.setAttribute('aria-expanded', String(!collapsed));
  const tip = collapsed ? t('展開側邊欄 (Ctrl+B)') : t('收合側邊欄 (Ctrl+B)');
  b.title = tip;
  b.setAttribute('aria-label', tip);
}
$('tb-sidebar-toggle').addEventListener('click', () => setSidebar(!document.body.classList.contains('sidebar-collapsed')));
$('tb-openfile').addEventListener('click', () => drop.click());

// --- engine start ---------------------------------------------------------------------

async function bootEngine() {
  let client;
  try {
    client = await createEngineClient(pageLang);
    $('ver').textContent = client.version() ?? '—';
    if (isDesktop) {
      show($('redlineweb'), false);
      show($('redlinedesktop'), true);
      $('dialectnote').textContent = t('銑削程式，沒有檔案大小上限。');
      $('hint').textContent = t('準備好了（桌面版，沒有檔案大小上限）');
    } else {
      $('hint').textContent = client.canCancel ? t('準備好了')
        : t('準備好了（這個瀏覽器不能在背景計算，大檔案計算時頁面會暫時沒有反應）');
    }
  } catch (e) {
    $('engineerrmsg').textContent = t('無法啟動計算：') + messageOf(e);
    $('engineerrfix').textContent = t('重新整理試一次。企業網路擋掉 WebAssembly 也會這樣。');
    show($('engineerror'), true);
    for (const c of cards) c.card.disabled = true;
    $('drop').removeAttribute('aria-busy');
    if (!hasInput() && !batchHint) $('hint').textContent = '';
    return;
  }
  engine = client;
  reportExport.setup();
  try {
    fillMenus();
  } catch (e) {
    $('machinesuits').replaceChildren(errorSpan(t('機台範本載入失敗：') + messageOf(e)));
  }
  try {
    fillControllers();
  } catch (e) {
    reportEngineError(e);
  }
  if (hasInput()) $('hint').textContent = batchHint;
  $('drop').removeAttribute('aria-busy');
  $('machine').disabled = machineState.loadedMachineToml !== null;
  $('loadmachine').disabled = false;
  syncStatusBar();
}
if (!isDesktop) $('dialectnote').textContent = t('銑削程式；瀏覽器版一批檔案合計上限 5,120,000 位元組（約 4.9 MB）。');
booting = bootEngine();

// --- after the engine start was begun: guards, dialog, keys ----------------------

// A drop that misses the drop zones must not navigate away to the file.
if (!isDesktop) {
  const inZone = (e) => e.target?.closest?.('#drop, #qs-drop');
  window.addEventListener('dragover', (e) => { if (!inZone(e)) e.preventDefault(); });
  window.addEventListener('drop', (e) => { if (!inZone(e)) e.preventDefault(); });
}

const backdrop = $('quickstart-backdrop');
let quickstartOpener = null;

function openQuickstart() {
  if (!backdrop.hidden) return;
  quickstartOpener = document.activeElement;
  backdrop.hidden = false;
  $('qs-close-btn').focus();
}

function closeQuickstart() {
  if (backdrop.hidden) return;
  backdrop.hidden = true;
  const back = quickstartOpener;
  quickstartOpener = null;
  // Opened at load, nothing had the focus: it goes to the drop zone.
  if (back && back !== document.body && document.contains(back)) back.focus();
  else drop.focus();
}

$('tb-quickstart').addEventListener('click', openQuickstart);
$('bay-quickstart-btn').addEventListener('click', openQuickstart);
$('qs-close-btn').addEventListener('click', closeQuickstart);
$('qs-enter-btn').addEventListener('click', closeQuickstart);
backdrop.addEventListener('click', (e) => { if (e.target === backdrop) closeQuickstart(); });
backdrop.addEventListener('keydown', (e) => {
  if (e.key !== 'Tab') return;
  const focusable = [...$('quickstart-modal').querySelectorAll('button, [tabindex="0"], a[href]')]
    .filter((el) => !el.disabled && !el.hidden && el.offsetParent !== null);
  if (focusable.length === 0) return;
  const first = focusable[0];
  const last = focusable[focusable.length - 1];
  if (e.shiftKey && document.activeElement === first) {
    e.preventDefault();
    last.focus();
  } else if (!e.shiftKey && document.activeElement === last) {
    e.preventDefault();
    first.focus();
  }
});

const qsDrop = $('qs-drop');
qsDrop.addEventListener('click', () => {
  closeQuickstart();
  drop.click();
});
qsDrop.addEventListener('keydown', (e) => {
  if (e.target !== qsDrop || (e.key !== 'Enter' && e.key !== ' ')) return;
  e.preventDefault();
  qsDrop.click();
});
qsDrop.addEventListener('dragover', (e) => { e.preventDefault(); qsDrop.classList.add('over'); });
qsDrop.addEventListener('dragleave', () => qsDrop.classList.remove('over'));
qsDrop.addEventListener('drop', (e) => {
  e.preventDefault();
  qsDrop.classList.remove('over');
  closeQuickstart();
  clearActiveSample();
  if (!isDesktop) take(e.dataTransfer?.files);
});

const menuButton = $('tb-menu-btn');
const menu = $('tb-menu');
function setMenu(open) {
  menu.hidden = !open;
  menuButton.setAttribute('aria-expanded', String(open));
}
menuButton.addEventListener('click', () => setMenu(menu.hidden));
document.addEventListener('click', (e) => {
  if (!menu.hidden && !menu.contains(e.target) && !menuButton.contains(e.target)) setMenu(false);
});

window.addEventListener('keydown', (e) => {
  if (typeof e.key !== 'string') return;
  if (e.key === 'Escape') {
    closeQuickstart();
    setMenu(false);
    return;
  }
  if (e.ctrlKey && e.key.toLowerCase() === 'b') {
    e.preventDefault();
    setSidebar(!document.body.classList.contains('sidebar-collapsed'));
    return;
  }
  if ((e.ctrlKey && e.key === 'Enter') || e.key === 'F5') {
    if ($('run').disabled || running) return;
    e.preventDefault();
    $('run').click();
  }
});

if (!isDesktop) openQuickstart();
syncStatusBar();
redrawFacts();
