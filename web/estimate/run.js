// The run of the estimate page: the run and cancel buttons, the engine call
// for the batch as loaded, and the drawing of its answer or failure. A run
// takes its number first; an answer that finds a newer number is dropped
// without touching the page, and only the newest run returns the page to idle.

import { t } from '../lib/i18n.js';
import { hms, messageOf } from '../lib/format.js';
import { errorSpan } from '../lib/rich.js';
import { hasInput } from './page-state.js';
import { countRun, recordLastRun } from './prefs.js';
import { errorsByStage } from '../engine/tarn.js';
import { filesMissingFromTrajectory } from '../engine/traj-merge.js';
import { multiNote, renderVerdict } from './verdict.js';
import { levelTotals, renderDiagnostics } from './diagnostics.js';

const $ = (id) => document.getElementById(id);
const show = (el, on) => { if (el) el.hidden = !on; };

// `parts` are the page's other parts, read when called: `result` (the result
// area), `intake`, `samples`, `host` (the toolpath host) and `machine` (the
// machine step).
export function createRun(state, parts) {
  // The batch in run order for the engine's set run: paths on the desktop,
  // else each file's bytes (as read when they are clean UTF-8).
  function engineArgs() {
    const enc = new TextEncoder();
    return state.files.map((f, i) => {
      const span = state.fileMap?.[i] ?? {};
      const rec = { name: f.name };
      if (state.input.paths) rec.path = f.path;
      else rec.bytes = f.utf8 instanceof Uint8Array ? f.utf8 : enc.encode(f.text ?? '');
      rec.startLine = span.startLine ?? 1;
      rec.lines = span.lines ?? 0;
      return rec;
    });
  }

  function runOn(isMulti) {
    const { engine, input } = state;
    if (isMulti) return engine.estimateMulti(engineArgs(), 0);
    if (state.files.length > 1) return engine.estimateSet(engineArgs(), 0, 'main');
    return engine.estimate(input.paths ? { paths: input.paths } : input.bytes, 0);
  }

  // A second click, F5 or Ctrl+Enter while a run is on its way starts nothing:
  // the flag is taken before the first wait.
  async function run() {
    if (state.runEntered) return;
    state.runEntered = true;
    try {
      await runOnce();
    } finally {
      state.runEntered = false;
    }
  }

  async function runOnce() {
    const area = parts.result;
    if (!state.engine) await state.booting;
    if (!state.engine || !hasInput(state)) return;
    const stopped = await parts.machine.applyPending();
    if (stopped !== null) {
      refused(stopped);
      return;
    }
    const my = ++state.runSeq;
    state.newestRun = my;
    // The result on screen now belongs to an earlier run: a change from here
    // on drops this run and leaves that result, stale.
    state.viewRun = null;
    state.running = true;
    const isMulti = state.multiOp;
    const hadFocus = document.activeElement === $('run');
    $('run').disabled = true;
    show($('cancel'), state.engine.canCancel);
    area.showWorkspace(true);
    if ($('verdict').hidden) area.showEmptyVerdict();
    area.setState(t('計算中…'));
    area.syncStatusBar();
    try {
      const result = await runOn(isMulti);
      if (my !== state.runSeq) {
        if (my === state.settingsDropped) noteDropped();
        return;
      }
      // A time beyond what can be computed is no estimate: the run failed,
      // with the engine's finding as the reason.
      const beyond = outOfRange(result);
      if (beyond) throw new Error(beyond);
      drawResult(result, isMulti);
    } catch (e) {
      if (my !== state.runSeq) {
        if (my === state.settingsDropped) noteDropped();
        return;
      }
      failRun(e);
    } finally {
      // Only the newest run returns the page to idle.
      if (my === state.newestRun) {
        state.running = false;
        $('run').disabled = false;
        show($('cancel'), false);
        parts.intake.restoreHint();
        area.syncStatusBar();
        if (hadFocus && (document.activeElement === document.body || document.activeElement === null)) {
          const v = $('verdict');
          v.tabIndex = -1;
          v.focus({ preventScroll: true });
        }
        if (state.sampleAfterRun) {
          state.sampleAfterRun = false;
          if (state.activeSample) parts.samples.loadSample(state.activeSample.sample, state.activeSample.card);
        }
      }
    }
  }

  // The panel's entries stopped the run, and the panel's status line says why:
  // the run's status says the same, and that line comes into view unless the
  // field it names has the focus (which brought that field into view).
  function refused(why) {
    $('runstatus').textContent = why;
    const line = $('setupstatus');
    if (line && !document.activeElement?.closest?.('#setup, #params')) line.scrollIntoView({ block: 'nearest' });
  }

  // A machine or controller change dropped the answer of the run in flight; an
  // earlier result stays on screen, marked stale.
  function noteDropped() {
    if ($('verdict').hidden) parts.result.showEmptyVerdict();
    const text = t('設定在計算途中改了，這次的結果沒有採用 —— 按「計算工時」重算。');
    parts.result.setState(text, true);
    $('runstatus').textContent = text;
  }

  function drawResult(result, isMulti) {
    const { machine, host } = parts;
    const area = parts.result;
    const ms = state.machineState;
    state.lastRun = result;
    ms.scanned = result.requirements ?? ms.scanned;
    area.showResult(true);
    area.printReport(result.report);
    state.ranLabel = machine.machineLabel();
    state.ranController = $('controller').selectedOptions[0]?.textContent ?? null;
    machine.setupPanel(result);
    // The run goes on until its view is drawn: a change of the settings
    // meanwhile drops it (settingsChanged).
    state.viewRun = result;
    host.openViewer(result).finally(() => {
      if (state.viewRun === result) state.viewRun = null;
    });
    if (isMulti && Array.isArray(result.rows)) {
      // The subprogram files the operations call run inside them: the
      // operations are the rows.
      const shown = $('hint').textContent === state.batchHint;
      state.fileName = t('{n} 道工序', { n: result.rows.length });
      state.batchHint = `${state.fileName} · ${state.hintSize}`;
      if (shown) $('hint').textContent = state.batchHint;
    }
    const summary = result.summary ?? null;
    const total = isMulti ? Number(result.total) : Number(summary?.total);
    countRun();
    recordLastRun({
      limits: result.limits,
      version: state.engine.version(),
      diagnosis: result.diagnosis,
      machineId: ms.loadedMachineToml === null ? machine.machineId() : null,
      machineToml: ms.loadedMachineToml,
      total: Number(summary?.total),
    });
    const errors = errorsByStage(result.diagnosis);
    const ctl = $('controller');
    renderVerdict(document, {
      total,
      errors,
      summary,
      calibration: result.calibration ?? '',
      fileName: state.fileName,
      machineLabel: state.ranLabel,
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
    note.textContent = isMulti ? multiNote(Array.isArray(result.rows) ? result.rows.length : state.files.length) : '';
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
      area.setState(none, true);
      status = `${none} ${status}`;
    }
    $('runstatus').textContent = status;
  }

  // The text of the engine's finding that no time of the run is an estimate.
  function outOfRange(result) {
    const found = (result.diagnosticLines ?? []).find((d) => d.code === 'interp.time-out-of-range');
    if (!found) return null;
    return found.line > 0 ? t('第 {n} 行：{msg}', { n: found.line, msg: found.message }) : found.message;
  }

  // A machine, class or controller change while the newest run's view is
  // still being built drops that run at once, as a change during the run
  // does: its view stops, its answer goes, the dropped-run line stays.
  function settingsChanged() {
    const run = state.viewRun;
    if (run === null || run !== state.lastRun) return;
    forgetResult();
    noteDropped();
    parts.result.syncStatusBar();
  }

  // No result on screen: the work area hidden, the verdict with no number,
  // nothing to export.
  function forgetResult() {
    const area = parts.result;
    state.viewRun = null;
    state.lastRun = null;
    state.ranLabel = null;
    state.ranController = null;
    area.clearRunView();
    area.printReport(null);
    area.showWorkspace(false);
    $('savehtml').disabled = true;
    $('savexlsx').disabled = true;
    area.showEmptyVerdict();
  }

  function failRun(e) {
    parts.result.clearRunView();
    for (const id of ['v-breakdown', 'v-factbox', 'v-fit', 'v-errors']) show($(id), false);
    show($('verdict'), true);
    const text = t('計算失敗：') + messageOf(e);
    parts.result.setState(text, true);
    $('runstatus').textContent = text;
  }

  // After a shown run of a batch: the files the toolpath never reached.
  function unreachedFiles(result, isMulti) {
    const { fileMap } = state;
    if (!fileMap || fileMap.length < 2) return;
    const note = $('filesnote');
    note.textContent = state.filesNote;
    const missing = filesMissingFromTrajectory(result.traj, result.stride, fileMap);
    if (missing.length === 0) return;
    const names = missing.map((i) => fileMap[i].name);
    const which = names.length > 3
      ? t('{names} 等 {n} 支', { names: names.slice(0, 3).join(t('、')), n: names.length })
      : names.join(t('、'));
    let text = ' ' + t('路徑裡沒有 {which} 的任何一行 —— 這次的工時與 3D 都不含它們。', { which });
    if (!isMulti) text += ' ' + t('串接執行會停在第一個程式結束（M30／M02），後面沒有被 M98 呼叫到的檔案不會被走到。');
    note.append(errorSpan(document, text));
  }

  async function rerunWith(key) {
    $('controller').value = key;
    await parts.machine.changeController();
    if (!state.activeSample && !$('run').disabled) $('run').click();
  }

  // The run in flight is retired at the click: its rejection finds a newer
  // number and draws nothing, and its end leaves the buttons alone. The page
  // is as before a first run, with "—" and the cancel note; Run comes back
  // once the engine has restarted, and takes the focus.
  async function cancel() {
    const area = parts.result;
    const button = $('cancel');
    if (button.disabled || button.hidden) return;
    ++state.runSeq;
    state.newestRun = 0;
    state.running = false;
    button.disabled = true;
    $('run').disabled = true;
    forgetResult();
    area.setState(t('已取消。'));
    $('runstatus').textContent = t('已取消。');
    parts.intake.restoreHint();
    area.syncStatusBar();
    try {
      await state.engine.cancel();
    } catch (e) {
      area.reportEngineError(e);
    }
    button.disabled = false;
    show(button, false);
    if (state.running) return;
    $('run').disabled = !hasInput(state);
    if (!$('run').disabled) $('run').focus();
    area.syncStatusBar();
    if (state.sampleAfterRun) {
      state.sampleAfterRun = false;
      if (state.activeSample) parts.samples.loadSample(state.activeSample.sample, state.activeSample.card);
    }
  }

  // The run and cancel buttons.
  function wire() {
    $('run').addEventListener('click', () => { run(); });
    $('cancel').addEventListener('click', () => cancel());
  }

  return { run, drawResult, failRun, cancel, rerunWith, settingsChanged, wire };
}
