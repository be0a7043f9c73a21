// The NC source column of the estimate page: file tabs, the find box, the
// virtual list of program lines with its cursor and breakpoints, and the
// highlights shared with the 3-D view. Only the rows near the visible part of
// the list exist in the page; the arithmetic is in src-window and file-pages,
// the search in ncfind.
//
// `SourcePanel` is the panel of a document; its state lives in the panel, one
// per page, and `connect` wires its controls (`dispose` lets them go). The
// toolpath host connects itself with `connectViewer`; everything it needs of
// the panel is a method: markSource, scrollToLine, activateLine, runFind,
// breakpoints, setJumpLine, fillBrkHint, lineText, lines. The modules working beside the panel (the diagnostics list) reach the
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

const show = (el, on) => { if (el) el.hidden = !on; };

function rangeLines(a, b) {
  const out = [];
  for (let n = a; n <= b; ++n) out.push(n);
  return out;
}

function ascendingUnique(list) {
  let sorted = true;
  for (let k = 1; k < list.length && sorted; ++k) sorted = list[k - 1] < list[k];
  if (sorted) return list;
  const out = [...list].sort((x, y) => x - y);
  return out.filter((x, k) => k === 0 || x !== out[k - 1]);
}

export class SourcePanel {
  constructor(doc = document) {
    this.doc = doc;
    this.srcLines = [];
    this.fileMap = null;
    this.missing = []; // file indexes whose text did not reach the page
    this.activeFile = null;
    this.onLines = []; // ascending, unique
    this.curLine = 0;
    this.breakLines = new Set();
    this.winLo = -1;
    this.winHi = -1;
    this.switching = false;
    this.jumpLine = 0;
    this.brkMode = false;
    this.heads = [];
    this.findTimer = 0;
    this.resizer = null;
    this.wired = [];

    // What the toolpath host lends the panel: the open view (or null), the lines
    // of the picked segment ([from, to] or null), its set of files hidden in 3-D
    // (indexes into the file map) and the call that applies that set.
    const ownHidden = new Set();
    this.host = { viewer: () => null, pickedLines: () => null, hiddenFiles: () => ownHidden, applyFileVisibility: () => {} };

    this.coarse = typeof matchMedia === 'function' ? matchMedia('(pointer: coarse)') : null;

    this.handlers = {
      scroll: () => this.renderWindow(),
      resize: () => this.renderWindow(),
      listKey: (e) => this.onListKey(e),
      listClick: (e) => this.onListClick(e),
      tabsClick: (e) => this.onTabsClick(e),
      tabsKey: (e) => this.onTabsKey(e),
      findInput: () => {
        clearTimeout(this.findTimer);
        this.findTimer = setTimeout(() => this.runFind('hard'), FIND_DELAY_MS);
      },
      jump: () => {
        if (!this.jumpLine) return;
        const f = fileOfLine(this.fileMap, this.jumpLine);
        if (this.activeFile !== null && f >= 0 && f !== this.activeFile) this.showFile(f);
        this.scrollToLine(this.jumpLine, 'top');
      },
      brkMode: () => {
        this.brkMode = !this.brkMode;
        this.$('brkmode').setAttribute('aria-pressed', String(this.brkMode));
      },
      pointerChange: () => this.syncBrkMode(),
    };
    panels.set(doc, this);
  }

  $(id) {
    return this.doc.getElementById(id);
  }

  connectViewer(hooks) {
    Object.assign(this.host, hooks ?? {});
  }

  // --- the batch --------------------------------------------------------------

  // A new batch (or none): its files in line-space order and the file map that
  // numbers them. Breakpoints and hidden files are forgotten; with two or more
  // files the first file's tab is shown.
  setSource(files, map) {
    const list = Array.isArray(files) ? files : [];
    this.fileMap = Array.isArray(map) && map.length > 0 ? map : null;
    const src = sourceLines(list, this.fileMap);
    this.srcLines = src.lines;
    this.missing = src.missing;
    this.activeFile = this.fileMap && this.fileMap.length >= 2 ? 0 : null;
    this.breakLines.clear();
    this.jumpLine = 0;
    this.$('ncjump').disabled = true;
    this.renderSource();
    this.renderFileTabs();
  }

  clearSource() {
    this.setSource([], null);
  }

