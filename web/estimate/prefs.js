// Layout preferences of the estimate page, kept in one storage key shared by
// the page and its panels: pane sizes, the open state of folds by stable key,
// and the diagnostic levels listed. Only numbers, booleans and fixed key
// names are stored, never a file name, program text or message. Storage may
// be blocked: reads fall back to defaults and failed writes are ignored.

export const PREFS_KEY = 'tarn.workspace_layout';

function storage() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readItem(key) {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeItem(key, value) {
  try {
    storage()?.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// The stored object as the page uses it. A boolean `report` is dropped: the
// name once meant a width and a show flag at the same time.
export function loadPrefs(text) {
  let p = {};
  if (text !== null && text !== undefined) {
    try {
      const v = JSON.parse(text);
      if (isObject(v)) p = v;
    } catch {
      p = {};
    }
  }
  if (typeof p.report === 'boolean') delete p.report;
  if (!isObject(p.open)) p.open = {};
  return p;
}

export const prefs = loadPrefs(readItem(PREFS_KEY));

export function save() {
  let text;
  try {
    text = JSON.stringify(prefs);
  } catch {
    return;
  }
  writeItem(PREFS_KEY, text);
}

export function isOpen(key, fallback) {
  const v = prefs.open[key];
  return typeof v === 'boolean' ? v : fallback;
}

export function setOpen(key, open) {
  prefs.open[key] = Boolean(open);
  save();
}

// Resizable panes: style variable on the work area, range, drag axis and
// direction (the source column's grip stands left of it, so dragging right
// narrows it).
export const PANES = Object.freeze({
  h: Object.freeze({ cssVar: '--work-h', min: 320, max: 1600, axis: 'y', dir: 1 }),
  inspect: Object.freeze({ cssVar: '--col-inspect', min: 280, max: 900, axis: 'x', dir: -1 }),
});

export function clampPane(key, px) {
  const pane = PANES[key];
  return Math.round(Math.min(pane.max, Math.max(pane.min, px)));
}

// Sets a pane on `host` (the work area) and remembers it.
export function setPane(host, key, px) {
  if (!PANES[key] || !Number.isFinite(px)) return;
  const v = clampPane(key, px);
  host?.style?.setProperty(PANES[key].cssVar, `${v}px`);
  prefs[key] = v;
  save();
}

// Applies the stored sizes at load; a stored height taller than the window
// cannot come from a drag and is cut to the window at once.
export function applyPanes(host, innerHeight) {
  for (const key of Object.keys(PANES)) {
    let v = prefs[key];
    if (typeof v !== 'number' || !Number.isFinite(v)) continue;
    if (key === 'h' && Number.isFinite(innerHeight)) v = Math.min(v, innerHeight);
    setPane(host, key, v);
  }
}

// Drag and keyboard behaviour of a pane grip. `measure()` gives the pane's
// size at the moment a drag or key starts.
export function makeGrip(grip, host, key, measure) {
  const pane = PANES[key];
  const pos = (e) => (pane.axis === 'x' ? e.clientX : e.clientY);
  let start = null;
  grip.addEventListener('pointerdown', (e) => {
    start = { at: pos(e), size: measure() };
    grip.setPointerCapture?.(e.pointerId);
    grip.classList.add('dragging');
    e.preventDefault();
  });
  grip.addEventListener('pointermove', (e) => {
    if (!start || !grip.hasPointerCapture?.(e.pointerId)) return;
    setPane(host, key, start.size + (pos(e) - start.at) * pane.dir);
  });
  const end = (e) => {
    start = null;
    if (grip.hasPointerCapture?.(e.pointerId)) grip.releasePointerCapture(e.pointerId);
    grip.classList.remove('dragging');
  };
  grip.addEventListener('pointerup', end);
  grip.addEventListener('pointercancel', end);
  grip.addEventListener('keydown', (e) => {
    const more = pane.axis === 'x' ? 'ArrowRight' : 'ArrowDown';
    const less = pane.axis === 'x' ? 'ArrowLeft' : 'ArrowUp';
    if (e.key !== more && e.key !== less) return;
    const step = (e.shiftKey ? 80 : 20) * (e.key === more ? 1 : -1) * pane.dir;
    setPane(host, key, measure() + step);
    e.preventDefault();
  });
}

// --- records for the feedback page ---------------------------------------------

export const USAGE_KEY = 'tarn.usage';
export const LAST_RUN_KEY = 'tarn.last_run';

// The usage counter after one more shown run, or null when the stored record
// cannot be read (it is then left as it was).
export function nextUsage(text, now) {
  let old = {};
  if (text !== null && text !== undefined) {
    const v = JSON.parse(text);
    if (!isObject(v)) throw new Error('usage record is not an object');
    old = v;
  }
  const runs = typeof old.runs === 'number' && Number.isFinite(old.runs) ? old.runs : 0;
  const date = typeof old.first_used_on === 'string' ? old.first_used_on : now.toISOString().slice(0, 10);
  return { runs: runs + 1, first_used_on: date };
}

export function countRun(now = new Date()) {
  try {
    writeItem(USAGE_KEY, JSON.stringify(nextUsage(readItem(USAGE_KEY), now)));
  } catch {
    // an unreadable record stays as it was
  }
}

// The digest of the last shown run: numbers, codes and fixed names only.
// `machineId` and `machineToml` are exclusive: a machine file in force wins.
export function lastRunDigest({ limits, version, diagnosis, machineId, machineToml, total, now = new Date() }) {
  const d = diagnosis ?? null;
  const fileInForce = typeof machineToml === 'string';
  return {
    limits: (limits ?? []).map((l) => ({ key: l.key, seconds: l.seconds, count: l.count })),
    engine_version: version ?? null,
    config_hash: d && d.configHash ? d.configHash : null,
    block_count: d ? d.blocks : null,
    semantic_source_levels: d ? d.semantic.map((s) => ({ key: s.key, kind: s.kind, name: s.name, note: s.note })) : null,
    diagnostics: d ? d.diagnostics.map((x) => ({ code: x.code, severity: x.severity, count: x.count })) : null,
    machine_template_id: fileInForce ? null : (machineId ?? null),
    machine_config: fileInForce ? machineToml : null,
    total_s: total,
    at: now.toISOString(),
  };
}

export function recordLastRun(args) {
  try {
    writeItem(LAST_RUN_KEY, JSON.stringify(lastRunDigest(args)));
  } catch {
    // ignored
  }
}
