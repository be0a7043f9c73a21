// The estimate page's host of the 3-D toolpath view: loads the view's module
// (fetched ahead when a batch arrives), opens a view after every successful
// run, hands it breakpoints, the tool diameter and the per-file visibility,
// turns picks and playback into the segment panel and source highlights, and
// runs the scene bar (tool diameter, STL workpiece and its offsets).
//
// The page supplies what belongs to the other panels through `deps`:
//   run()            the result on screen (or null)
//   fileMap()        the batch's file map (or null)
//   srcLines()       the batch text split into lines
//   breakLines()     the breakpoint line numbers
//   markSource(lines, scroll)   highlight lines in the source panel
//   refind()         run the search again without scrolling
//   segmentPicked(seg)          the panel's segment changed (jump button)
//   fillBrkHint()    write the breakpoint hint into a fresh `brkhint`
//   redrawFacts()    redraw the program facts and detail

import { t } from '../lib/i18n.js';
import { parseStl } from './stl.js';
import { renderSegment, segmentLines } from './segment-panel.js';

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

export function createViewerHost(doc, deps) {
  const $ = (id) => doc.getElementById(id);
  const show = (el, on) => { if (el) el.hidden = !on; };
  const storage = () => {
    try {
      return doc.defaultView.localStorage;
    } catch {
      return null;
    }
  };

  let viewer = null;
  let lastSeg = null;
  let extents = null;
  let factViewer = [];
  let requested = false;
  let opening = 0; // advanced by every open and close; an older open gives up
  const hiddenFiles = new Set();

  const loadView = () => import('./view3d.js');

  function errorSpan(text) {
    const s = doc.createElement('span');
    s.className = 'err';
    s.textContent = text;
    return s;
  }

  // When the first batch arrives: fetch the module without waiting; a failure
  // is reported by the real load, and the next batch asks again.
  function prefetch() {
    if (requested) return;
    requested = true;
    loadView().catch(() => { requested = false; });
  }

  function toolNames() {
    return deps.run()?.requirements?.toolNames ?? [];
  }

  function showSegment(seg, live = false) {
    lastSeg = seg ?? null;
    deps.segmentPicked(lastSeg);
    const panel = $('segpanel');
    renderSegment(panel, lastSeg, {
      toolNames: toolNames(), feedFactor: deps.run()?.requirements?.feedFactor ?? 1, srcLines: deps.srcLines(),
    });
    if (!lastSeg) {
      deps.fillBrkHint();
      deps.markSource([], 'none');
      viewer?.clearHighlight?.();
      return;
    }
    deps.markSource(segmentLines(lastSeg), live ? 'gentle' : 'none');
  }

  function applyFileVisibility() {
    if (!viewer) return;
    viewer.setVisibleLineRanges(visibleRanges(deps.fileMap(), hiddenFiles));
    // Before the search runs again: clearing the panel clears the highlights.
    if (lastSeg && !viewer.isSegmentVisible(lastSeg.segment)) showSegment(null);
    deps.refind();
  }

  function closeViewer() {
    ++opening;
    loadingNote(false);
    $('viewport').style.visibility = '';
    show($('scenebar'), false);
    // The workpiece belongs to the view it was loaded into.
    clearWorkpieceRow();
    const hint = $('findhint');
    if (hint) hint.textContent = '';
    factViewer = [];
    extents = null;
    deps.redrawFacts();
    if (viewer) {
      const v = viewer;
      viewer = null;
      v.dispose();
      showSegment(null);
    }
  }

  // The work area says the view is on its way until it is drawn; the box
  // itself stays hidden meanwhile (see below), its note does not.
  function loadingNote(on) {
    const port = $('viewport');
    port.querySelector(':scope > .view-loading')?.remove();
    if (!on) return;
    const note = doc.createElement('p');
    note.className = 'view-loading';
    note.setAttribute('role', 'status');
    note.textContent = t('載入檢視器…');
    note.style.visibility = 'visible';
    port.style.visibility = 'hidden';
    port.prepend(note);
    show(port, true);
  }

  // Resolves once the view is drawn, or given up.
  async function openViewer(result) {
    closeViewer();
    if (!result) return;
    const my = opening;
    const hint = $('viewhint');
    hint.className = 'small muted';
    hint.textContent = t('載入檢視器…');
    loadingNote(true);
    try {
      const mod = await loadView();
      if (my !== opening) return;
      const traj = result.traj ?? new Uint8Array(0);
      const bytes = new Uint8Array(traj.buffer ?? traj, traj.byteOffset ?? 0, traj.byteLength);
      // A long toolpath is decoded in slices, the page staying responsive.
      const geometry = typeof mod.prepareGeometry === 'function'
        ? await mod.prepareGeometry(bytes, result.stride, () => my !== opening)
        : undefined;
      if (my !== opening) return;
      // The view is built in steps as well; it draws once its programs are
      // ready. Meanwhile its box is laid out (the view takes its size) but
      // not shown, nor offered to assistive technology half built.
      const port = $('viewport');
      port.style.visibility = 'hidden';
      show(port, true);
      show($('scenebar'), true);
      const spans = (result.travel ?? []).map((a) => a.span);
      const opened = await mod.openViewer(port, bytes, result.stride, { travelSpans: spans, geometry }, () => my !== opening);
      if (my !== opening || !opened) {
        opened?.dispose();
        return;
      }
      loadingNote(false);
      port.style.visibility = '';
      viewer = opened;
      viewer.onPick = (seg) => {
        showSegment(seg, false);
        if (seg) viewer?.seekToSegment(seg.segment);
      };
      viewer.onPlay = (seg) => showSegment(seg, true);
      viewer.setBreakLines(deps.breakLines());
      viewer.setToolDiameter($('tooldia').value);
      applyFileVisibility();
      const e = viewer.extents;
      extents = Array.isArray(e) ? { dx: e[0], dy: e[1], dz: e[2] } : null;
      factViewer = [];
      deps.redrawFacts();
      hint.textContent = '';
    } catch (err) {
      if (my !== opening) return;
      if (viewer) {
        try { viewer.dispose(); } catch { /* already broken */ }
        viewer = null;
      }
      loadingNote(false);
      $('viewport').style.visibility = '';
      show($('viewport'), false);
      show($('scenebar'), false);
      const message = typeof err?.message === 'string' ? err.message : String(err);
      if (err?.code === 'no-path') {
        hint.className = 'small muted';
        hint.textContent = message;
        factViewer = [t('這支程式沒有路徑')];
      } else {
        hint.replaceChildren(errorSpan(t('檢視器載入失敗：') + message), doc.createElement('br'), t('NC 原文與查詢仍然可用。'));
        factViewer = [t('3D 開不起來')];
      }
      deps.redrawFacts();
      const facts = $('v-factbox');
      if (facts) facts.open = true;
    }
  }

  // --- scene bar ---------------------------------------------------------------

  const dia = $('tooldia');
  try {
    const stored = storage()?.getItem(TOOL_KEY);
    if (toolDiameter(stored) !== null) dia.value = stored.trim();
  } catch { /* storage blocked: keep the field's text */ }
  dia.addEventListener('input', () => {
    viewer?.setToolDiameter(dia.value);
    if (toolDiameter(dia.value) === null) return;
    try {
      storage()?.setItem(TOOL_KEY, dia.value.trim());
    } catch { /* not stored; the field still applies */ }
  });

  // The scene note as the page wrote it, shown again once no workpiece is loaded.
  const noteAtStart = { className: $('scenenote').className, nodes: [...$('scenenote').childNodes].map((n) => n.cloneNode(true)) };
  function clearWorkpieceRow() {
    show($('wpmove'), false);
    const note = $('scenenote');
    note.className = noteAtStart.className;
    note.replaceChildren(...noteAtStart.nodes.map((n) => n.cloneNode(true)));
  }

  $('wpload').addEventListener('click', () => $('wpfile').click());
  $('wpfile').addEventListener('change', async () => {
    const input = $('wpfile');
    const file = input.files?.[0];
    input.value = '';
    if (!file || !viewer) return;
    const v = viewer;
    const note = $('scenenote');
    try {
      const positions = parseStl(new Uint8Array(await file.arrayBuffer()));
      if (v !== viewer) return;
      const info = v.loadWorkpiece(positions);
      v.setWorkpieceOffset($('wpx').value, $('wpy').value, $('wpz').value);
      show($('wpmove'), true);
      const [dx, dy, dz] = info.size.map((x) => x.toFixed(1));
      note.className = 'small muted';
      note.textContent = t('{name}：{tri} 個三角形 · 外框 {dx} × {dy} × {dz} mm。', { name: file.name, tri: grouped().format(info.triangles), dx, dy, dz })
        + t('STL 沒有座標系 —— 位置對不上時用上面的平移對齊。這個模型不參與任何計算。');
    } catch (err) {
      note.replaceChildren(errorSpan(t('工件載入失敗：') + (typeof err?.message === 'string' ? err.message : String(err))));
    }
  });
  for (const id of ['wpx', 'wpy', 'wpz']) {
    $(id).addEventListener('input', () => viewer?.setWorkpieceOffset($('wpx').value, $('wpy').value, $('wpz').value));
  }
  $('wpclear').addEventListener('click', () => {
    viewer?.clearWorkpiece();
    clearWorkpieceRow();
  });

  return {
    prefetch,
    openViewer,
    closeViewer,
    applyFileVisibility,
    showSegment,
    hiddenFiles,
    get viewer() { return viewer; },
    get lastSeg() { return lastSeg; },
    get extents() { return extents; },
    get factViewer() { return factViewer; },
    // Per-file snapshots for the report: each file's lines alone, then the
    // user's visible set again, also after a failure.
    snapshotFiles(fileMap) {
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
        v.setVisibleLineRanges(visibleRanges(deps.fileMap(), hiddenFiles));
      }
    },
  };
}