  lines() {
    return this.srcLines;
  }

  fileMapOf() {
    return this.fileMap;
  }

  // Whether line n has its text in the panel (a line of a file that came
  // without text, or of no file at all, has none).
  hasLineText(n) {
    if (!(n >= 1) || n > this.srcLines.length) return false;
    if (this.missing.length === 0) return true;
    return !this.missing.includes(fileOfLine(this.fileMap, n));
  }

  lineText(n) {
    return n >= 1 && n <= this.srcLines.length ? this.srcLines.at(n - 1) : '';
  }

  // --- layout -----------------------------------------------------------------

  rowHeight() {
    const h = parseFloat(getComputedStyle(this.$('ncsrc')).lineHeight);
    return h > 0 ? h : ROW_HEIGHT;
  }

  range() {
    return pageRange(this.fileMap, this.activeFile, this.srcLines.length);
  }

  pageHeads(lo, hi) {
    const fileMap = this.fileMap;
    if (this.activeFile !== null || !fileMap || fileMap.length < 2) return [];
    const out = [];
    for (const f of fileMap) {
      const i = Number(f.startLine) - 1;
      if (i >= lo && i < hi && Number(f.lines) > 0) out.push(i);
    }
    return out;
  }

  textless() {
    return this.srcLines.length === 0 || (this.activeFile !== null && this.missing.includes(this.activeFile));
  }

  noteText() {
    if (this.srcLines.length === 0 || this.missing.length === 0) {
      return t('這份程式太大，原文沒有載進面板 —— 分析與 3D 都照常，少的只有「點行號跳到那一段」。');
    }
    const names = (this.activeFile !== null ? [this.activeFile] : this.missing).map((i) => this.fileMap?.[i]?.name ?? '').join(t('、'));
    return t('{names} 太大，原文沒有載進面板 —— 分析與 3D 都照常，少的只有「點行號跳到那一段」。', { names });
  }

  renderSource() {
    const list = this.$('ncsrc');
    list.replaceChildren();
    this.curLine = 0;
    list.removeAttribute('aria-activedescendant');
    this.onLines = [];
    this.winLo = -1;
    this.winHi = -1;
    list.scrollTop = 0;
    const hasAny = this.fileMap !== null || this.srcLines.length > 0;
    const noteOn = hasAny && (this.textless() || (this.activeFile === null && this.missing.length > 0));
    const note = this.$('ncsrcnote');
    note.textContent = noteOn ? this.noteText() : '';
    show(note, noteOn);
    if (!this.textless()) this.renderWindow(true);
  }

  spacer(px) {
    const s = this.doc.createElement('span');
    s.className = 'ncpad';
    s.setAttribute('role', 'presentation');
    s.style.height = `${px}px`;
    return s;
  }

  lineRow(n) {
    const row = this.doc.createElement('span');
    row.className = 'ncline';
    row.id = `ncl${n}`;
    row.setAttribute('role', 'option');
    const num = this.doc.createElement('i');
    // Each file numbers its own lines, as the reports name them.
    num.textContent = String(ownLine(this.fileMap, n)).padStart(5, ' ');
    row.append(num, ` ${this.srcLines.at(n - 1)}\n`);
    if (this.isOn(n)) row.classList.add('on');
    if (this.breakLines.has(n)) this.markBreak(row, n, true);
    if (n === this.curLine) {
      row.classList.add('cur');
      row.setAttribute('aria-selected', 'true');
    } else {
      row.setAttribute('aria-selected', 'false');
    }
    return row;
  }

  renderWindow(force = false) {
    const list = this.$('ncsrc');
    if (this.textless()) return;
    const [lo, hi] = this.range();
    if (hi <= lo) {
      if (force) list.replaceChildren();
      return;
    }
    const heads = this.pageHeads(lo, hi);
    this.heads = heads;
    const w = windowFor(list.scrollTop, list.clientHeight, this.rowHeight(), lo, hi, heads, OVERSCAN);
    if (!force && w.from === this.winLo && w.to === this.winHi) return;
    this.winLo = w.from;
    this.winHi = w.to;
    const doc = this.doc;
    const fileMap = this.fileMap;
    const frag = doc.createDocumentFragment();
    frag.append(this.spacer(w.padTop));
    const starts = new Map(heads.map((i) => [i, fileMap[fileOfLine(fileMap, i + 1)]?.name ?? '']));
    for (let i = w.from; i < w.to; ++i) {
      if (starts.has(i)) {
        const head = doc.createElement('span');
        head.className = 'ncfilehead';
        head.setAttribute('role', 'presentation');
        head.textContent = `─── ${starts.get(i)} ───\n`;
        frag.append(head);
      }
      frag.append(this.lineRow(i + 1));
    }
    frag.append(this.spacer(w.padBottom));
    list.replaceChildren(frag);
    const curLine = this.curLine;
    if (curLine && this.$(`ncl${curLine}`)) list.setAttribute('aria-activedescendant', `ncl${curLine}`);
    else list.removeAttribute('aria-activedescendant');
  }

