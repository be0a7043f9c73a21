// Report export and the report settings of step 5. Both documents are the
// engine's own: a browser downloads the bytes of the result on screen; the
// desktop asks for a path in the native save dialog and lets the back end
// write the report it keeps, after sending the cover fields, the hidden
// sections and the 3-D image (the back end re-renders in place, so settings
// apply without a new run). Browser engines take no report settings, so
// step 5 is a desktop feature.

import { t } from '../lib/i18n.js';

export const REPORT_KEY = 'tarn.report';
export const FIELDS = ['company', 'customer', 'job', 'author', 'date', 'note'];
// Sections go out as the ones to hide, so that a section added later is
// printed for users whose stored settings do not know it.
export const SECTIONS = ['per-tool', 'limits', 'scale', 'travel', 'semantic', 'diagnostics'];
export const MIME = Object.freeze({
  html: 'text/html;charset=utf-8',
  xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
});

// Characters no file name may hold on the desktop's file systems: the
// separators of both kinds, the reserved punctuation and control characters.
// eslint-disable-next-line no-control-regex
const RESERVED = /[/\\:*?"<>|\u0000-\u001f\u007f]/g;

export function exportName(name, kind) {
  const base = typeof name === 'string' && name !== '' ? name : t('報告');
  return base.replace(RESERVED, '_') + (kind === 'xlsx' ? t(' 工時預估.xlsx') : t(' 工時預估.html'));
}

// The stored settings as { fields, hide, png }, or null when missing or broken.
export function parseStoredReport(text) {
  if (typeof text !== 'string') return null;
  let v;
  try {
    v = JSON.parse(text);
  } catch {
    return null;
  }
  if (v === null || typeof v !== 'object' || Array.isArray(v)) return null;
  const fields = {};
  const stored = v.fields !== null && typeof v.fields === 'object' ? v.fields : {};
  for (const k of FIELDS) if (typeof stored[k] === 'string') fields[k] = stored[k];
  const hide = Array.isArray(v.hide) ? SECTIONS.filter((s) => v.hide.includes(s)) : [];
  return { fields, hide, png: v.png === true };
}

const messageOf = (e) => (typeof e?.message === 'string' ? e.message : String(e));

// deps: isDesktop, engine(), run(), fileName(), fileMap(), host (the 3-D
// host: viewer, snapshotFiles), pickSavePath, saveReport.
export function createReportExport(doc, deps) {
  const $ = (id) => doc.getElementById(id);
  const storage = () => {
    try {
      return doc.defaultView.localStorage;
    } catch {
      return null;
    }
  };

  function hintError(message) {
    const s = doc.createElement('span');
    s.className = 'err';
    s.textContent = message;
    $('hint').replaceChildren(s);
  }

  function advValues() {
    const fields = {};
    for (const k of FIELDS) fields[k] = $(`adv-${k}`).value.trim();
    return { fields, hide: SECTIONS.filter((s) => !$(`adv-${s}`).checked), png: $('adv-png').checked };
  }

  function restore() {
    let text = null;
    try {
      text = storage()?.getItem(REPORT_KEY) ?? null;
    } catch {
      text = null;
    }
    const v = parseStoredReport(text);
    if (!v) return;
    for (const [k, value] of Object.entries(v.fields)) $(`adv-${k}`).value = value;
    for (const s of SECTIONS) $(`adv-${s}`).checked = !v.hide.includes(s);
    $('adv-png').checked = v.png;
  }

  function snapshot() {
    try {
      return deps.host.viewer?.snapshot() ?? null;
    } catch {
      return null;
    }
  }

  // Sends the settings; false when the engine refused them.
  async function advPush() {
    if (!deps.isDesktop) return true;
    const v = advValues();
    try {
      storage()?.setItem(REPORT_KEY, JSON.stringify(v));
    } catch { /* not stored: the settings still apply until the page is left */ }
    const png = v.png ? snapshot() : null;
    const engine = deps.engine();
    if (!engine) return false;
    try {
      await engine.setReportOptions({ ...v.fields, hide: v.hide, trajectoryPng: png });
      return true;
    } catch (e) {
      hintError(messageOf(e));
      return false;
    }
  }

  // One image per file of the map, each file alone; null when they cannot be taken.
  function opSnapshots() {
    return deps.host.snapshotFiles(deps.fileMap());
  }

  function setup() {
    if (!deps.isDesktop) return;
    $('reportbox').hidden = false;
    restore();
    const ids = [...FIELDS.map((k) => `adv-${k}`), ...SECTIONS.map((s) => `adv-${s}`), 'adv-png'];
    for (const id of ids) $(id).addEventListener('change', () => { advPush(); });
    advPush();
  }

  function download(data, kind, name) {
    const url = URL.createObjectURL(new Blob([data], { type: MIME[kind] }));
    const a = doc.createElement('a');
    a.href = url;
    a.download = name;
    a.click();
    setTimeout(() => URL.revokeObjectURL(url), 0);
  }

  async function exportArtifact(kind) {
    const run = deps.run();
    if (!run) return;
    if (!(await advPush())) return;
    const png = deps.isDesktop && $('adv-png').checked;
    if (png) {
      const pngs = opSnapshots();
      if (pngs) {
        try {
          await deps.engine().setOpPngs(pngs);
        } catch (e) {
          hintError(messageOf(e));
        }
      }
    }
    const data = kind === 'xlsx' ? run.xlsx : run.html;
    if (data === null || data === undefined || data.length === 0) return;
    const name = exportName(deps.fileName(), kind);
    if (!deps.isDesktop) {
      download(data, kind, name);
      return;
    }
    try {
      const path = await deps.pickSavePath(name, kind === 'xlsx' ? 'Excel' : 'HTML', [kind]);
      if (!path) return;
      await deps.saveReport(path, kind);
      $('hint').textContent = png && kind === 'html' && !deps.host.viewer
        ? t('已存到 {path}（3D 沒開著，所以沒有路徑截圖）', { path })
        : t('已存到 {path}', { path });
    } catch (e) {
      hintError(messageOf(e));
    }
  }

  return { setup, advValues, advPush, opSnapshots, exportArtifact };
}
