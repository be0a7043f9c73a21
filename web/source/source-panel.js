// The NC source column of the estimate page: file tabs, the find box, the
// virtual list of program lines with its cursor and breakpoints, and the
// highlights shared with the 3-D view. Only the rows near the visible part of
// the list exist in the page; the arithmetic is in src-window and file-pages,
// the search in ncfind.
//
// `createSourcePanel` makes the panel of a document; its state lives in the
// panel, one per page. The toolpath host connects itself with `connectViewer`;
// everything it needs of the panel is a method: markSource, scrollToLine,
// activateLine, runFind, breakpoints, setJumpLine, fillBrkHint, lineText,
// lines. The modules working beside the panel (the diagnostics list) reach the
// page's panel through the functions of the same names exported below.

import { t } from '../lib/i18n.js';
import { fileOfLine, lineLabel, ownLine, pageRange, sourceLines } from './file-pages.js';
import { findLines } from './ncfind.js';
import { rangeHits } from '../lib/sorted.js';
import { rowOf, windowFor } from './src-window.js';

export const OVERSCAN = 40;
export const ROW_HEIGHT = 17.4;
export const PAGE_LINES = 10;
export const FIND_DELAY_MS = 120;
export const SCROLL_MARGIN = 8;

// Every document's panel, so that the page's collaborators find it by document.
const panels = new WeakMap();