  // Scrolls the list (never the page) so that line n shows: "top" puts it 8 px
  // below the list's top, "gentle" leaves a row already in view alone.
  scrollToLine(n, align = 'top') {
    const [lo, hi] = this.range();
    if (!(n >= 1) || n - 1 < lo || n - 1 >= hi || this.textless()) return;
    const list = this.$('ncsrc');
    const h = this.rowHeight();
    const y = rowOf(n - 1, lo, this.pageHeads(lo, hi)) * h;
    if (align === 'gentle' && y >= list.scrollTop + SCROLL_MARGIN && y + h <= list.scrollTop + list.clientHeight - SCROLL_MARGIN) return;
    list.scrollTop = Math.max(0, y - SCROLL_MARGIN);
    this.renderWindow();
  }

  // --- highlights -------------------------------------------------------------

  isOn(n) {
    return rangeHits(this.onLines, n, n);
  }

  // Rows are touched by id: the laid-out rows when there are more lines than
  // rows, else the lines themselves, so playback costs the hits, not the
  // program.
  eachRow(sorted, fn) {
    if (sorted.length > this.winHi - this.winLo) {
      for (let n = this.winLo + 1; n <= this.winHi; ++n) if (rangeHits(sorted, n, n)) { const r = this.$(`ncl${n}`); if (r) fn(r); }
    } else {
      for (const n of sorted) { const r = this.$(`ncl${n}`); if (r) fn(r); }
    }
  }

  // Highlights `lines` (search hits or a segment's lines). scroll: "hard" (to
  // the first hit), "gentle" (follow playback without jumping while it shows)
  // or "none".
  markSource(lineList, scroll = 'none') {
    const list = Array.isArray(lineList) || ArrayBuffer.isView(lineList)
      ? ascendingUnique(Array.from(lineList, Number).filter((n) => Number.isInteger(n))) : [];
    if (this.activeFile !== null && !this.switching && list.length > 0) {
      const f = fileOfLine(this.fileMap, list[0]);
      if (f >= 0 && f !== this.activeFile) this.showFile(f);
    }
    this.eachRow(this.onLines, (r) => r.classList.remove('on'));
    this.onLines = [];
    if (list.length === 0) return;
    this.onLines = list;
    this.eachRow(this.onLines, (r) => r.classList.add('on'));
    if (scroll === 'none') this.renderWindow();
    else this.scrollToLine(list[0], scroll === 'gentle' ? 'gentle' : 'top');
  }

  // --- search -----------------------------------------------------------------

