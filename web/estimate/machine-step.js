// Step 2 of the estimate page and the controller menu of step 1: the machine
// in three levels (axes, rotary configuration, size class) or a machine file
// of the user's, and the engine's dialect. Every change replaces the engine's
// machine or dialect, so a result on screen is marked stale, never cleared,
// and a run in flight is made stale through the page's run number.
//
// This module also hosts the pre-setup panel: it hands the panel the
// program's Requirements and the machine text in force, switches to the one
// built-in configuration that has the axes a program needs (only until the
// user picks a machine by hand), and loads the panel's entries into the
// engine as the first step of every run.
//
// The template, class and controller lists come from the engine client; the
// page holds no copy of them, and only the engine judges a machine file.

import { t } from '../lib/i18n.js';
import { messageOf } from '../lib/format.js';
import { renderConfigShape } from '../machine/config-shape.js';
import { fittingTemplates, machineFit } from './setup-panel.js';

const $ = (id) => document.getElementById(id);
const show = (el, on) => { if (el) el.hidden = !on; };
const SELECTS = ['machineaxes', 'machine', 'machineclass'];

const noop = () => {};

// The step of a page: `S` is the page's machine state (read and written by the
// page as well), `hooks` what the page lends the step.
export function createMachineStep(S, hooks) {
  // What the page lends this step: its engine client, its run number and
  // result, the refreshes of the parts it owns, and its pre-setup panel
  // (setup-panel.js's `createSetupPanel`).
  const page = {
    engine: () => null,
    advance: noop, // makes every run in flight stale
    ranLabel: () => null,
    ranController: () => null, // the controller name of the result on screen
    result: () => null, // the result on screen
    shownTotal: () => null, // total of the result on screen of the machine in force, else null
    refresh: noop, // step states and status bar
    repaintSamples: noop,
    controllerChanged: noop, // the controller changed by the user took effect
    reportEngineError: noop,
    run: noop, // clicks the run button
    setup: null,
    ...hooks,
  };

  // Every machine change takes a number; an answer of an older change draws nothing.
  let machineSeq = 0;
  // Every panel render takes a number, so that only the newest one draws.
  let panelSeq = 0;

  // Template texts by machine id: they never change while the page lives, so
  // the sketch, the panel and the candidate list share one fetch each.
  const tomlCache = new Map();

  async function templateText(id) {
    if (tomlCache.has(id)) return tomlCache.get(id);
    const engine = page.engine();
    if (!engine || !id) return null;
    let text = null;
    try {
      text = await engine.templateToml(id);
    } catch {
      text = null;
    }
    if (typeof text !== 'string' || text === '') return null;
    tomlCache.set(id, text);
    return text;
  }

  // --- identities ----------------------------------------------------------------------

  // The configuration id, with "+" and the class id when a class is selected.
  function machineId() {
    const id = $('machine').value;
    const cls = $('machineclass').value;
    return cls ? `${id}+${cls}` : id;
  }

  // The loaded machine's name, else the template's full name and the class.
  function machineLabel() {
    if (S.loadedMachineToml !== null) return S.loadedMachineName ?? '';
    const sel = $('machine');
    const base = S.templateName.get(sel.value) || sel.selectedOptions[0]?.textContent || sel.value;
    const cls = $('machineclass');
    return cls.value && cls.selectedOptions[0] ? `${base} · ${cls.selectedOptions[0].textContent}` : base;
  }

  // --- menus -----------------------------------------------------------------------------

  function option(text, value, title) {
    const o = new Option(text, value);
    if (title) o.title = title;
    return o;
  }

  // Second level: the configurations with n axes; a one-item menu is not shown.
  function fillRotary(n, want) {
    const sel = $('machine');
    const list = S.templateList.filter((m) => m.axes === n);
    sel.replaceChildren(...list.map((m) => option(m.rotary || m.name, m.id, m.suits)));
    sel.value = list.some((m) => m.id === want) ? want : (list[0]?.id ?? '');
    show($('rotaryfield'), list.length > 1);
  }

  // Fills the three levels from the engine's listings and applies the template
  // (not awaited). Throws when a listing cannot be had.
  function fillMenus() {
    const engine = page.engine();
    S.templateList = [...engine.templates()];
    S.templateName.clear();
    for (const m of S.templateList) S.templateName.set(m.id, m.name);
    const counts = [...new Set(S.templateList.map((m) => m.axes).filter((n) => n > 0))].sort((a, b) => a - b);
    $('machineaxes').replaceChildren(...counts.map((n) => option(t('{n} 軸', { n }), String(n))));
    // The default template's count, else the smallest count and its first entry.
    const def = S.templateList.find((m) => m.isDefault);
    const count = def?.axes || counts[0];
    $('machineaxes').value = String(count);
    fillRotary(count, def?.id);
    S.classList = [...engine.classes()];
    const cls = $('machineclass');
    const keep = cls.value;
    cls.replaceChildren(...S.classList.map((c) => option(c.name, c.id, c.suits)));
    cls.value = S.classList.some((c) => c.id === keep) ? keep
      : ((S.classList.find((c) => c.isDefault) ?? S.classList[0])?.id ?? '');
    show($('classfield'), true);
    applyTemplate();
  }

  // The controller menu, one option per engine controller, at the one in force.
  function fillControllers() {
    const list = page.engine().controllers();
    $('controller').replaceChildren(...list.map((c) => option(c.name, c.key)));
    syncController();
  }

  // Brings the controller menu in line with the engine (a template or a machine
  // file may name its controller) and relabels the sample cards.
  function syncController() {
    const key = page.engine()?.controller?.();
    const sel = $('controller');
    if (key && sel.value !== key) sel.value = key;
    page.repaintSamples();
  }

  // Sets the three levels to a machine id (configuration, "+", class).
  function selectMachine(id) {
    const [conf, cls] = String(id).split('+');
    const m = S.templateList.find((x) => x.id === conf);
    if (!m) return false;
    $('machineaxes').value = String(m.axes);
    fillRotary(m.axes, conf);
    if (cls !== undefined && S.classList.some((c) => c.id === cls)) $('machineclass').value = cls;
    return true;
  }

  const setSelectsEnabled = (on) => { for (const id of SELECTS) $(id).disabled = !on; };

  // Shows one of the three rows under the pickers: hint, loaded or error.
  function showRow(which) {
    show($('machinehint'), which === 'hint');
    show($('machineloaded'), which === 'loaded');
    show($('machineerror'), which === 'error');
  }

  // --- applying a machine -------------------------------------------------------------

  // The machine changes under way. A run waits for them, so that the panel's
  // entries go onto the machine the menus show, never onto the one before it.
  const changing = new Set();
  function tracked(change) {
    return (...args) => {
      const p = change(...args);
      changing.add(p);
      p.finally(() => changing.delete(p)).catch(noop);
      return p;
    };
  }
  async function changesSettled() {
    while (changing.size > 0) await Promise.allSettled([...changing]);
  }

  // Applies the template of the menus: one engine call, one sketch, one panel.
  const applyTemplate = tracked(async () => {
    const engine = page.engine();
    if (!engine) return;
    page.advance();
    const my = ++machineSeq;
    // A result drawn while this applies comes from a run started after the
    // change, on this machine: only the one on screen now turns stale.
    const shown = page.result();
    const id = machineId();
    const m = S.templateList.find((x) => x.id === $('machine').value);
    const c = S.classList.find((x) => x.id === $('machineclass').value);
    const suits = [m?.suits, c?.suits].filter(Boolean).join(' · ');
    $('machinesuits').textContent = suits ? t('適用：{suits}。', { suits }) : '';
    // A template in force: its suitability line replaces an earlier file's refusal.
    if (S.loadedMachineToml === null) showRow('hint');
    show($('machinehatch'), (m?.axes || 3) >= 4);
    page.refresh();
    try {
      await engine.setTemplate(id);
    } catch (e) {
      if (my === machineSeq) $('machinesuits').textContent = t('範本載入失敗：{msg}', { msg: messageOf(e) });
      return;
    }
    if (my !== machineSeq) return;
    syncController();
    const text = await templateText(id);
    if (my !== machineSeq) return;
    showConfigShape(text);
    if (page.result() === shown) markStale(page.ranLabel());
    await setupPanel(undefined, text);
  });

  // The sketch of the machine in force; an empty box when there is no text.
  async function showConfigShape(text) {
    const box = $('machineshape');
    let machine = text;
    if (typeof machine !== 'string') {
      const my = machineSeq;
      machine = S.loadedMachineToml ?? await templateText(machineId());
      if (my !== machineSeq) return;
    }
    if (typeof machine === 'string' && machine !== '') renderConfigShape(box, machine);
    else box.replaceChildren();
  }

  // What the stale note says: the machine when its name changed, else the
  // controller when that changed, else that the settings changed; never the
  // same name twice.
  function staleText(was) {
    const now = machineLabel();
    if (was !== now) return t('這份報告與這條路徑是用「{was}」算的，現在選的是「{now}」—— 重算才會更新。', { was, now });
    const ranWith = page.ranController();
    const ctl = $('controller').selectedOptions[0]?.textContent ?? '';
    if (ranWith && ctl && ranWith !== ctl) {
      return t('這份報告與這條路徑是用「{was}」讀的，現在選的是「{now}」—— 重算才會更新。', { was: ranWith, now: ctl });
    }
    return t('這份報告與這條路徑是用之前的設定算的 —— 重算才會更新。');
  }

  // Marks the result on screen as computed with machine `was`; without `was`
  // or a visible verdict the mark is removed.
  function markStale(was) {
    const col = $('colout');
    if (was && !$('verdict').hidden) {
      col.classList.add('stale');
      $('stalenote').textContent = staleText(was);
      show($('stalenote'), true);
    } else {
      col.classList.remove('stale');
      show($('stalenote'), false);
    }
  }

  function pickLevel(id) {
    const el = $(id);
    el.addEventListener('change', () => {
      if (id !== 'machineclass') {
        S.machineChosen = true;
        S.autoShape = null;
        if (id === 'machineaxes') fillRotary(Number(el.value), null);
      }
      applyTemplate();
    });
  }

  // A controller chosen by the user, run to its end.
  const changeController = tracked(async () => {
    const engine = page.engine();
    if (!engine) return;
    page.advance();
    try {
      await engine.setController($('controller').value);
    } catch (e) {
      syncController();
      page.reportEngineError(e);
      return;
    }
    markStale(page.ranLabel());
    setupPanel();
    page.repaintSamples();
    page.refresh();
    page.controllerChanged();
  });

  // A machine text the engine took, named `name` and shown as `label`: a file
  // of the user's, or the panel's entries (`userFile` then says whether a
  // file of the user's lies under them); the menus wait until it is dropped.
  function showFileInForce(text, name, userFile, label) {
    S.loadedMachineToml = text;
    S.loadedMachineName = name;
    S.userFile = userFile;
    $('machinename').textContent = label;
    setSelectsEnabled(false);
    page.refresh();
    showRow('loaded');
    showConfigShape(text);
  }

  const loadMachineFile = tracked(async () => {
    const input = $('machinefile');
    const file = input.files?.[0];
    const engine = page.engine();
    try {
      if (!file || !engine) return;
      page.advance();
      const my = ++machineSeq;
      const hadFile = S.loadedMachineToml !== null;
      let text;
      try {
        text = await file.text();
        await engine.setMachine(text);
      } catch (e) {
        if (my !== machineSeq) return;
        $('machineerrmsg').textContent = t('無法載入 {name}：{msg}', { name: file.name, msg: messageOf(e) });
        $('machinefallback').textContent = hadFile ? t('先前載入的設定仍然有效。')
          : t('目前仍使用構型範本。設定檔的欄位名稱有誤時一律回報，不會套用預設值。');
        showRow('error');
        // The file in force stays, and so does its row with the way back to the template.
        if (hadFile) show($('machineloaded'), true);
        return;
      }
      if (my !== machineSeq) return;
      syncController();
      showFileInForce(text, file.name, true, t('已載入設定檔 {name}。', { name: file.name }));
      markStale(page.ranLabel());
      setupPanel();
    } finally {
      // The same file can be chosen again after editing.
      input.value = '';
    }
  });

  // "Back to the template": the engine drops the file, the menus' template applies.
  const clearMachineFile = tracked(async () => {
    const engine = page.engine();
    if (!engine) return;
    ++machineSeq;
    try {
      await engine.clearMachine();
    } catch (e) {
      page.reportEngineError(e);
    }
    S.loadedMachineToml = null;
    S.loadedMachineName = null;
    S.userFile = false;
    setSelectsEnabled(true);
    showRow('hint');
    show($('samplenote'), false);
    await applyTemplate();
  });

  // --- pre-setup panel host -------------------------------------------------------------

  // Candidate templates when the machine lacks an axis (every configuration in
  // the current class) or is too short (every class of this configuration);
  // null when a text cannot be had.
  async function candidatesFor(fit) {
    const cls = $('machineclass').value;
    const conf = $('machine').value;
    const list = fit.missing.length > 0
      ? S.templateList.map((m) => ({ id: cls ? `${m.id}+${cls}` : m.id, name: m.name }))
      : S.classList.map((c) => ({ id: `${conf}+${c.id}`, name: c.name }));
    const texts = await Promise.all(list.map((c) => templateText(c.id)));
    if (texts.some((x) => x === null)) return null;
    return list.map((c, i) => ({ ...c, toml: texts[i] }));
  }

  // Picking a candidate of the fit box: the menus go to it and the run starts.
  async function pick(id) {
    if (!selectMachine(id)) return;
    S.machineChosen = true;
    S.autoShape = null;
    await applyTemplate();
    page.run();
  }

  // Draws the panel for the latest Requirements on the machine in force; after
  // a run with its travel and figures. `baseText` spares a fetch when the
  // caller has the template text already.
  async function setupPanel(run, baseText) {
    const reqs = S.scanned;
    const engine = page.engine();
    if (!reqs || !engine) return;
    const my = ++panelSeq;
    const machineAt = machineSeq;
    const fileInForce = S.loadedMachineToml !== null;
    const base = fileInForce ? S.loadedMachineToml : (typeof baseText === 'string' ? baseText : await templateText(machineId()));
    if (!base || my !== panelSeq || machineAt !== machineSeq) return;
    const fit = machineFit(reqs, base);
    let candidates = null;
    if ((fit.missing.length > 0 || fit.overrun.length > 0) && !fileInForce) {
      candidates = await candidatesFor(fit);
      if (my !== panelSeq || machineAt !== machineSeq) return;
    }
    if (candidates && fit.missing.length > 0 && !S.machineChosen) {
      const fitting = fittingTemplates(reqs, candidates);
      if (fitting.length === 1 && selectMachine(fitting[0].id)) {
        S.autoShape = fitting[0].name;
        applyTemplate();
        return;
      }
    }
    page.setup.renderSetup({
      reqs,
      travel: run?.travel ?? [],
      limits: run?.limits,
      summary: run?.summary,
      semantics: run?.semantics,
      baseToml: base,
      fileLoaded: fileInForce && S.userFile,
      candidates,
      pick: (id) => { pick(id); },
      autoShape: S.autoShape,
    });
  }

  // Loads the panel's entries into the engine, the first step of every run,
  // once the machine changes under way have settled. Resolves to null when the run goes on, else to the reason that stops it
  // (also shown on the panel): the entries cannot form a machine file, or the
  // engine refused the file they formed.
  async function applyPending() {
    await changesSettled();
    const p = page.setup.pendingMachine();
    // Only entries that reached the engine are the user's values in force.
    page.setup.noteApplied(null);
    if (!p) return null;
    if (p.error) {
      page.setup.setupStatus(p.error, 'err');
      return p.error;
    }
    if (!(p.changed > 0)) return null;
    // Read before the machine changes: the total belongs to the machine on screen.
    const total = p.fresh ? page.shownTotal() : null;
    const engine = page.engine();
    const my = ++machineSeq;
    try {
      await engine.setMachine(p.toml);
    } catch (e) {
      const why = t('你填的設定無法套用：') + messageOf(e);
      page.setup.setupStatus(why, 'err');
      return why;
    }
    page.setup.noteApplied({ total, fresh: p.fresh });
    if (my === machineSeq) syncController();
    showFileInForce(p.toml, t('你填的設定'), S.userFile, t('已套用你填的設定'));
    return null;
  }

  // --- a page started again --------------------------------------------------------

  // What the page's record keeps of this step (session-keep.js).
  function record() {
    const machine = S.loadedMachineToml !== null
      ? { toml: S.loadedMachineToml, name: S.loadedMachineName ?? '', user: S.userFile, label: $('machinename').textContent }
      : { id: machineId() };
    return { machine, chosen: S.machineChosen, controller: $('controller').value || null };
  }

  // Puts back the machine and the controller of a record, on a page without
  // a result: a machine text, else a template id, then the controller.
  async function restore(kept) {
    const engine = page.engine();
    if (!engine || kept === null || typeof kept !== 'object') return;
    await changesSettled();
    if (typeof kept.chosen === 'boolean') S.machineChosen = kept.chosen;
    const m = kept.machine ?? {};
    if (typeof m.toml === 'string' && m.toml !== '') {
      await tracked(async () => {
        page.advance();
        const my = ++machineSeq;
        try {
          await engine.setMachine(m.toml);
        } catch {
          return;
        }
        if (my !== machineSeq) return;
        syncController();
        const name = typeof m.name === 'string' ? m.name : '';
        showFileInForce(m.toml, name, m.user === true,
          typeof m.label === 'string' ? m.label : t('已載入設定檔 {name}。', { name }));
      })();
    } else if (typeof m.id === 'string' && m.id !== machineId() && selectMachine(m.id)) {
      await applyTemplate();
    }
    const sel = $('controller');
    const key = kept.controller;
    if (typeof key === 'string' && key !== sel.value && [...sel.options].some((o) => o.value === key)) {
      sel.value = key;
      await changeController();
    }
  }

  // --- wiring ----------------------------------------------------------------------------

  // Wires the step's controls; called once while the page starts, before the
  // engine exists.
  function wire() {
    for (const id of SELECTS) pickLevel(id);
    $('controller').addEventListener('change', () => { changeController(); });
    $('loadmachine').addEventListener('click', () => $('machinefile').click());
    $('machinefile').addEventListener('change', () => { loadMachineFile(); });
    $('clearmachine').addEventListener('click', () => { clearMachineFile(); });
  }

  return {
    newBatch: () => { S.autoShape = null; }, // a new batch: no template was switched to for it yet
    machineId,
    machineLabel,
    fillMenus,
    fillControllers,
    syncController,
    selectMachine,
    applyTemplate,
    showConfigShape,
    markStale,
    changeController,
    setupPanel,
    applyPending,
    record,
    restore,
    wire,
  };
}
