// The estimate page's host of the 3-D toolpath view: loads the view's module
// (fetched ahead when a batch arrives), opens a view after every successful
// run, hands it breakpoints, the tool diameter and the per-file visibility,
// turns picks and playback into the segment panel and source highlights, and
// runs the scene bar (tool diameter, STL workpiece and its offsets).
//
// The page supplies what belongs to the other panels through `deps`:
//   run()            the result on screen (or null)
//   fileMap()        the batch's file map (or null)
//   srcLines()       the batch's lines (an array or a LineText)
//   breakLines()     the breakpoint line numbers
//   markSource(lines, scroll)   highlight lines in the source panel
//   refind()         run the search again without scrolling
//   segmentPicked(seg)          the panel's segment changed (jump button)
//   fillBrkHint()    write the breakpoint hint into a fresh `brkhint`
//   redrawFacts()    redraw the program facts and detail

import { t } from '../lib/i18n.js';
import { asSentence, sentenceGap } from '../lib/format.js';
import { whenIdle, whileShown } from '../lib/ahead.js';
import { parseStl } from './stl.js';
import { renderSegment, segmentLines } from './segment-panel.js';
import { loseContext, turnOnLibraryExtensions, usableSurface, viewSurface } from './gl-context.js';
import { drawLetters } from './triad-letters.js';

export const TOOL_KEY = 'tarn.view3d_tool';

// A positive decimal text, or null.
export function toolDiameter(text) {
  if (typeof text !== 'string' || !/^\s*(\d+\.?\d*|\.\d+)\s*$/.test(text)) return null;
  const v = Number(text);
  return Number.isFinite(v) && v > 0 ? v : null;
}

// The line ranges [first, last] of the files not in `hidden`, or null for
// everything (no map, or nothing hidden).
export function visibleRanges(fileMap, hidden) {
  if (!Array.isArray(fileMap) || fileMap.length === 0 || !hidden || hidden.size === 0) return null;
  const out = [];
  fileMap.forEach((f, i) => {
    if (!hidden.has(i)) out.push([f.startLine, f.startLine + f.lines - 1]);
  });
  return out;
}

// Built on first use: building a number format costs tens of milliseconds.
let groupedFormat = null;
const grouped = () => (groupedFormat ??= new Intl.NumberFormat('en-US'));

const show = (el, on) => { if (el) el.hidden = !on; };
const loadView = () => import('./view3d.js');

// The graphics warmed once per page by a throwaway context in a worker
// (gl-warm.js), which ends with its one message: whether it made one.
// Without workers, or without WebGL in them, nothing is warmed.
let warmth = null;
function warmGraphics() {
  warmth ??= new Promise((resolve) => {
    try {
      const worker = new Worker(new URL('./gl-warm.js', import.meta.url), { type: 'module' });
      const end = (made) => {
        worker.terminate();
        resolve(made);
      };
      worker.addEventListener('message', (e) => end(e.data === true));
      worker.addEventListener('error', () => end(false));
    } catch {
      resolve(false);
    }
  });
  return warmth;
}

// Once the graphics are warm, a context is made ahead for the next view
// while the page is idle, a short while after the last view was opened: a
// context made during a run waits for the browser's graphics process, busy
// drawing the page then, and holds the page for that long.
const SPARE_DELAY_MS = 500;

// Why a run drew no path, when it is not that the program has no moves: it
// stopped before its first move, or its machining lies in what the total
// leaves out (calls, cycles). `leftOut` is the run summary's; null when the
// program simply has no moves.
export function noPathText(leftOut) {
  if (!leftOut) return null;
  return leftOut.stopped
    ? t('這次執行在第一個運動之前就停下了，沒有路徑可畫')
    : t('這支程式的加工都在沒有計入的部分（見工時旁的說明），沒有路徑可畫');
}

