// The estimate page. It wires every control synchronously, starts the engine
// client last and never waits for it: a batch dropped while the engine loads
// is accepted at once and runs as soon as the engine is ready. The engine is
// reached only through the client; the page never learns which route serves
// it, apart from the shell question that picks the file intake.
//
// This module keeps the start-up order. The page's state is one object
// (page-state.js), handed to the parts that read it: the intake, the run, the
// result area, the sample cards and the page chrome, beside the machine step,
// the pre-setup panel, the source panel and the toolpath host. Each of its
// fields has one writer, which the other parts ask. Parts reach each other
// through `parts`, read when they are called, so the wiring order below is
// the only order there is.

import { createEngineClient } from '../engine/engine-client.js';
import { isDesktop, pickSavePath, saveReport } from '../engine/desktop.js';
import { t } from '../lib/i18n.js';
import { messageOf } from '../lib/format.js';
import { errorSpan } from '../lib/rich.js';
import { createPageState, hasInput } from './page-state.js';
import { MachineStep } from './machine-step.js';
import { createSetupPanel } from './setup-panel.js';
import { ViewerHost } from '../view3d/viewer-host.js';
import { SourcePanel } from '../source/source-panel.js';
import { wireDiagnostics } from './diagnostics.js';
import { createReportExport } from './report-export.js';
import { createResultArea } from './result-area.js';
import { Run } from './run.js';
import { Intake } from './intake.js';
import { createSampleCards } from './sample-cards.js';
import { createPageChrome } from './page-chrome.js';
import { createSessionKeeper } from './session-keep.js';

const $ = (id) => document.getElementById(id);
const show = (el, on) => { if (el) el.hidden = !on; };

// --- start-up, synchronous part --------------------------------------------------

$('drop').setAttribute('aria-busy', 'true');
$('machine').disabled = true;
$('loadmachine').disabled = true;

const state = createPageState(document.documentElement.getAttribute('lang') || 'zh-Hant');
const parts = {};
const setup = createSetupPanel();
parts.setup = setup;

const chrome = createPageChrome(state, parts);
parts.chrome = chrome;
chrome.wireSteps();

// --- machine and controller (step 2 and the controller menu) ----------------------

const machine = new MachineStep(state.machineState, {
  engine: () => state.engine,
  advance: () => parts.run.settingsChanged(),
  ranLabel: () => state.ranLabel,
  ranController: () => state.ranController,
  result: () => state.lastRun,
  // Only a result of the machine in force is compared (a stale one belongs to another).
  shownTotal: () => (state.lastRun && !state.multiOp && state.ranLabel === machine.machineLabel()
    ? Number(state.lastRun.summary?.total) : null),
  refresh: () => parts.result.syncStatusBar(),
  repaintSamples: () => parts.samples.repaintSamples(),
  controllerChanged: () => {
    parts.samples.controllerChanged();
    parts.intake.controllerChanged();
  },
  reportEngineError: (e) => parts.result.reportEngineError(e),
  run: () => { if (!$('run').disabled) $('run').click(); },
  setup,
});
parts.machine = machine;
machine.connect();

// Source panel, diagnostics, and the 3-D view with the segment panel.
const source = new SourcePanel(document);
parts.source = source;
source.connect();
wireDiagnostics();
const host = new ViewerHost(document, {
  run: () => state.lastRun,
  fileMap: () => state.fileMap,
  srcLines: () => state.srcLines,
  breakLines: () => source.breakpoints(),
  markSource: (lines, scroll) => source.markSource(lines, scroll),
  refind: () => source.runFind('none'),
  segmentPicked: (seg) => source.setJumpLine(seg ? seg.lineFrom : 0),
  fillBrkHint: () => source.fillBrkHint(),
  redrawFacts: () => parts.result.redrawFacts(),
});
host.connect();
parts.host = host;
source.connectViewer({
  viewer: () => host.viewer,
  pickedLines: () => (host.lastSeg ? [host.lastSeg.lineFrom, host.lastSeg.lineTo] : null),
  hiddenFiles: () => host.hiddenFiles,
  applyFileVisibility: () => host.applyFileVisibility(),
});

// --- result area, run, program intake, samples ----------------------------------------

const area = createResultArea(state, parts);
parts.result = area;
parts.run = new Run(state, parts);
parts.run.connect();
parts.intake = new Intake(state, parts);
parts.intake.connect();
parts.samples = createSampleCards(state, parts);
parts.samples.wire();
parts.session = createSessionKeeper(state, parts);
// An entry of step 3 or 4 is kept as it is typed: a page shown again has it.
for (const id of ['setup', 'params']) $(id).addEventListener('input', () => parts.session.save());

// --- report export and step 5 ------------------------------------------------------

const reportExport = createReportExport(document, {
  isDesktop,
  engine: () => state.engine,
  run: () => state.lastRun,
  fileName: () => state.fileName,
  fileMap: () => state.fileMap,
  host,
  pickSavePath,
  saveReport,
});
$('savehtml').addEventListener('click', () => { reportExport.exportArtifact('html'); });
$('savexlsx').addEventListener('click', () => { reportExport.exportArtifact('xlsx'); });

// --- layout --------------------------------------------------------------------------

chrome.wireLayout();

// --- engine start ---------------------------------------------------------------------

async function bootEngine() {
  let client;
  try {
    client = await createEngineClient(state.lang);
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
    parts.samples.disableAll();
    $('drop').removeAttribute('aria-busy');
    if (!hasInput(state) && !state.batchHint) $('hint').textContent = '';
    return;
  }
  state.engine = client;
  reportExport.setup();
  try {
    machine.fillMenus();
  } catch (e) {
    $('machinesuits').replaceChildren(errorSpan(document, t('機台範本載入失敗：') + messageOf(e)));
  }
  try {
    machine.fillControllers();
  } catch (e) {
    area.reportEngineError(e);
  }
  if (hasInput(state)) $('hint').textContent = state.batchHint;
  $('drop').removeAttribute('aria-busy');
  $('machine').disabled = state.machineState.loadedMachineToml !== null;
  $('loadmachine').disabled = false;
  area.syncStatusBar();
  // A page the desktop window shows again gets its files and settings back.
  await parts.session.restore();
}
if (!isDesktop) $('dialectnote').textContent = t('銑削程式；瀏覽器版一批檔案合計上限 5,120,000 位元組（約 4.9 MB）。');
state.booting = bootEngine();

// --- after the engine start was begun: guards, dialog, keys ----------------------

chrome.wireDropGuard();
chrome.wireQuickstart();
chrome.wireMenu();
chrome.wireKeys();

if (!isDesktop) chrome.openQuickstart();
area.syncStatusBar();
area.redrawFacts();