  runFind(scroll = 'hard') {
    const query = this.$('ncfind').value;
    const hits = findLines(this.srcLines, query, this.fileMap, this.activeFile);
    this.markSource(hits, hits.length ? scroll : 'none');
    const hint = this.$('findhint');
    const viewer = this.host.viewer();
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
  activateLine(n) {
    const fileMap = this.fileMap;
    this.$('ncfind').value = fileMap && fileMap.length > 1 && fileOfLine(fileMap, n) >= 0 ? lineLabel(fileMap, n) : String(n);
    this.runFind('none');
    const viewer = this.host.viewer();
    if (!viewer) return;
    const at = viewer.placeToolAtLine(n);
    viewer.seekToLine(n);
    if (at && at.placed && !at.exact) {
      this.$('findhint').textContent += t('　· L{n} 的位置是估計的（抽樣把 L{a}–L{b} 併成一段）',
        { n: ownLine(fileMap, n), a: ownLine(fileMap, at.from), b: ownLine(fileMap, at.to) });
    }
  }

  // --- cursor and breakpoints -------------------------------------------------

  setCurLine(n) {
    const old = this.curLine ? this.$(`ncl${this.curLine}`) : null;
    if (old) {
      old.classList.remove('cur');
      old.setAttribute('aria-selected', 'false');
    }
    this.curLine = n;
    this.scrollToLine(n, 'gentle');
    const row = this.$(`ncl${n}`);
    if (row) {
      row.classList.add('cur');
      row.setAttribute('aria-selected', 'true');
      this.$('ncsrc').setAttribute('aria-activedescendant', row.id);
    }
  }

  markBreak(row, n, on) {
    row.classList.toggle('brk', on);
    if (on) row.setAttribute('aria-label', t('第 {n} 行（中斷點）：{src}', { n: ownLine(this.fileMap, n), src: this.srcLines.at(n - 1) ?? '' }));
    else row.removeAttribute('aria-label');
  }

  applyBreakpoints() {
    for (const r of this.$('ncsrc').querySelectorAll('.ncline.brk')) this.markBreak(r, Number(r.id.slice(3)), false);
    for (const n of this.breakLines) {
      const r = this.$(`ncl${n}`);
      if (r) this.markBreak(r, n, true);
    }
    this.host.viewer()?.setBreakLines(this.breakpoints());
  }

  toggleBreak(n) {
    if (this.breakLines.has(n)) this.breakLines.delete(n);
    else this.breakLines.add(n);
    this.applyBreakpoints();
  }

  breakpoints() {
    return [...this.breakLines].sort((a, b) => a - b);
  }

  // --- tabs -------------------------------------------------------------------

  // An eye drawn as lines, crossed out when the path is hidden: no font
  // needs to have the symbol.
  eyeIcon(open) {
    const NS = 'http://www.w3.org/2000/svg';
    const doc = this.doc;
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

  renderFileTabs() {
    const bar = this.$('filetabs');
    const doc = this.doc;
    const fileMap = this.fileMap;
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
      const selected = i === (this.activeFile ?? -1);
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
      const visible = !this.host.hiddenFiles().has(i);
      // The eye is for the pointer; the keyboard has H on the tab, and the
      // tab's description says which way the path is now.
      const eye = doc.createElement('span');
      eye.className = 'fileeye';
      eye.dataset.eye = String(i);
      eye.title = t('在 3D 顯示或隱藏這一檔的路徑');
      eye.setAttribute('aria-hidden', 'true');
      eye.append(this.eyeIcon(visible));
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
  showFile(i) {
    const want = i === null || i === -1 ? null : i;
    if (want === this.activeFile) return;
    this.activeFile = want;
    this.renderSource();
    this.renderFileTabs();
    this.applyBreakpoints();
    this.switching = true;
    try {
      if (this.$('ncfind').value.trim()) this.runFind('none');
      else {
        const picked = this.host.pickedLines();
        if (picked) this.markSource(rangeLines(picked[0], picked[1]), 'none');
      }
    } finally {
      this.switching = false;
    }
  }

  toggleFileVisibility(i) {
    const hidden = this.host.hiddenFiles();
    if (hidden.has(i)) hidden.delete(i);
    else hidden.add(i);
    this.host.applyFileVisibility();
    this.renderFileTabs();
  }

  // --- the segment panel's part ------------------------------------------------

  // The host enables the jump button while a segment is picked (0: none).
  setJumpLine(n) {
    this.jumpLine = n > 0 ? n : 0;
    this.$('ncjump').disabled = this.jumpLine === 0;
  }

  brkHintText() {
    return this.coarse?.matches
      ? t('按「中斷點」之後點某一行，可以設中斷點 —— 播放走到那裡會停下來。')
      : t('點行號可以設中斷點 —— 播放走到那裡會停下來。鍵盤：↑↓ 選行、Enter 跳過去、B 設中斷點。');
  }

  fillBrkHint() {
    const el = this.$('brkhint');
    if (el) el.textContent = this.brkHintText();
  }

  // --- handlers -----------------------------------------------------------------

  onListKey(e) {
    const srcLines = this.srcLines;
    if (srcLines.length === 0 || this.textless() || e.ctrlKey || e.metaKey || e.altKey || e.shiftKey) return;
    const [lo, hi] = this.range();
    if (hi <= lo) return;
    const first = lo + 1;
    const last = Math.min(hi, srcLines.length);
    const at = this.curLine >= first && this.curLine <= last ? this.curLine : 0;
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
        this.activateLine(at);
        return;
      case 'b':
      case 'B':
        if (!at) return;
        e.preventDefault();
        this.toggleBreak(at);
        return;
      default:
        return;
    }
    e.preventDefault();
    this.setCurLine(to);
  }

  onListClick(e) {
    const row = e.target instanceof Element ? e.target.closest('.ncline') : null;
    if (!row) return;
    const n = Number(row.id.slice(3));
    this.setCurLine(n);
    if (this.coarse?.matches ? this.brkMode : e.target.closest('i') !== null) this.toggleBreak(n);
    else this.activateLine(n);
  }

  onTabsClick(e) {
    if (!(e.target instanceof Element)) return;
    const eye = e.target.closest('.fileeye');
    if (eye) {
      e.stopPropagation();
      this.toggleFileVisibility(Number(eye.dataset.eye));
      return;
    }
    const tab = e.target.closest('.filetab');
    if (tab) this.showFile(Number(tab.dataset.file));
  }

  focusSelectedTab() {
    this.$('filetabs').querySelector('.filetab[aria-selected="true"]')?.focus();
  }

  onTabsKey(e) {
    const tab = e.target instanceof Element ? e.target.closest('.filetab') : null;
    const fileMap = this.fileMap;
    if (!tab || !fileMap) return;
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      this.showFile(Number(tab.dataset.file));
      this.focusSelectedTab();
    } else if ((e.key === 'h' || e.key === 'H') && !e.ctrlKey && !e.metaKey && !e.altKey) {
      // H shows or hides the focused file's path in 3-D; the redrawn tab
      // keeps the focus.
      const i = Number(tab.dataset.file);
      if (!(i >= 0)) return;
      e.preventDefault();
      this.toggleFileVisibility(i);
      this.$('filetabs').querySelector(`.filetab[data-file="${i}"]`)?.focus();
    } else if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') {
      e.preventDefault();
      const at = this.activeFile ?? -1;
      const next = Math.min(fileMap.length - 1, Math.max(-1, at + (e.key === 'ArrowRight' ? 1 : -1)));
      this.showFile(next);
      this.focusSelectedTab();
    }
  }