export class ViewerHost {
  constructor(doc, deps) {
    this.doc = doc;
    this.deps = deps;
    this.viewer = null;
    this.lastSeg = null;
    this.extents = null;
    this.factViewer = [];
    this.requested = false;
    this.opening = 0; // advanced by every open and close; an older open gives up
    this.hiddenFiles = new Set();
    this.spare = null; // a context made ahead for the next view
    this.connected = false;
    this.spareWanted = false; // connected, and the graphics warmed
    this.spareTimer = 0;
    this.viewModule = null; // the view's module, once loaded

    // The scene note as the page wrote it, shown again once no workpiece is loaded.
    const note = this.$('scenenote');
    this.noteAtStart = { className: note.className, nodes: [...note.childNodes].map((n) => n.cloneNode(true)) };
    const dia = this.$('tooldia');
    try {
      const stored = this.storage()?.getItem(TOOL_KEY);
      if (toolDiameter(stored) !== null) dia.value = stored.trim();
    } catch { /* storage blocked: keep the field's text */ }

    const offset = () => this.viewer?.setWorkpieceOffset(this.$('wpx').value, this.$('wpy').value, this.$('wpz').value);
    // The scene bar's handlers: [element id, event, handler].
    this.handlers = [
      ['tooldia', 'input', () => {
        this.viewer?.setToolDiameter(dia.value);
        if (toolDiameter(dia.value) === null) return;
        try {
          this.storage()?.setItem(TOOL_KEY, dia.value.trim());
        } catch { /* not stored; the field still applies */ }
      }],
      ['wpload', 'click', () => this.$('wpfile').click()],
      ['wpfile', 'change', () => this.loadWorkpiece()],
      ['wpx', 'input', offset],
      ['wpy', 'input', offset],
      ['wpz', 'input', offset],
      ['wpclear', 'click', () => {
        this.viewer?.clearWorkpiece();
        this.clearWorkpieceRow();
      }],
    ];
  }

  // Wired with the page: the graphics are warmed from the start (a cold
  // browser takes longer to make its first context than the engine takes
  // over a program), then the triad's letters are drawn in an idle moment
  // and, where the warming made a context, the first view's is made ahead.
  connect() {
    for (const [id, type, fn] of this.handlers) this.$(id).addEventListener(type, fn);
    this.connected = true;
    warmGraphics().then((warm) => {
      if (!this.connected) return;
      whenIdle(drawLetters);
      if (!warm) return;
      this.spareWanted = true;
      this.refillSpare(0);
    });
  }

  disconnect() {
    for (const [id, type, fn] of this.handlers) this.$(id).removeEventListener(type, fn);
    this.connected = false;
    this.spareWanted = false;
    clearTimeout(this.spareTimer);
    loseContext(this.spare?.context);
    this.spare = null;
  }

  // A context for the next view, made `delay` ms from now once the page is
  // idle, unless one is ready or the graphics were not warmed.
  refillSpare(delay = SPARE_DELAY_MS) {
    clearTimeout(this.spareTimer);
    this.spareTimer = setTimeout(() => whenIdle(() => {
      if (!this.spareWanted || usableSurface(this.spare)) return;
      try {
        const made = viewSurface(this.doc);
        this.spare = usableSurface(made) ? made : null;
      } catch {
        this.spare = null;
      }
      // Its extensions turned on in a later idle moment, not while the view
      // is set up, and its renderer made in another once the view's module
      // is here.
      const made = this.spare;
      if (made) whenIdle(() => { if (usableSurface(made)) turnOnLibraryExtensions(made.context); this.readySpare(); });
    }), delay);
  }

  // The renderer of the context made ahead, made in an idle moment once the
  // view's module is loaded (during a run the page waits for the engine),
  // then its drawing buffer at the size the view will have, and then the
  // view's shader programs, in later ones.
  readySpare() {
    const made = this.spare;
    const mod = this.viewModule;
    if (!made || !mod || made.readying) return;
    made.readying = true;
    const stale = () => this.spare !== made;
    whenIdle(() => {
      if (stale()) return;
      mod.readySurface(made);
      whenIdle(() => {
        if (stale()) return;
        const { width, height } = this.viewSize();
        mod.sizeSurface(made, width, height, stale).then(() => whenIdle(() => {
          if (!stale()) mod.rehearseSurface(made);
        }));
      });
    });
  }

  // The size of the work area's view, also before it is first shown: then
  // the work area is laid out for a moment and hidden again in the same
  // task, before the page is next drawn.
  viewSize() {
    const port = this.$('viewport');
    return whileShown([this.$('workspace'), port], () => ({ width: port.clientWidth, height: port.clientHeight }));
  }

  // The context made ahead, when it is still good; the next is made later.
  takeSpare() {
    const s = this.spare;
    this.spare = null;
    return usableSurface(s) ? s : undefined;
  }

  dispose() {
    this.disconnect();
    this.closeViewer();
  }

  $(id) {
    return this.doc.getElementById(id);
  }

  storage() {
    try {
      return this.doc.defaultView.localStorage;
    } catch {
      return null;
    }
  }

  errorSpan(text) {
    const s = this.doc.createElement('span');
    s.className = 'err';
    s.textContent = text;
    return s;
  }

