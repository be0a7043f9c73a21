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
  ['v-breakdown', 'v-factbox', 'diagbox', 'v-tiercell', 'v-fit', 'v-leftout', 'v-errors', 'v-multinote'],
];

// `parts` are the page's other parts, read when called: `host` (the toolpath
// host), `machine` (the machine step) and `setup` (the pre-setup panel).
export function createResultArea(state, parts) {
  // What the work area says while it holds no result and no run: null for the
  // welcome panel, else { title, message, advice, warn } (a failed, cancelled
  // or dropped run). `outcome` is how the last run ended when it ended without
  // a result ('failed' or 'cancelled'), for the status bar, until the next run
  // or batch.
  let note = null;
  let outcome = null;

  // The work area is never an empty box: the run's panes, the note of a run
  // that ended without a result, or the welcome panel.
  function syncWorkArea() {
    const working = !$('workspace').hidden;
    show($('resultbay'), !working && note === null);
    const box = $('worknote');
    if (!box) return;
    if (working || note === null) {
      show(box, false);
      return;
    }
    $('worknote-title').textContent = note.title;
    $('worknote-title').classList.toggle('err', Boolean(note.warn));
    $('worknote-msg').textContent = note.message ?? '';
    show($('worknote-msg'), Boolean(note.message));
    $('worknote-fix').textContent = note.advice ?? '';
    show($('worknote-fix'), Boolean(note.advice));
    show(box, true);
  }

  function showWorkspace(on) {
    show($('workspace'), on);
    if (on) note = null;
    syncWorkArea();
  }

  // A run that ended without a result: the work area gives way to its note.
  function showWorkNote(next) {
    note = next;
    show($('workspace'), false);
    syncWorkArea();
  }

  function setOutcome(next) {
    outcome = next;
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
    note = null;
    outcome = null;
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
        : outcome === 'failed' ? t('計算失敗')
          : outcome === 'cancelled' ? t('已取消')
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
    for (const id of ['v-breakdown', 'v-factbox', 'diagbox', 'v-fit', 'v-leftout', 'v-errors', 'v-multinote', 'v-tiercell']) show($(id), false);
    $('v-engine').textContent = '—';
    $('v-file').textContent = state.fileName || '—';
    $('v-file').title = state.fileName;
    show($('verdict'), true);
  }

  // Leaves the verdict frame with no result in it (failure and cancel); the
  // work area then holds the run's note, which the caller gives.
  function clearRunView() {
    parts.host.closeViewer();
    show($('inspect'), false);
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
    showWorkspace, showWorkNote, setOutcome, printReport, showResult, redrawFacts, syncStatusBar, reportEngineError, setState, showEmptyVerdict,
    clearRunView,
  };
}
