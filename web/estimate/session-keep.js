// The page's record of what the user has chosen in the desktop window: the
// files in force (their paths, in the order given), how they run, the machine
// and the controller. It is kept in the window's session storage and handed
// to the shell as well, so that a page the window had to show again (its web
// process ended, or the window was started over) comes back with the same
// files and settings, without running them. In a browser nothing is kept:
// its files are no paths that could be read again.

import { isDesktop, keepSession } from '../engine/desktop.js';
import { parseKept, sessionStore as storage } from '../lib/kept.js';

export { parseKept };

export const SESSION_KEY = 'tarn.session';

// The files of a record: their paths and the run choice, or null.
export function keptFiles(kept) {
  const paths = Array.isArray(kept?.paths) ? kept.paths.filter((p) => typeof p === 'string' && p !== '') : [];
  if (paths.length === 0) return null;
  const mode = kept.mode === 'ops' || kept.mode === 'main' ? kept.mode : null;
  const main = Number.isInteger(kept.main) && kept.main >= 0 && kept.main < paths.length ? kept.main : null;
  return { paths, choice: { mode, main } };
}

// The step 3 and 4 entries of a record: [path, text] pairs of typed text
// under a field path, or none.
export function keptEntries(kept) {
  if (!Array.isArray(kept?.entries)) return [];
  return kept.entries.filter((e) => Array.isArray(e) && e.length === 2 && typeof e[0] === 'string'
    && /^[a-z_]+(?:\.[A-Za-z0-9_*]+)+$/.test(e[0]) && typeof e[1] === 'string' && e[1].trim() !== '' && e[1].length <= 64);
}

// `state` is the page's state, `parts` its parts (`machine`, `intake`,
// `setup`).
export function createSessionKeeper(state, parts) {
  let ready = false; // nothing is kept before the record found at start is put back
  let last = null;

  function record() {
    const given = state.loadedOriginal;
    const paths = given.length > 0 && given.every((f) => typeof f.path === 'string') ? given.map((f) => f.path) : null;
    // The entries too: applied or not, the next run takes them, so a page
    // shown again lists them instead of losing them under a machine that
    // says they were applied.
    const entries = [...(parts.setup?.filled ?? [])].filter(([, v]) => typeof v === 'string' && v.trim() !== '');
    return { paths, mode: state.fileMode, main: state.mainFile, ...parts.machine.record(), entries };
  }

  // Keeps the page's record when it has changed.
  function save() {
    if (!isDesktop || !ready || !state.engine) return;
    const text = JSON.stringify(record());
    if (text === last) return;
    last = text;
    try {
      storage()?.setItem(SESSION_KEY, text);
    } catch {
      // storage blocked: the shell still has the record
    }
    keepSession(text).catch(() => {});
  }

  // Puts back the record the window's session holds, once the engine has
  // started: machine and controller first, then the files, which are read
  // and shown but not run.
  async function restore() {
    try {
      if (!isDesktop || !state.engine) return;
      const kept = parseKept(storage()?.getItem(SESSION_KEY) ?? null);
      if (!kept) return;
      for (const [path, text] of keptEntries(kept)) parts.setup?.filled.set(path, text);
      await parts.machine.restore(kept);
      const files = keptFiles(kept);
      // Files the user gave meanwhile win over the record.
      const untouched = state.acceptSeq === 0 && state.loadingSeq === 0 && !state.running;
      if (files && untouched) {
        await parts.intake.takePaths(files.paths, files.choice);
      }
    } catch {
      // a record that cannot be put back leaves the page as it started
    } finally {
      ready = true;
      save();
    }
  }

  return { save, restore };
}
