// Program intake of the estimate page: browser files and samples read into
// the page, desktop files read by the back end through their paths, the batch
// ordered and numbered by the engine, the file-mode box, and the scan of the
// words a batch holds. A batch replaces the input, so each one advances the
// run number; a newer batch wins over one still being read or described.

import { t } from '../lib/i18n.js';
import { messageOf } from '../lib/format.js';
import { errorSpan } from '../lib/rich.js';
import { hasInput } from './page-state.js';
import { inspect, isDesktop, listenDragDrop, pickFiles } from '../engine/desktop.js';
import { fileChoice } from './program-end.js';

// The browser road's limit on the summed size of a batch, checked before
// anything is decoded.
export const MAX_BYTES = 5120000;

const $ = (id) => document.getElementById(id);
const show = (el, on) => { if (el) el.hidden = !on; };

// Whole KiB below 1 MiB; a file with any bytes in it is never shown as 0 KB.
export function sizeText(n) {
  if (n < 1048576) return `${n > 0 && n < 1024 ? 1 : Math.round(n / 1024)} KB`;
  return `${(n / 1048576).toFixed(1)} MB`;
}

// `parts` are the page's other parts, read when called: `result` (the result
// area), `samples`, `host` (the toolpath host), `source` (the source panel),
// `setup` (the pre-setup panel) and `run`.
export function createIntake(state, parts) {
  const ms = state.machineState;
  const decoder = new TextDecoder('utf-8', { fatal: false, ignoreBOM: false });
  const strict = new TextDecoder('utf-8', { fatal: true, ignoreBOM: false });

  // A new batch is refused while a run is in flight; the hint says so until
  // the run ends. An engine that cannot stop a run (the desktop's) offers no
  // cancel button, so the hint does not point to one.
  const busyText = () => (state.engine && !state.engine.canCancel
    ? t('計算中，算完才能換檔案。') : t('計算中，請先按取消。'));

  function refuseBusy() {
    $('hint').textContent = busyText();
  }

  function restoreHint() {
    if (hasInput(state) && $('hint').textContent === busyText()) $('hint').textContent = state.batchHint;
  }

  // Browser road: file objects read into the page.
  async function take(list) {
    const chosen = [...(list ?? [])];
    if (chosen.length === 0) return false;
    if (state.running) {
      refuseBusy();
      return false;
    }
    ++state.runSeq;
    // A newer batch wins; a machine change while the files are read (the
    // engine's start applies the template) must not lose them.
    const my = ++state.takeSeq;
    ms.autoShape = null;
    state.fileMode = null;
    state.mainFile = null;
    const total = chosen.reduce((s, f) => s + (f.size ?? 0), 0);
    if (total > MAX_BYTES) {
      rejectInput();
      const mb = (total / 1024 / 1024).toFixed(1);
      const link = document.createElement('a');
      link.href = './contact.html';
      link.textContent = t('聯絡我們');
      $('hint').replaceChildren(errorSpan(document, t('檔案合計 {mb} MB —— 超出瀏覽器版可處理的範圍。', { mb })),
        document.createElement('br'), t('桌面版不限程式大小（支援 GB 級大檔）。'), ' ', link);
      parts.result.syncStatusBar();
      return false;
    }
    const decoded = [];
    for (const f of chosen) decoded.push(readFile(f.name, await f.arrayBuffer()));
    if (my !== state.takeSeq || state.running) return false;
    return accept(decoded, total, () => my === state.takeSeq);
  }

  // A file's text, and, when the file is clean UTF-8, its bytes without a
  // leading byte-order mark (`utf8`): the UTF-8 of that text, kept so that it
  // reaches the engine without being encoded again. Invalid sequences become
  // U+FFFD in the text, and the engine then gets the text's UTF-8.
  function readFile(name, buf) {
    try {
      const text = strict.decode(buf);
      const all = new Uint8Array(buf);
      const bom = all.length >= 3 && all[0] === 0xEF && all[1] === 0xBB && all[2] === 0xBF;
      return { name, text, utf8: bom ? all.subarray(3) : all };
    } catch {
      return { name, text: decoder.decode(buf) };
    }
  }

  // Desktop road: paths, read by the back end; `choice` is the way they run
  // ({ mode, main }) when it was made before (a page shown again).
  async function takePaths(list, choice = null) {
    const chosen = [...(list ?? [])];
    if (chosen.length === 0) return;
    if (state.running) {
      refuseBusy();
      return;
    }
    const my = ++state.runSeq;
    ms.autoShape = null;
    state.fileMode = choice?.mode ?? null;
    state.mainFile = choice?.main ?? null;
    // Reading large files takes seconds: the page says so meanwhile.
    const shownHint = [...$('hint').childNodes];
    state.loadingSeq = my;
    $('hint').textContent = t('載入中…');
    $('drop').setAttribute('aria-busy', 'true');
    parts.result.syncStatusBar();
    // Loading lasts until the batch is shown (read and described), or until
    // a later batch has taken its place.
    const doneLoading = () => {
      if (state.loadingSeq !== my) return;
      state.loadingSeq = 0;
      if (my !== state.runSeq) $('hint').replaceChildren(...shownHint);
      // Busy stays while the engine is still starting.
      if (state.engine || !$('engineerror').hidden) $('drop').removeAttribute('aria-busy');
      parts.result.syncStatusBar();
    };
    let records;
    try {
      records = await inspect(chosen);
    } catch (e) {
      doneLoading();
      if (my !== state.runSeq) return;
      rejectInput();
      $('hint').replaceChildren(errorSpan(document, t('讀不到檔案：') + messageOf(e)));
      return;
    }
    if (my !== state.runSeq) {
      doneLoading();
      return;
    }
    try {
      await accept(records, records.reduce((s, r) => s + (Number(r.bytes) || 0), 0));
    } finally {
      doneLoading();
    }
  }

  // A file as the engine describes it: with the bytes it was read as when
  // they are clean UTF-8 (its text's UTF-8), which the engine reads in place
  // of the text, so that the text is not encoded again.
  function describable(f) {
    return f.utf8 instanceof Uint8Array ? { name: f.name, text: f.text, bytes: f.utf8 } : f;
  }

  // A batch taken before the engine has started: named in the hint, not yet
  // runnable, its lines shown once the engine has numbered them.
  function showWaiting(list, total) {
    rejectInput();
    state.hintSize = sizeText(total);
    const name = list.length === 1 ? list[0].name : t('{first} 等 {n} 個檔案', { first: list[0].name, n: list.length });
    state.batchHint = `${name} · ${state.hintSize}`;
    $('hint').textContent = state.batchHint;
  }

  // The files of a batch as the engine orders and numbers them for a run with
  // the user's choice: their mode, which file runs first, where each lies in
  // the line space and which end the program. Files taken before the engine
  // has started wait for it, then run. `current` says whether the batch is
  // still the newest once the engine has answered.
  async function accept(list, total, current = () => true) {
    const { host, source } = parts;
    const my = ++state.acceptSeq;
    const early = !state.engine;
    if (early) {
      showWaiting(list, total);
      await state.booting;
      if (my !== state.acceptSeq || !current()) return false;
      if (!state.engine) return true;
    }
    // No run of the batch shown so far while the new one is being described.
    $('run').disabled = true;
    let described;
    try {
      described = await state.engine.describeSet(list.map(describable), fileChoice(state.fileMode, state.mainFile));
    } catch (e) {
      if (my !== state.acceptSeq || !current()) return false;
      rejectInput();
      $('hint').replaceChildren(errorSpan(document, messageOf(e)));
      return false;
    }
    if (my !== state.acceptSeq || !current()) return false;
    host.closeViewer();
    host.hiddenFiles.clear();
    parts.result.showResult(false);
    state.lastRun = null;
    state.ranLabel = null;
    state.ranController = null;
    ms.scanned = null;
    $('cols').classList.remove('empty');
    state.loadedOriginal = [...list];
    state.loadedBytes = total;
    const files = described.files.map((f) => ({ ...list[f.given], hasProgramEnd: f.hasProgramEnd }));
    state.files = files;
    const map = described.files.map((f, i) => ({ name: files[i].name, startLine: f.startLine, lines: f.lines }));
    state.mainGiven = described.main;
    const allPaths = files.every((f) => typeof f.path === 'string');
    const paths = allPaths ? files.map((f) => f.path) : null;
    const multiOp = described.mode === 'ops' && files.length > 1;
    state.multiOp = multiOp;
    const moved = !multiOp && files.length > 1 && described.main !== 0 && files[0].hasProgramEnd ? files[0] : null;
    // One file runs from its text with a final line feed (the line count is
    // the same with or without it); several run as a set read from `files`,
    // and their joined text only serves the scan of which words they hold.
    const bytes = paths ? null : inputBytes(files);
    state.input = { bytes, paths };
    if (!multiOp) {
      state.fileName = files.length === 1 ? files[0].name : t('{first} 等 {n} 個檔案', { first: files[0].name, n: files.length });
      state.fileMap = files.length > 1 ? map : null;
    } else {
      state.fileName = t('{n} 道工序', { n: files.length });
      state.fileMap = map;
    }
    if (state.engine) state.engine.setFileMap(map).catch(parts.result.reportEngineError);
    source.setSource(files, map);
    state.srcLines = source.lines();
    state.hintSize = sizeText(total);
    state.batchHint = `${state.fileName} · ${state.hintSize}`;
    $('hint').textContent = state.batchHint;
    if (files.length > 1) {
      show($('filesrow'), true);
      const ends = files.filter((f) => f.hasProgramEnd).length;
      let note = t('{n} 個檔案，其中 {ends} 支含程式結束（M02／M30）。', { n: files.length, ends });
      if (moved) note += ' ' + t('{name} 含程式結束，已當成主程式排到最前面。', { name: moved.name });
      state.filesNote = note;
      $('filesnote').textContent = note;
      renderFileMode(multiOp ? 'ops' : 'main');
    } else {
      state.filesNote = '';
      $('filesnote').textContent = '';
      show($('filesrow'), false);
    }
    $('run').disabled = !state.engine;
    parts.result.syncStatusBar();
    scan();
    host.prefetch();
    if (early) $('run').click();
    return true;
  }

  // The UTF-8 of one file's text with a final line feed, or of the texts of
  // several joined by line feeds; from the files' own bytes when all are clean.
  function inputBytes(files) {
    if (files.every((f) => f.utf8 instanceof Uint8Array)) {
      const parts = files.map((f) => f.utf8);
      const single = parts.length === 1;
      const last = parts[0];
      if (single && last.length > 0 && last[last.length - 1] === 0x0A) return last;
      const size = single ? last.length + 1 : parts.reduce((n, b) => n + b.length, parts.length - 1);
      const out = new Uint8Array(size);
      let at = 0;
      parts.forEach((b, i) => {
        if (i > 0) out[at++] = 0x0A;
        out.set(b, at);
        at += b.length;
      });
      if (single) out[at] = 0x0A;
      return out;
    }
    const enc = new TextEncoder();
    if (files.length === 1) {
      const text = files[0].text;
      return enc.encode(text.endsWith('\n') ? text : `${text}\n`);
    }
    return enc.encode(files.map((f) => f.text).join('\n'));
  }

  async function scan() {
    const { engine, input } = state;
    if (!engine || !hasInput(state)) return;
    const my = ++state.scanSeq;
    parts.setup.scanningSetup();
    try {
      const req = await engine.scan(input.paths ? { paths: input.paths } : input.bytes);
      if (my !== state.scanSeq) return;
      ms.scanned = req ?? null;
      if (!req) parts.setup.clearSetup();
      else parts.machine.setupPanel();
    } catch {
      if (my === state.scanSeq) parts.setup.clearSetup();
    }
  }

  function rejectInput() {
    const { host } = parts;
    host.closeViewer();
    host.hiddenFiles.clear();
    parts.result.showResult(false);
    parts.samples.clearActiveSample();
    $('viewhint').textContent = '';
    state.files = [];
    state.input = { bytes: null, paths: null };
    ms.scanned = null;
    state.fileName = '';
    state.multiOp = false;
    state.fileMap = null;
    state.filesNote = '';
    state.fileMode = null;
    state.mainFile = null;
    state.mainGiven = null;
    state.srcLines = [];
    state.lastRun = null;
    state.ranLabel = null;
    state.ranController = null;
    state.batchHint = '';
    state.loadedOriginal = [];
    parts.source.clearSource();
    show($('filesrow'), false);
    parts.result.setState('');
    parts.result.redrawFacts();
    $('run').disabled = true;
    parts.result.syncStatusBar();
  }

  function renderFileMode(mode) {
    $('mode-ops').checked = mode === 'ops';
    $('mode-main').checked = mode === 'main';
    show($('mainpickrow'), mode === 'main');
    const pick = $('mainpick');
    pick.replaceChildren(...state.loadedOriginal.map((f, i) => new Option(f.name, String(i))));
    pick.value = String(state.mainFile ?? state.mainGiven ?? 0);
  }

  function rebuild() {
    if (state.running) return;
    ++state.runSeq;
    accept(state.loadedOriginal, state.loadedBytes);
  }

  // The file-mode box, then the shell's file intake: the native dialog and
  // dropped paths on the desktop, the file input and dropped files in a browser.
  function wire() {
    $('mode-ops').addEventListener('change', () => { state.fileMode = 'ops'; rebuild(); });
    $('mode-main').addEventListener('change', () => { state.fileMode = 'main'; rebuild(); });
    $('mainpick').addEventListener('change', () => { state.mainFile = Number($('mainpick').value); rebuild(); });

    const drop = $('drop');
    const clearActiveSample = () => parts.samples.clearActiveSample();
    if (isDesktop) {
      drop.addEventListener('click', async () => {
        try {
          await takePaths(await pickFiles());
        } catch (e) {
          $('hint').replaceChildren(errorSpan(document, t('讀不到檔案：') + messageOf(e)));
        }
      });
      listenDragDrop({
        enter: () => drop.classList.add('over'),
        leave: () => drop.classList.remove('over'),
        drop: (list) => { clearActiveSample(); takePaths(list); },
      }).catch(parts.result.reportEngineError);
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
  }

  return { take, takePaths, accept, rejectInput, scan, refuseBusy, restoreHint, wire };
}