  // When the first batch arrives: fetch the module without waiting and start
  // its decode worker; a failure is reported by the real load, and the next
  // batch asks again.
  prefetch() {
    if (this.requested) return;
    this.requested = true;
    loadView().then((mod) => {
      mod.bootDecoder();
      this.viewModule = mod;
      this.readySpare();
    }, () => { this.requested = false; });
  }

  toolNames() {
    return this.deps.run()?.requirements?.toolNames ?? [];
  }

  showSegment(seg, live = false) {
    const { deps } = this;
    this.lastSeg = seg ?? null;
    deps.segmentPicked(this.lastSeg);
    const panel = this.$('segpanel');
    renderSegment(panel, this.lastSeg, {
      toolNames: this.toolNames(), feedFactor: deps.run()?.requirements?.feedFactor ?? 1, srcLines: deps.srcLines(),
    });
    if (!this.lastSeg) {
      deps.fillBrkHint();
      deps.markSource([], 'none');
      this.viewer?.clearHighlight?.();
      return;
    }
    deps.markSource(segmentLines(this.lastSeg), live ? 'gentle' : 'none');
  }

  applyFileVisibility() {
    const { viewer } = this;
    if (!viewer) return;
    viewer.setVisibleLineRanges(visibleRanges(this.deps.fileMap(), this.hiddenFiles));
    // Before the search runs again: clearing the panel clears the highlights.
    if (this.lastSeg && !viewer.isSegmentVisible(this.lastSeg.segment)) this.showSegment(null);
    this.deps.refind();
  }

  closeViewer() {
    ++this.opening;
    this.loadingNote(false);
    this.$('viewport').style.visibility = '';
    show(this.$('scenebar'), false);
    // The workpiece belongs to the view it was loaded into.
    this.clearWorkpieceRow();
    const hint = this.$('findhint');
    if (hint) hint.textContent = '';
    this.factViewer = [];
    this.extents = null;
    this.deps.redrawFacts();
    if (this.viewer) {
      const v = this.viewer;
      this.viewer = null;
      v.dispose();
      this.showSegment(null);
    }
  }

  // The work area says the view is on its way until it is drawn; the box
  // itself stays hidden meanwhile (see below), its note does not. `running`:
  // the note says the engine is still at work, before there is anything to
  // draw.
  loadingNote(on, running = false) {
    const port = this.$('viewport');
    port.querySelector(':scope > .view-loading')?.remove();
    port.querySelector(':scope > .view-failed')?.remove();
    if (!on) return;
    const note = this.doc.createElement('p');
    note.className = 'view-loading';
    note.setAttribute('role', 'status');
    if (running) note.dataset.running = '';
    note.textContent = running ? t('計算中…') : t('載入檢視器…');
    note.style.visibility = 'visible';
    port.style.visibility = 'hidden';
    port.prepend(note);
    show(port, true);
  }

  // No view could be drawn: the pane says why where the view would be,
  // instead of standing empty beside the source column.
  failedNote(text) {
    const port = this.$('viewport');
    const note = this.doc.createElement('p');
    note.className = 'view-failed';
    note.textContent = text;
    port.prepend(note);
    show(port, true);
  }

  // While a run is in flight and no view is drawn, the work area says the
  // engine is at work instead of standing empty; off, that note goes (the
  // note of a view on its way stays).
  runningNote(on) {
    const port = this.$('viewport');
    const note = port.querySelector(':scope > .view-loading');
    if (on) {
      if (!this.viewer && !note) this.loadingNote(true, true);
      return;
    }
    if (note?.dataset.running === undefined) return;
    this.loadingNote(false);
    port.style.visibility = '';
    if (!this.viewer) show(port, false);
  }