export function createSourcePanel(doc = document) {
  const $ = (id) => doc.getElementById(id);
  const show = (el, on) => { if (el) el.hidden = !on; };

  let srcLines = [];
  let fileMap = null;
  let missing = []; // file indexes whose text did not reach the page
  let activeFile = null;
  let onLines = []; // ascending, unique
  let curLine = 0;
  const breakLines = new Set();
  let winLo = -1;
  let winHi = -1;
  let switching = false;
  let jumpLine = 0;
  let brkMode = false;
  let heads = [];

  // What the toolpath host lends the panel: the open view (or null), the lines
  // of the picked segment ([from, to] or null), its set of files hidden in 3-D
  // (indexes into the file map) and the call that applies that set.
  const ownHidden = new Set();
  const host = { viewer: () => null, pickedLines: () => null, hiddenFiles: () => ownHidden, applyFileVisibility: () => {} };
  function connectViewer(hooks) {
    Object.assign(host, hooks ?? {});
  }

  const coarse = typeof matchMedia === 'function' ? matchMedia('(pointer: coarse)') : null;

  // --- the batch --------------------------------------------------------------

  // A new batch (or none): its files in line-space order and the file map that
  // numbers them. Breakpoints and hidden files are forgotten; with two or more
  // files the first file's tab is shown.
  function setSource(files, map) {
    const list = Array.isArray(files) ? files : [];
    fileMap = Array.isArray(map) && map.length > 0 ? map : null;
    const src = sourceLines(list, fileMap);
    srcLines = src.lines;
    missing = src.missing;
    activeFile = fileMap && fileMap.length >= 2 ? 0 : null;
    breakLines.clear();
    jumpLine = 0;
    $('ncjump').disabled = true;
    renderSource();
    renderFileTabs();
  }

  function clearSource() {
    setSource([], null);
  }

  const lines = () => srcLines;
  const fileMapOf = () => fileMap;

  // Whether line n has its text in the panel (a line of a file that came
  // without text, or of no file at all, has none).
  function hasLineText(n) {
    if (!(n >= 1) || n > srcLines.length) return false;
    if (missing.length === 0) return true;
    return !missing.includes(fileOfLine(fileMap, n));
  }

  function lineText(n) {
    return n >= 1 && n <= srcLines.length ? srcLines[n - 1] : '';
  }

  // --- layout -----------------------------------------------------------------

  function rowHeight() {
    const h = parseFloat(getComputedStyle($('ncsrc')).lineHeight);
    return h > 0 ? h : ROW_HEIGHT;
  }

  function range() {
    return pageRange(fileMap, activeFile, srcLines.length);
  }

  function pageHeads(lo, hi) {
    if (activeFile !== null || !fileMap || fileMap.length < 2) return [];
    const out = [];
    for (const f of fileMap) {
      const i = Number(f.startLine) - 1;
      if (i >= lo && i < hi && Number(f.lines) > 0) out.push(i);
    }
    return out;
  }

  const textless = () => srcLines.length === 0 || (activeFile !== null && missing.includes(activeFile));

  function noteText() {
    if (srcLines.length === 0 || missing.length === 0) {
      return t('這份程式太大，原文沒有載進面板 —— 分析與 3D 都照常，少的只有「點行號跳到那一段」。');
    }
    const names = (activeFile !== null ? [activeFile] : missing).map((i) => fileMap?.[i]?.name ?? '').join(t('、'));
    return t('{names} 太大，原文沒有載進面板 —— 分析與 3D 都照常，少的只有「點行號跳到那一段」。', { names });
  }

  function renderSource() {
    const list = $('ncsrc');
    list.replaceChildren();
    curLine = 0;
    list.removeAttribute('aria-activedescendant');
    onLines = [];
    winLo = -1;
    winHi = -1;
    list.scrollTop = 0;
    const hasAny = fileMap !== null || srcLines.length > 0;
    const noteOn = hasAny && (textless() || (activeFile === null && missing.length > 0));
    const note = $('ncsrcnote');
    note.textContent = noteOn ? noteText() : '';
    show(note, noteOn);
    if (!textless()) renderWindow(true);
  }

  function spacer(px) {
    const s = doc.createElement('span');
    s.className = 'ncpad';
    s.setAttribute('role', 'presentation');
    s.style.height = `${px}px`;
    return s;
  }

  function lineRow(n) {
    const row = doc.createElement('span');
    row.className = 'ncline';
    row.id = `ncl${n}`;
    row.setAttribute('role', 'option');
    const num = doc.createElement('i');
    // Each file numbers its own lines, as the reports name them.
    num.textContent = String(ownLine(fileMap, n)).padStart(5, ' ');
    row.append(num, ` ${srcLines[n - 1]}\n`);
    if (isOn(n)) row.classList.add('on');
    if (breakLines.has(n)) markBreak(row, n, true);
    if (n === curLine) {
      row.classList.add('cur');
      row.setAttribute('aria-selected', 'true');
    } else {
      row.setAttribute('aria-selected', 'false');
    }
    return row;
  }

  function renderWindow(force = false) {
    const list = $('ncsrc');
    if (textless()) return;
    const [lo, hi] = range();
    if (hi <= lo) {
      if (force) list.replaceChildren();
      return;
    }
    heads = pageHeads(lo, hi);
    const w = windowFor(list.scrollTop, list.clientHeight, rowHeight(), lo, hi, heads, OVERSCAN);
    if (!force && w.from === winLo && w.to === winHi) return;
    winLo = w.from;
    winHi = w.to;
    const frag = doc.createDocumentFragment();
    frag.append(spacer(w.padTop));
    const starts = new Map(heads.map((i) => [i, fileMap[fileOfLine(fileMap, i + 1)]?.name ?? '']));
    for (let i = w.from; i < w.to; ++i) {
      if (starts.has(i)) {
        const head = doc.createElement('span');
        head.className = 'ncfilehead';
        head.setAttribute('role', 'presentation');
        head.textContent = `─── ${starts.get(i)} ───\n`;
        frag.append(head);
      }
      frag.append(lineRow(i + 1));
    }
    frag.append(spacer(w.padBottom));
    list.replaceChildren(frag);
    if (curLine && $(`ncl${curLine}`)) list.setAttribute('aria-activedescendant', `ncl${curLine}`);
    else list.removeAttribute('aria-activedescendant');
  }

  // Scrolls the list (never the page) so that line n shows: "top" puts it 8 px
  // below the list's top, "gentle" leaves a row already in view alone.
  function scrollToLine(n, align = 'top') {
    const [lo, hi] = range();
    if (!(n >= 1) || n - 1 < lo || n - 1 >= hi || textless()) return;
    const list = $('ncsrc');
    const h = rowHeight();
    const y = rowOf(n - 1, lo, pageHeads(lo, hi)) * h;
    if (align === 'gentle' && y >= list.scrollTop + SCROLL_MARGIN && y + h <= list.scrollTop + list.clientHeight - SCROLL_MARGIN) return;
    list.scrollTop = Math.max(0, y - SCROLL_MARGIN);
    renderWindow();
  }

  // --- highlights -------------------------------------------------------------

  const isOn = (n) => rangeHits(onLines, n, n);

  // Rows are touched by id: the laid-out rows when there are more lines than
  // rows, else the lines themselves, so playback costs the hits, not the
  // program.
  function eachRow(sorted, fn) {
    if (sorted.length > winHi - winLo) {
      for (let n = winLo + 1; n <= winHi; ++n) if (rangeHits(sorted, n, n)) { const r = $(`ncl${n}`); if (r) fn(r); }
    } else {
      for (const n of sorted) { const r = $(`ncl${n}`); if (r) fn(r); }
    }
  }

  function ascendingUnique(list) {
    let sorted = true;
    for (let k = 1; k < list.length && sorted; ++k) sorted = list[k - 1] < list[k];
    if (sorted) return list;
    const out = [...list].sort((x, y) => x - y);
    return out.filter((x, k) => k === 0 || x !== out[k - 1]);
  }

  // Highlights `lines` (search hits or a segment's lines). scroll: "hard" (to
  // the first hit), "gentle" (follow playback without jumping while it shows)
  // or "none".
  function markSource(lineList, scroll = 'none') {
    const list = Array.isArray(lineList) || ArrayBuffer.isView(lineList)
      ? ascendingUnique(Array.from(lineList, Number).filter((n) => Number.isInteger(n))) : [];
    if (activeFile !== null && !switching && list.length > 0) {
      const f = fileOfLine(fileMap, list[0]);
      if (f >= 0 && f !== activeFile) showFile(f);
    }
    eachRow(onLines, (r) => r.classList.remove('on'));
    onLines = [];
    if (list.length === 0) return;
    onLines = list;
    eachRow(onLines, (r) => r.classList.add('on'));
    if (scroll === 'none') renderWindow();
    else scrollToLine(list[0], scroll === 'gentle' ? 'gentle' : 'top');
  }

  // --- search -----------------------------------------------------------------

  function runFind(scroll = 'hard') {
    const query = $('ncfind').value;
    const hits = findLines(srcLines, query, fileMap, activeFile);
    markSource(hits, hits.length ? scroll : 'none');
    const hint = $('findhint');
    const viewer = host.viewer();
    if (!viewer) {
      hint.textContent = query.trim() ? t('原文 {n} 行命中（3D 未開啟）', { n: hits.length }) : '';
      return hits;
    }
    const r = viewer.highlightLines(hits) ?? { shown: 0, total: 0, capped: false };
    if (!query.trim()) hint.textContent = '';
    else if (hits.length === 0) hint.textContent = t('沒有命中');
    else {
      hint.textContent = t('原文 {n} 行 · 路徑 {segs} 段', { n: hits.length, segs: r.total })
        + (r.capped ? t('（只畫了前 {n} 段）', { n: r.shown }) : '');
    }
    return hits;
  }

  // A line chosen in the source or the diagnostics: its number goes into the
  // find box, and the tool and playback move there.
  function activateLine(n) {
    $('ncfind').value = fileMap && fileMap.length > 1 && fileOfLine(fileMap, n) >= 0 ? lineLabel(fileMap, n) : String(n);
    runFind('none');
    const viewer = host.viewer();
    if (!viewer) return;
    const at = viewer.placeToolAtLine(n);
    viewer.seekToLine(n);
    if (at && at.placed && !at.exact) {
      $('findhint').textContent += t('　· L{n} 的位置是估計的（抽樣把 L{a}–L{b} 併成一段）',
        { n: ownLine(fileMap, n), a: ownLine(fileMap, at.from), b: ownLine(fileMap, at.to) });
    }
  }

  // --- cursor and breakpoints -------------------------------------------------

  function setCurLine(n) {
    const old = curLine ? $(`ncl${curLine}`) : null;
    if (old) {
      old.classList.remove('cur');
      old.setAttribute('aria-selected', 'false');
    }
    curLine = n;
    scrollToLine(n, 'gentle');
    const row = $(`ncl${n}`);
    if (row) {
      row.classList.add('cur');
      row.setAttribute('aria-selected', 'true');
      $('ncsrc').setAttribute('aria-activedescendant', row.id);
    }
  }

  function markBreak(row, n, on) {
    row.classList.toggle('brk', on);
    if (on) row.setAttribute('aria-label', t('第 {n} 行（中斷點）：{src}', { n: ownLine(fileMap, n), src: srcLines[n - 1] ?? '' }));
    else row.removeAttribute('aria-label');
  }

  function applyBreakpoints() {
    for (const r of $('ncsrc').querySelectorAll('.ncline.brk')) markBreak(r, Number(r.id.slice(3)), false);
    for (const n of breakLines) {
      const r = $(`ncl${n}`);
      if (r) markBreak(r, n, true);
    }
    host.viewer()?.setBreakLines([...breakLines].sort((a, b) => a - b));
  }

  function toggleBreak(n) {
    if (breakLines.has(n)) breakLines.delete(n);
    else breakLines.add(n);
    applyBreakpoints();
  }

  const breakpoints = () => [...breakLines].sort((a, b) => a - b);

  // --- tabs -------------------------------------------------------------------

  // An eye drawn as lines, crossed out when the path is hidden: no font
  // needs to have the symbol.
  function eyeIcon(open) {
    const NS = 'http://www.w3.org/2000/svg';
    const svg = doc.createElementNS(NS, 'svg');
    svg.setAttribute('viewBox', '0 0 16 16');
    svg.setAttribute('width', '14');
    svg.setAttribute('height', '14');
    svg.setAttribute('focusable', 'false');
    svg.classList.add(open ? 'eye-open' : 'eye-shut');
    const part = (tag, attrs) => {
      const e = doc.createElementNS(NS, tag);
      for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
      svg.append(e);
    };
    part('path', { d: 'M1.5 8C3 5 5.3 3.5 8 3.5S13 5 14.5 8C13 11 10.7 12.5 8 12.5S3 11 1.5 8Z', fill: 'none', stroke: 'currentColor', 'stroke-width': '1.4' });
    part('circle', { cx: '8', cy: '8', r: '2.2', fill: 'currentColor' });
    if (!open) part('line', { x1: '2.5', y1: '13.5', x2: '13.5', y2: '2.5', stroke: 'currentColor', 'stroke-width': '1.6', 'stroke-linecap': 'round' });
    return svg;
  }

  function renderFileTabs() {
    const bar = $('filetabs');
    bar.replaceChildren();
    if (!fileMap || fileMap.length < 2) {
      show(bar, false);
      return;
    }
    const tab = (i, name, title) => {
      const el = doc.createElement('div');
      el.className = 'filetab';
      el.setAttribute('role', 'tab');
      el.dataset.file = String(i);
      const selected = i === (activeFile ?? -1);
      el.setAttribute('aria-selected', String(selected));
      el.tabIndex = selected ? 0 : -1;
      el.title = title;
      const label = doc.createElement('span');
      label.textContent = name;
      el.append(label);
      return el;
    };
    bar.append(tab(-1, t('全部程式'), t('依序顯示全部程式的原文')));
    fileMap.forEach((f, i) => {
      const el = tab(i, f.name, t('只看這一支程式的原文'));
      const visible = !host.hiddenFiles().has(i);
      // The eye is for the pointer; the keyboard has H on the tab, and the
      // tab's description says which way the path is now.
      const eye = doc.createElement('span');
      eye.className = 'fileeye';
      eye.dataset.eye = String(i);
      eye.title = t('在 3D 顯示或隱藏這一檔的路徑');
      eye.setAttribute('aria-hidden', 'true');
      eye.append(eyeIcon(visible));
      el.classList.toggle('off', !visible);
      el.setAttribute('aria-description', visible
        ? t('{name} 的路徑顯示在 3D 裡；按 H 隱藏。', { name: f.name })
        : t('{name} 的路徑在 3D 裡隱藏了；按 H 顯示。', { name: f.name }));
      el.append(eye);
      bar.append(el);
    });
    show(bar, true);
  }

  // Shows file i (null or -1: all programs).
  function showFile(i) {
    const want = i === null || i === -1 ? null : i;
    if (want === activeFile) return;
    activeFile = want;
    renderSource();
    renderFileTabs();
    applyBreakpoints();
    switching = true;
    try {
      if ($('ncfind').value.trim()) runFind('none');
      else {
        const picked = host.pickedLines();
        if (picked) markSource(rangeLines(picked[0], picked[1]), 'none');
      }
    } finally {
      switching = false;
    }
  }

  function toggleFileVisibility(i) {
    const hidden = host.hiddenFiles();
    if (hidden.has(i)) hidden.delete(i);
    else hidden.add(i);
    host.applyFileVisibility();
    renderFileTabs();
  }

  function rangeLines(a, b) {
    const out = [];
    for (let n = a; n <= b; ++n) out.push(n);
    return out;
  }

  // --- the segment panel's part ------------------------------------------------

  // The host enables the jump button while a segment is picked (0: none).
  function setJumpLine(n) {
    jumpLine = n > 0 ? n : 0;
    $('ncjump').disabled = jumpLine === 0;
  }

  function brkHintText() {
    return coarse?.matches
      ? t('按「中斷點」之後點某一行，可以設中斷點 —— 播放走到那裡會停下來。')
      : t('點行號可以設中斷點 —— 播放走到那裡會停下來。鍵盤：↑↓ 選行、Enter 跳過去、B 設中斷點。');
  }

  function fillBrkHint() {
    const el = $('brkhint');
    if (el) el.textContent = brkHintText();
  }

  // --- wiring -------------------------------------------------------------------

  function onListKey(e) {
    if (srcLines.length === 0 || textless() || e.ctrlKey || e.metaKey || e.altKey || e.shiftKey) return;
    const [lo, hi] = range();
    if (hi <= lo) return;
    const first = lo + 1;
    const last = Math.min(hi, srcLines.length);
    const at = curLine >= first && curLine <= last ? curLine : 0;
    const clampLine = (n) => Math.min(last, Math.max(first, n));
    let to = null;
    switch (e.key) {
      case 'ArrowDown': to = at ? clampLine(at + 1) : first; break;
      case 'ArrowUp': to = at ? clampLine(at - 1) : first; break;
      case 'PageDown': to = clampLine((at || first - 1) + PAGE_LINES); break;
      case 'PageUp': to = clampLine((at || first + 1) - PAGE_LINES); break;
      case 'Home': to = first; break;
      case 'End': to = last; break;
      case 'Enter':
      case ' ':
        if (!at) return;
        e.preventDefault();
        activateLine(at);
        return;
      case 'b':
      case 'B':
        if (!at) return;
        e.preventDefault();
        toggleBreak(at);
        return;
      default:
        return;
    }
    e.preventDefault();
    setCurLine(to);
  }

  function onListClick(e) {
    const row = e.target instanceof Element ? e.target.closest('.ncline') : null;
    if (!row) return;
    const n = Number(row.id.slice(3));
    setCurLine(n);
    if (coarse?.matches ? brkMode : e.target.closest('i') !== null) toggleBreak(n);
    else activateLine(n);
  }

  function onTabsClick(e) {
    if (!(e.target instanceof Element)) return;
    const eye = e.target.closest('.fileeye');
    if (eye) {
      e.stopPropagation();
      toggleFileVisibility(Number(eye.dataset.eye));
      return;
    }
    const tab = e.target.closest('.filetab');
    if (tab) showFile(Number(tab.dataset.file));
  }

  function focusSelectedTab() {
    $('filetabs').querySelector('.filetab[aria-selected="true"]')?.focus();
  }

  function onTabsKey(e) {
    const tab = e.target instanceof Element ? e.target.closest('.filetab') : null;
    if (!tab || !fileMap) return;
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      showFile(Number(tab.dataset.file));
      focusSelectedTab();
    } else if ((e.key === 'h' || e.key === 'H') && !e.ctrlKey && !e.metaKey && !e.altKey) {
      // H shows or hides the focused file's path in 3-D; the redrawn tab
      // keeps the focus.
      const i = Number(tab.dataset.file);
      if (!(i >= 0)) return;
      e.preventDefault();
      toggleFileVisibility(i);
      $('filetabs').querySelector(`.filetab[data-file="${i}"]`)?.focus();
    } else if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') {
      e.preventDefault();
      const at = activeFile ?? -1;
      const next = Math.min(fileMap.length - 1, Math.max(-1, at + (e.key === 'ArrowRight' ? 1 : -1)));
      showFile(next);
      focusSelectedTab();
    }
  }

  function syncBrkMode() {
    const on = Boolean(coarse?.matches);
    show($('brkmode'), on);
    if (!on) {
      brkMode = false;
      $('brkmode').setAttribute('aria-pressed', 'false');
    }
    fillBrkHint();
  }

  // Wires the panel's controls once, at start.
  function wireSourcePanel() {
    const list = $('ncsrc');
    list.addEventListener('scroll', () => renderWindow(), { passive: true });
    if (typeof ResizeObserver === 'function') new ResizeObserver(() => renderWindow()).observe(list);
    else addEventListener('resize', () => renderWindow());
    list.addEventListener('keydown', onListKey);
    list.addEventListener('click', onListClick);
    const tabs = $('filetabs');
    tabs.addEventListener('click', onTabsClick);
    tabs.addEventListener('keydown', onTabsKey);
    let timer = 0;
    $('ncfind').addEventListener('input', () => {
      clearTimeout(timer);
      timer = setTimeout(() => runFind('hard'), FIND_DELAY_MS);
    });
    $('ncjump').addEventListener('click', () => {
      if (!jumpLine) return;
      const f = fileOfLine(fileMap, jumpLine);
      if (activeFile !== null && f >= 0 && f !== activeFile) showFile(f);
      scrollToLine(jumpLine, 'top');
    });
    $('brkmode').addEventListener('click', () => {
      brkMode = !brkMode;
      $('brkmode').setAttribute('aria-pressed', String(brkMode));
    });
    coarse?.addEventListener?.('change', syncBrkMode);
    syncBrkMode();
  }

  // The laid-out item range (half-open).
  const laidOut = () => ({ from: winLo, to: winHi });

  const panel = {
    connectViewer,
    setSource,
    clearSource,
    lines,
    fileMapOf,
    hasLineText,
    lineText,
    renderSource,
    renderWindow,
    scrollToLine,
    markSource,
    runFind,
    activateLine,
    applyBreakpoints,
    toggleBreak,
    breakpoints,
    renderFileTabs,
    showFile,
    toggleFileVisibility,
    setJumpLine,
    brkHintText,
    fillBrkHint,
    wireSourcePanel,
    laidOut,
  };
  panels.set(doc, panel);
  return panel;
}

// The page's panel (null before the page has made it).
export const sourcePanel = (doc = document) => panels.get(doc) ?? null;


export const fileMapOf = (...a) => sourcePanel()?.fileMapOf(...a);
export const hasLineText = (...a) => sourcePanel()?.hasLineText(...a);
export const renderWindow = (...a) => sourcePanel()?.renderWindow(...a);
export const scrollToLine = (...a) => sourcePanel()?.scrollToLine(...a);
export const markSource = (...a) => sourcePanel()?.markSource(...a);
export const runFind = (...a) => sourcePanel()?.runFind(...a);
export const activateLine = (...a) => sourcePanel()?.activateLine(...a);
export const setJumpLine = (...a) => sourcePanel()?.setJumpLine(...a);