  syncBrkMode() {
    const on = Boolean(this.coarse?.matches);
    show(this.$('brkmode'), on);
    if (!on) {
      this.brkMode = false;
      this.$('brkmode').setAttribute('aria-pressed', 'false');
    }
    this.fillBrkHint();
  }

  // --- wiring -------------------------------------------------------------------

  // Wires the panel's controls, once, while the page starts.
  connect() {
    const h = this.handlers;
    const list = this.$('ncsrc');
    const tabs = this.$('filetabs');
    this.wired = [
      [list, 'scroll', h.scroll, { passive: true }],
      [list, 'keydown', h.listKey],
      [list, 'click', h.listClick],
      [tabs, 'click', h.tabsClick],
      [tabs, 'keydown', h.tabsKey],
      [this.$('ncfind'), 'input', h.findInput],
      [this.$('ncjump'), 'click', h.jump],
      [this.$('brkmode'), 'click', h.brkMode],
    ];
    if (typeof ResizeObserver === 'function') {
      this.resizer = new ResizeObserver(h.resize);
      this.resizer.observe(list);
    } else if (this.doc.defaultView) {
      this.wired.push([this.doc.defaultView, 'resize', h.resize]);
    }
    if (typeof this.coarse?.addEventListener === 'function') this.wired.push([this.coarse, 'change', h.pointerChange]);
    for (const [target, type, fn, options] of this.wired) target.addEventListener(type, fn, options);
    this.syncBrkMode();
  }

  disconnect() {
    for (const [target, type, fn, options] of this.wired) target.removeEventListener(type, fn, options);
    this.wired = [];
    this.resizer?.disconnect();
    this.resizer = null;
    clearTimeout(this.findTimer);
    this.findTimer = 0;
  }

  dispose() {
    this.disconnect();
    if (panels.get(this.doc) === this) panels.delete(this.doc);
  }

  // The laid-out item range (half-open).
  laidOut() {
    return { from: this.winLo, to: this.winHi };
  }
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
