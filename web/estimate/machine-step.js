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
import { asSentence, messageOf, sentenceGap } from '../lib/format.js';
import { renderConfigShape } from '../machine/config-shape.js';
import { fittingTemplates, machineFit } from './setup-panel.js';

const $ = (id) => document.getElementById(id);
const show = (el, on) => { if (el) el.hidden = !on; };
const SELECTS = ['machineaxes', 'machine', 'machineclass'];

const noop = () => {};

function option(text, value, title) {
  const o = new Option(text, value);
  if (title) o.title = title;
  return o;
}

const setSelectsEnabled = (on) => { for (const id of SELECTS) $(id).disabled = !on; };

// Shows one of the three rows under the pickers: hint, loaded or error.
function showRow(which) {
  show($('machinehint'), which === 'hint');
  show($('machineloaded'), which === 'loaded');
  show($('machineerror'), which === 'error');
}

// The step of a page. Every machine change takes a number (`machineSeq`):
// an answer of an older change draws nothing. Every panel render takes a
// number (`panelSeq`), so that only the newest one draws.
// A machine file the engine refused, as step 2 says it: the refusal, then
// what stays in force, as two sentences of the page's language.
export function machineRefusal(name, msg, hadFile) {
  return {
    message: asSentence(t('無法載入 {name}：{msg}', { name, msg })),
    fallback: sentenceGap() + (hadFile ? t('先前載入的設定仍然有效。')
      : t('目前仍使用構型範本。設定檔的欄位名稱有誤時一律回報，不會套用預設值。')),
  };
}