  // Resolves once the view is drawn, or given up.
  async openViewer(result) {
    this.closeViewer();
    if (!result) return;
    const { deps } = this;
    const my = this.opening;
    const stale = () => my !== this.opening;
    const hint = this.$('viewhint');
    hint.className = 'small muted';
    hint.textContent = t('載入檢視器…');
    this.loadingNote(true);
    try {
      // The module fetched ahead is taken at once: the toolpath's decode then
      // starts right after this task, not once the page has drawn the answer.
      const mod = this.viewModule ?? await loadView();
      if (stale()) return;
      const traj = result.traj ?? new Uint8Array(0);
      const bytes = new Uint8Array(traj.buffer ?? traj, traj.byteOffset ?? 0, traj.byteLength);
      // The toolpath is decoded while the view makes its context and
      // drawing buffer: a long one by a worker, the page staying responsive,
      // handed the copy the engine's worker made (once: it moves).
      const copy = result.trajAside ?? null;
      result.trajAside = null;
      const geometry = mod.prepareGeometry(bytes, result.stride, stale, copy);
      // The view is built in steps as well; it draws once its programs are
      // ready. Meanwhile its box is laid out (the view takes its size) but
      // not shown, nor offered to assistive technology half built.
      const port = this.$('viewport');
      port.style.visibility = 'hidden';
      show(port, true);
      show(this.$('scenebar'), true);
      const spans = (result.travel ?? []).map((a) => a.span);
      let opened;
      try {
        opened = await mod.openViewer(port, bytes, result.stride, { travelSpans: spans, geometry, surface: this.takeSpare() }, stale);
      } finally {
        if (this.spareWanted) this.refillSpare();
      }
      if (stale() || !opened) {
        opened?.dispose();
        return;
      }
      this.loadingNote(false);
      port.style.visibility = '';
      const viewer = opened;
      this.viewer = viewer;
      viewer.onPick = (seg) => {
        this.showSegment(seg, false);
        if (seg) this.viewer?.seekToSegment(seg.segment);
      };
      viewer.onPlay = (seg) => this.showSegment(seg, true);
      viewer.setBreakLines(deps.breakLines());
      viewer.setToolDiameter(this.$('tooldia').value);
      this.applyFileVisibility();
      const e = viewer.extents;
      this.extents = Array.isArray(e) ? { dx: e[0], dy: e[1], dz: e[2] } : null;
      this.factViewer = [];
      deps.redrawFacts();
      hint.textContent = '';
    } catch (err) {
      if (stale()) return;
      if (this.viewer) {
        try { this.viewer.dispose(); } catch { /* already broken */ }
        this.viewer = null;
      }
      this.loadingNote(false);
      this.$('viewport').style.visibility = '';
      show(this.$('scenebar'), false);
      const message = typeof err?.message === 'string' ? err.message : String(err);
      if (err?.code === 'no-path') {
        const why = noPathText(result?.summary?.leftOut) ?? message;
        hint.className = 'small muted';
        hint.textContent = why;
        this.factViewer = [t('這支程式沒有路徑')];
        this.failedNote(asSentence(why));
      } else {
        hint.replaceChildren(this.errorSpan(t('檢視器載入失敗：') + message), this.doc.createElement('br'), t('NC 原文與查詢仍然可用。'));
        this.factViewer = [t('3D 開不起來')];
        this.failedNote(asSentence(t('3D 開不起來')) + sentenceGap() + t('NC 原文與查詢仍然可用。'));
      }
      deps.redrawFacts();
      const facts = this.$('v-factbox');
      if (facts) facts.open = true;
    }
  }

  // --- scene bar ---------------------------------------------------------------

  clearWorkpieceRow() {
    show(this.$('wpmove'), false);
    const note = this.$('scenenote');
    note.className = this.noteAtStart.className;
    note.replaceChildren(...this.noteAtStart.nodes.map((n) => n.cloneNode(true)));
  }

  async loadWorkpiece() {
    const input = this.$('wpfile');
    const file = input.files?.[0];
    input.value = '';
    if (!file || !this.viewer) return;
    const v = this.viewer;
    const note = this.$('scenenote');
    try {
      const positions = parseStl(new Uint8Array(await file.arrayBuffer()));
      if (v !== this.viewer) return;
      const info = v.loadWorkpiece(positions);
      v.setWorkpieceOffset(this.$('wpx').value, this.$('wpy').value, this.$('wpz').value);
      show(this.$('wpmove'), true);
      const [dx, dy, dz] = info.size.map((x) => x.toFixed(1));
      note.className = 'small muted';
      note.textContent = t('{name}：{tri} 個三角形 · 外框 {dx} × {dy} × {dz} mm。', { name: file.name, tri: grouped().format(info.triangles), dx, dy, dz })
        + t('STL 沒有座標系 —— 位置對不上時用上面的平移對齊。這個模型不參與任何計算。');
    } catch (err) {
      note.replaceChildren(this.errorSpan(t('工件載入失敗：') + (typeof err?.message === 'string' ? err.message : String(err))));
    }
  }

  // Per-file snapshots for the report: each file's lines alone, then the
  // user's visible set again, also after a failure.
  snapshotFiles(fileMap) {
    const { viewer } = this;
    if (!viewer || !Array.isArray(fileMap) || fileMap.length < 2) return null;
    const v = viewer;
    try {
      return fileMap.map((f) => {
        try {
          v.setVisibleLineRanges([[f.startLine, f.startLine + f.lines - 1]]);
          return v.snapshot();
        } catch {
          return null;
        }
      });
    } finally {
      v.setVisibleLineRanges(visibleRanges(this.deps.fileMap(), this.hiddenFiles));
    }
  }
}
