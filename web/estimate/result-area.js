// The result column of the estimate page: the work area and its empty state,
// the verdict frame, the state line, the print-only report, and the status
// bar with the toolbar's file badge. It draws what the page state holds; the
// run and the intake decide when.

import { t } from '../lib/i18n.js';
import { messageOf } from '../lib/format.js';
import { errorSpan } from '../lib/rich.js';
import { hasInput } from './page-state.js';
import { drawFacts } from './verdict.js';
import { renderDiagnostics } from './diagnostics.js';
import { whenIdle, whileShown } from '../lib/ahead.js';

const $ = (id) => document.getElementById(id);
const show = (el, on) => { if (el) el.hidden = !on; };

// The parts an answer opens, in the groups `layOutAhead` lays out.
const ANSWER_PARTS = [
  ['inspect'],
  ['v-breakdown', 'v-factbox', 'diagbox', 'v-tiercell', 'v-fit', 'v-errors', 'v-multinote'],
];

// `parts` are the page's other parts, read when called: `host` (the toolpath
// host), `machine` (the machine step) and `setup` (the pre-setup panel).
export function createResultArea(state, parts) {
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
      parts.setup.clearSetup();
      show($('verdict'), false);
      renderDiagnostics([]);
    }
    show($('inspect'), on);
    parts.machine.markStale(null);
    $('savehtml').disabled = !on;
    $('savexlsx').disabled = !on;
  }

  function redrawFacts() {
    drawFacts(document, {
      req: state.lastRun?.requirements ?? null,
      summary: state.lastRun?.summary ?? null,
      remarks: parts.host.factViewer,
      extents: parts.host.extents,
      diagnosis: state.lastRun?.diagnosis ?? null,
    });
  }

  function syncStatusBar() {
    const loaded = hasInput(state);
    const name = loaded ? (state.fileName || state.files[0]?.name || t('已載入檔案')) : t('尚未載入檔案');
    $('tb-filename').textContent = name;
    $('sb-file').textContent = name;
    const ctl = $('controller').selectedOptions[0]?.textContent || 'Fanuc';
    $('tb-controller-tag').textContent = ctl;
    $('sb-controller').textContent = ctl;
    $('sb-machine').textContent = state.engine ? parts.machine.machineLabel() : '—';
    $('sb-status').textContent = state.running ? t('計算中…')
      : state.loadingSeq !== 0 ? t('載入中…')
        : (state.lastRun && !$('verdict').hidden ? t('模擬完成') : t('就緒'));
    $('step1state').textContent = loaded ? $('hint').textContent : '';
    $('step2state').textContent = state.engine ? parts.machine.machineLabel() : '';
    // A cell cut to its share of the bar keeps its whole text as its title.
    for (const cell of document.querySelectorAll('.app-statusbar > :not([aria-hidden="true"])')) {
      cell.title = cell.textContent.trim();
    }
    parts.session?.save();
  }

  // Asynchronous engine failures outside a run.
  function reportEngineError(e) {
    $('hint').replaceChildren(errorSpan(document, t('計算發生錯誤：') + messageOf(e)));
  }

  function setState(text, warn) {
    const s = $('v-state');
    s.textContent = text;
    s.classList.toggle('err', Boolean(warn));
    show(s, text !== '');
  }

  // The verdict of a run without a result yet: the program's name and no number.
  function showEmptyVerdict() {
    for (const id of ['v-breakdown', 'v-factbox', 'diagbox', 'v-fit', 'v-errors', 'v-multinote', 'v-tiercell']) show($(id), false);
    $('v-engine').textContent = '—';
    $('v-file').textContent = state.fileName || '—';
    $('v-file').title = state.fileName;
    show($('verdict'), true);
  }

  // Leaves the verdict frame with no result in it (failure and cancel).
  function clearRunView() {
    parts.host.closeViewer();
    show($('inspect'), false);
    showWorkspace(true);
    renderDiagnostics([]);
    parts.machine.markStale(null);
    $('v-engine').textContent = '—';
  }

  // While the engine runs, the parts its answer opens are laid out ahead,
  // a group per idle moment after the frame that shows the run started,
  // each shown only for that task. Laying out a text the first time
  // measures its glyphs at each size it is set in: in Chinese or Japanese
  // most of the first answer's layout. The task that draws the answer then
  // finds them measured. `wanted()` is false once the run that asked has
  // its answer or was dropped.
  function layOutAhead(wanted) {
    const step = (k) => whenIdle(() => {
      if (!wanted()) return;
      const parts = ANSWER_PARTS[k].map($).filter(Boolean);
      if (parts.some((el) => el.hidden)) whileShown(parts, () => $('colout').offsetHeight);
      if (k + 1 < ANSWER_PARTS.length) step(k + 1);
    });
    requestAnimationFrame(() => step(0));
  }

  return {
    layOutAhead,
    showWorkspace, printReport, showResult, redrawFacts, syncStatusBar, reportEngineError, setState, showEmptyVerdict,
    clearRunView,
  };
}