export class MachineStep {
  // `S` is the page's machine state (read and written by the page as well),
  // `hooks` what the page lends the step: its engine client, its run number
  // and result, the refreshes of the parts it owns, and its pre-setup panel
  // (setup-panel.js's `createSetupPanel`).
  constructor(S, hooks) {
    this.S = S;
    this.page = {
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
    this.machineSeq = 0;
    this.panelSeq = 0;
    // Template texts by machine id: they never change while the page lives, so
    // the sketch, the panel and the candidate list share one fetch each.
    this.tomlCache = new Map();
    // The machine changes under way. A run waits for them, so that the panel's
    // entries go onto the machine the menus show, never onto the one before it.
    this.changing = new Set();
    // Controller choices sent to the engine and not yet answered: while there
    // is one, a machine change answered before it leaves the menu alone (the
    // user's choice is still on its way, and comes after).
    this.controllersSent = 0;

    const level = (e) => {
      const el = e.currentTarget;
      if (el.id !== 'machineclass') {
        this.S.machineChosen = true;
        this.S.autoShape = null;
        if (el.id === 'machineaxes') this.fillRotary(Number(el.value), null);
      }
      this.applyTemplate();
    };
    this.handlers = {
      level,
      controller: () => { this.changeController(); },
      loadMachine: () => $('machinefile').click(),
      machineFile: () => { this.loadMachineFile(); },
      clearMachine: () => { this.clearMachineFile(); },
    };
    this.wired = [];
  }

  async templateText(id) {
    const tomlCache = this.tomlCache;
    if (tomlCache.has(id)) return tomlCache.get(id);
    const engine = this.page.engine();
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
  machineId() {
    const id = $('machine').value;
    const cls = $('machineclass').value;
    return cls ? `${id}+${cls}` : id;
  }

  // The loaded machine's name, else the template's full name and the class.
  machineLabel() {
    const S = this.S;
    if (S.loadedMachineToml !== null) return S.loadedMachineName ?? '';
    const sel = $('machine');
    const base = S.templateName.get(sel.value) || sel.selectedOptions[0]?.textContent || sel.value;
    const cls = $('machineclass');
    return cls.value && cls.selectedOptions[0] ? `${base} · ${cls.selectedOptions[0].textContent}` : base;
  }

  // --- menus -----------------------------------------------------------------------------

  // Second level: the configurations with n axes; a one-item menu is not shown.
  fillRotary(n, want) {
    const sel = $('machine');
    const list = this.S.templateList.filter((m) => m.axes === n);
    sel.replaceChildren(...list.map((m) => option(m.rotary || m.name, m.id, m.suits)));
    sel.value = list.some((m) => m.id === want) ? want : (list[0]?.id ?? '');
    show($('rotaryfield'), list.length > 1);
  }

  // Fills the three levels from the engine's listings and applies the template
  // (not awaited). Throws when a listing cannot be had.
  fillMenus() {
    const S = this.S;
    const engine = this.page.engine();
    S.templateList = [...engine.templates()];
    S.templateName.clear();
    for (const m of S.templateList) S.templateName.set(m.id, m.name);
    const counts = [...new Set(S.templateList.map((m) => m.axes).filter((n) => n > 0))].sort((a, b) => a - b);
    $('machineaxes').replaceChildren(...counts.map((n) => option(t('{n} 軸', { n }), String(n))));
    // The default template's count, else the smallest count and its first entry.
    const def = S.templateList.find((m) => m.isDefault);
    const count = def?.axes || counts[0];
    $('machineaxes').value = String(count);
    this.fillRotary(count, def?.id);
    S.classList = [...engine.classes()];
    const cls = $('machineclass');
    const keep = cls.value;
    cls.replaceChildren(...S.classList.map((c) => option(c.name, c.id, c.suits)));
    cls.value = S.classList.some((c) => c.id === keep) ? keep
      : ((S.classList.find((c) => c.isDefault) ?? S.classList[0])?.id ?? '');
    show($('classfield'), true);
    this.applyTemplate();
  }

  // The controller menu, one option per engine controller, at the one in force.
  fillControllers() {
    const list = this.page.engine().controllers();
    $('controller').replaceChildren(...list.map((c) => option(c.name, c.key)));
    this.syncController();
  }

  // Brings the controller menu in line with the engine (a template or a machine
  // file may name its controller) and relabels the sample cards.
  syncController() {
    const key = this.page.engine()?.controller?.();
    const sel = $('controller');
    if (key && sel.value !== key && this.controllersSent === 0) sel.value = key;
    this.page.repaintSamples();
  }

  // Sets the three levels to a machine id (configuration, "+", class).
  selectMachine(id) {
    const S = this.S;
    const [conf, cls] = String(id).split('+');
    const m = S.templateList.find((x) => x.id === conf);
    if (!m) return false;
    $('machineaxes').value = String(m.axes);
    this.fillRotary(m.axes, conf);
    if (cls !== undefined && S.classList.some((c) => c.id === cls)) $('machineclass').value = cls;
    return true;
  }

  // --- applying a machine -------------------------------------------------------------

  // Holds a machine change until it settles.
  track(change) {
    const changing = this.changing;
    changing.add(change);
    change.finally(() => changing.delete(change)).catch(noop);
    return change;
  }

  async changesSettled() {
    while (this.changing.size > 0) await Promise.allSettled([...this.changing]);
  }

  // Applies the template of the menus: one engine call, one sketch, one panel.
  applyTemplate() {
    return this.track(this.applyTemplateNow());
  }

  async applyTemplateNow() {
    const S = this.S;
    const page = this.page;
    const engine = page.engine();
    if (!engine) return;
    page.advance();
    const my = ++this.machineSeq;
    // A result drawn while this applies comes from a run started after the
    // change, on this machine: only the one on screen now turns stale.
    const shown = page.result();
    const id = this.machineId();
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
      if (my === this.machineSeq) $('machinesuits').textContent = asSentence(t('範本載入失敗：{msg}', { msg: messageOf(e) }));
      return;
    }
    if (my !== this.machineSeq) return;
    // The engine holds the template alone: no entry is in force.
    page.setup?.noteApplied(null);
    this.syncController();
    const text = await this.templateText(id);
    if (my !== this.machineSeq) return;
    this.showConfigShape(text);
    if (page.result() === shown) this.markStale(page.ranLabel());
    await this.setupPanel(undefined, text);
  }

  // The sketch of the machine in force; an empty box when there is no text.
  async showConfigShape(text) {
    const box = $('machineshape');
    let machine = text;
    if (typeof machine !== 'string') {
      const my = this.machineSeq;
      machine = this.S.loadedMachineToml ?? await this.templateText(this.machineId());
      if (my !== this.machineSeq) return;
    }
    if (typeof machine === 'string' && machine !== '') renderConfigShape(box, machine);
    else box.replaceChildren();
  }

  // What the stale note says: the machine when its name changed, else the
  // controller when that changed, else that the settings changed; never the
  // same name twice.
  staleText(was) {
    const now = this.machineLabel();
    if (was !== now) return t('這份報告與這條路徑是用「{was}」算的，現在選的是「{now}」—— 重算才會更新。', { was, now });
    const ranWith = this.page.ranController();
    const ctl = $('controller').selectedOptions[0]?.textContent ?? '';
    if (ranWith && ctl && ranWith !== ctl) {
      return t('這份報告與這條路徑是用「{was}」讀的，現在選的是「{now}」—— 重算才會更新。', { was: ranWith, now: ctl });
    }
    return t('這份報告與這條路徑是用之前的設定算的 —— 重算才會更新。');
  }

  // Marks the result on screen as computed with machine `was`; without `was`
  // or a visible verdict the mark is removed.
  markStale(was) {
    const col = $('colout');
    if (was && !$('verdict').hidden) {
      col.classList.add('stale');
      $('stalenote').textContent = this.staleText(was);
      show($('stalenote'), true);
    } else {
      col.classList.remove('stale');
      show($('stalenote'), false);
    }
  }

  // A controller chosen by the user, run to its end.
  changeController() {
    return this.track(this.changeControllerNow());
  }

  async changeControllerNow() {
    const page = this.page;
    const engine = page.engine();
    if (!engine) return;
    page.advance();
    ++this.controllersSent;
    try {
      await engine.setController($('controller').value);
    } catch (e) {
      --this.controllersSent;
      this.syncController();
      page.reportEngineError(e);
      return;
    }
    --this.controllersSent;
    this.markStale(page.ranLabel());
    this.setupPanel();
    this.syncController();
    page.refresh();
    page.controllerChanged();
    await this.showMachineWarning();
  }

  // A machine text the engine took: the user's file (`applied` false), or the
  // panel's entries on top of the machine under them; the menus wait until
  // it is dropped. Its name and note are drawn in the page's language.
  showFileInForce(text, applied) {
    const S = this.S;
    if (!applied) this.page.setup?.noteApplied(null);
    S.loadedMachineToml = text;
    S.applied = applied;
    S.loadedMachineName = applied ? t('你填的設定') : S.fileName ?? '';
    const name = $('machinename');
    name.textContent = applied ? asSentence(t('已套用你填的設定')) : t('已載入設定檔 {name}。', { name: S.fileName ?? '' });
    name.className = 'ok';
    setSelectsEnabled(false);
    this.page.refresh();
    showRow('loaded');
    this.showConfigShape(text);
  }

  // What the engine says the machine file in force will not do (a controller
  // word it did not take, and the controller it reads programs in instead),
  // after the file's name in the warning style; asked again after the
  // controller changes. Nothing while a template is in force.
  async showMachineWarning() {
    const engine = this.page.engine();
    if (!engine || this.S.loadedMachineToml === null) return;
    const my = this.machineSeq;
    let warning = null;
    try {
      warning = await engine.machineWarning();
    } catch {
      warning = null;
    }
    if (my !== this.machineSeq || this.S.loadedMachineToml === null || !warning) return;
    const name = $('machinename');
    const S = this.S;
    const base = S.applied ? asSentence(t('已套用你填的設定')) : t('已載入設定檔 {name}。', { name: S.fileName ?? '' });
    name.textContent = base + sentenceGap() + warning;
    name.className = 'warn';
  }

  // The template of the menus in force again, as the engine has it: the
  // menus open, the suitability row shown.
  showTemplateInForce() {
    const S = this.S;
    this.page.setup?.noteApplied(null);
    S.loadedMachineToml = null;
    S.loadedMachineName = null;
    S.applied = false;
    setSelectsEnabled(true);
    showRow('hint');
    this.page.refresh();
    this.showConfigShape();
  }

  loadMachineFile() {
    return this.track(this.loadMachineFileNow());
  }

  async loadMachineFileNow() {
    const input = $('machinefile');
    const file = input.files?.[0];
    const page = this.page;
    const engine = page.engine();
    try {
      if (!file || !engine) return;
      page.advance();
      const my = ++this.machineSeq;
      const hadFile = this.S.loadedMachineToml !== null;
      let text;
      try {
        text = await file.text();
        // A machine change made while the file was read (the way back to the
        // template, another file) is the newer one: this file stays out of the engine.
        if (my !== this.machineSeq) return;
        await engine.setMachine(text);
      } catch (e) {
        if (my !== this.machineSeq) return;
        // The fallback sentence follows the engine's message. A file gone
        // since it was chosen fails in the browser's words: the page's own.
        const gone = e?.name === 'NotFoundError' || e?.name === 'NotReadableError';
        const why = gone ? t('讀不到這個檔案（可能已被移動、改名或刪除）') : messageOf(e);
        const { message, fallback } = machineRefusal(file.name, why, hadFile);
        $('machineerrmsg').textContent = message;
        $('machinefallback').textContent = fallback;
        showRow('error');
        // The file in force stays, and so does its row with the way back to the template.
        if (hadFile) show($('machineloaded'), true);
        return;
      }
      if (my !== this.machineSeq) return;
      this.syncController();
      this.S.fileToml = text;
      this.S.fileName = file.name;
      this.showFileInForce(text, false);
      await this.showMachineWarning();
      this.markStale(page.ranLabel());
      this.setupPanel();
    } finally {
      // The same file can be chosen again after editing.
      input.value = '';
    }
  }

  // "Back to the template": the engine drops the file, the menus' template applies.
  clearMachineFile() {
    return this.track(this.clearMachineFileNow());
  }

  async clearMachineFileNow() {
    const S = this.S;
    const engine = this.page.engine();
    if (!engine) return;
    ++this.machineSeq;
    try {
      await engine.clearMachine();
    } catch (e) {
      this.page.reportEngineError(e);
    }
    S.loadedMachineToml = null;
    S.loadedMachineName = null;
    S.fileToml = null;
    S.fileName = null;
    S.applied = false;
    setSelectsEnabled(true);
    showRow('hint');
    show($('samplenote'), false);
    await this.applyTemplate();
  }

  // --- pre-setup panel host -------------------------------------------------------------

  // Candidate templates when the machine lacks an axis (every configuration in
  // the current class) or is too short (every class of this configuration);
  // null when a text cannot be had.
  async candidatesFor(fit) {
    const S = this.S;
    const cls = $('machineclass').value;
    const conf = $('machine').value;
    const list = fit.missing.length > 0
      ? S.templateList.map((m) => ({ id: cls ? `${m.id}+${cls}` : m.id, name: m.name }))
      : S.classList.map((c) => ({ id: `${conf}+${c.id}`, name: c.name }));
    const texts = await Promise.all(list.map((c) => this.templateText(c.id)));
    if (texts.some((x) => x === null)) return null;
    return list.map((c, i) => ({ ...c, toml: texts[i] }));
  }

  // Picking a candidate of the fit box: the menus go to it and the run starts.
  async pick(id) {
    if (!this.selectMachine(id)) return;
    this.S.machineChosen = true;
    this.S.autoShape = null;
    await this.applyTemplate();
    this.page.run();
  }

  // Draws the panel for the latest Requirements on the machine in force; after
  // a run with its travel and figures. `baseText` spares a fetch when the
  // caller has the template text already.
  async setupPanel(run, baseText) {
    const S = this.S;
    const reqs = S.scanned;
    const engine = this.page.engine();
    if (!reqs || !engine) return;
    const my = ++this.panelSeq;
    const machineAt = this.machineSeq;
    const fileInForce = S.loadedMachineToml !== null;
    // The entries go onto the machine under them, never onto the machine
    // they built: an emptied field gives that machine's value back.
    const base = S.fileToml ?? (typeof baseText === 'string' ? baseText : await this.templateText(this.machineId()));
    if (!base || my !== this.panelSeq || machineAt !== this.machineSeq) return;
    const fit = machineFit(reqs, base);
    let candidates = null;
    if ((fit.missing.length > 0 || fit.overrun.length > 0) && !fileInForce) {
      candidates = await this.candidatesFor(fit);
      if (my !== this.panelSeq || machineAt !== this.machineSeq) return;
    }
    if (candidates && fit.missing.length > 0 && !S.machineChosen) {
      const fitting = fittingTemplates(reqs, candidates);
      if (fitting.length === 1 && this.selectMachine(fitting[0].id)) {
        S.autoShape = fitting[0].name;
        this.applyTemplate();
        return;
      }
    }
    this.page.setup.renderSetup({
      reqs,
      travel: run?.travel ?? [],
      limits: run?.limits,
      summary: run?.summary,
      semantics: run?.semantics,
      baseToml: base,
      fileLoaded: S.fileToml !== null,
      candidates,
      pick: (id) => { this.pick(id); },
      autoShape: S.autoShape,
    });
  }

  // Loads the panel's entries into the engine, the first step of every run,
  // once the machine changes under way have settled. Resolves to null when the run goes on, else to the reason that stops it
  // (also shown on the panel): the entries cannot form a machine file, or the
  // engine refused the file they formed.
  async applyPending() {
    const page = this.page;
    await this.changesSettled();
    const p = page.setup.pendingMachine();
    // Only entries that reached the engine are the user's values in force.
    page.setup.noteApplied(null);
    if (!p) return null;
    if (p.error) {
      page.setup.setupStatus(p.error, 'err');
      return p.error;
    }
    const S = this.S;
    // Nothing typed and nothing applied: the machine in force stays.
    if (!(p.changed > 0) && !S.applied) return null;
    // Read before the machine changes: the total belongs to the machine on screen.
    const total = p.fresh ? page.shownTotal() : null;
    const engine = page.engine();
    const my = ++this.machineSeq;
    try {
      // Entries emptied since they were applied: the machine under them again.
      if (!(p.changed > 0)) await (S.fileToml !== null ? engine.setMachine(S.fileToml) : engine.setTemplate(this.machineId()));
      else await engine.setMachine(p.toml);
    } catch (e) {
      const why = t('你填的設定無法套用：') + messageOf(e);
      page.setup.setupStatus(why, 'err');
      return why;
    }
    page.setup.noteApplied({ total, fresh: p.fresh });
    if (my === this.machineSeq) this.syncController();
    if (p.changed > 0) this.showFileInForce(p.toml, true);
    else if (S.fileToml !== null) this.showFileInForce(S.fileToml, false);
    else this.showTemplateInForce();
    return null;
  }

  // --- a page started again --------------------------------------------------------

  // What the page's record keeps of this step (session-keep.js).
  record() {
    const S = this.S;
    // Names, not drawn notes: a page in another language draws them anew.
    const machine = S.loadedMachineToml !== null
      ? { toml: S.loadedMachineToml, file: S.fileToml, name: S.fileName ?? '', applied: S.applied, id: this.machineId() }
      : { id: this.machineId() };
    return { machine, chosen: S.machineChosen, controller: $('controller').value || null };
  }

  // Puts back the machine and the controller of a record, on a page without
  // a result: a machine text, else a template id, then the controller.
  async restore(kept) {
    const engine = this.page.engine();
    if (!engine || kept === null || typeof kept !== 'object') return;
    await this.changesSettled();
    if (typeof kept.chosen === 'boolean') this.S.machineChosen = kept.chosen;
    const m = kept.machine ?? {};
    if (typeof m.toml === 'string' && m.toml !== '') {
      // The menus name the template under entries applied to it.
      if (typeof m.id === 'string' && m.id !== this.machineId()) this.selectMachine(m.id);
      await this.track(this.restoreMachineNow(engine, m));
    } else if (typeof m.id === 'string' && m.id !== this.machineId() && this.selectMachine(m.id)) {
      await this.applyTemplate();
    }
    const sel = $('controller');
    const key = kept.controller;
    if (typeof key === 'string' && key !== sel.value && [...sel.options].some((o) => o.value === key)) {
      sel.value = key;
      await this.changeController();
    }
  }

  // The kept machine text `m` into the engine and onto the step.
  async restoreMachineNow(engine, m) {
    this.page.advance();
    const my = ++this.machineSeq;
    try {
      await engine.setMachine(m.toml);
    } catch {
      return;
    }
    if (my !== this.machineSeq) return;
    this.syncController();
    const S = this.S;
    const applied = m.applied === true;
    // Under applied entries lies the user's file when the record holds it,
    // else the template of the menus.
    const file = applied ? m.file : m.toml;
    S.fileToml = typeof file === 'string' && file !== '' ? file : null;
    S.fileName = S.fileToml !== null && typeof m.name === 'string' ? m.name : null;
    this.showFileInForce(m.toml, applied);
    await this.showMachineWarning();
  }

  // --- wiring ----------------------------------------------------------------------------

  // Wires the step's controls; called once while the page starts, before the
  // engine exists.
  connect() {
    const h = this.handlers;
    this.wired = [
      ...SELECTS.map((id) => [$(id), 'change', h.level]),
      [$('controller'), 'change', h.controller],
      [$('loadmachine'), 'click', h.loadMachine],
      [$('machinefile'), 'change', h.machineFile],
      [$('clearmachine'), 'click', h.clearMachine],
    ];
    for (const [target, type, fn] of this.wired) target.addEventListener(type, fn);
  }

  // A new batch: no template was switched to for it yet.
  newBatch() {
    this.S.autoShape = null;
  }

  disconnect() {
    for (const [target, type, fn] of this.wired) target.removeEventListener(type, fn);
    this.wired = [];
  }

  dispose() {
    this.disconnect();
  }
}
