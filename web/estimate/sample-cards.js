// The built-in samples of the estimate page: one card per sample in the
// quick-start dialog, shown in the controller's variant (a sample the
// controller has no variant of is hidden), and the loading of a sample as a
// batch of one file with its comments in the page language.

import { t } from '../lib/i18n.js';
import { messageOf } from '../lib/format.js';
import { errorSpan } from '../lib/rich.js';
import { translateNcComments } from './nc-comments.js';

const $ = (id) => document.getElementById(id);
const show = (el, on) => { if (el) el.hidden = !on; };

const SAMPLES = [
  { fanuc: '01-cover-plate.nc', siemens: 'siemens/01-cover-plate.mpf', heidenhain: 'heidenhain/01-cover-plate.h',
    label: '蓋板・六支刀', desc: '多工序流程：面銑、粗銑口袋、精修、定位鑽、啄鑽、攻牙' },
  { fanuc: '02-canned-cycles.nc', siemens: 'siemens/02-canned-cycles.mpf', heidenhain: 'heidenhain/02-canned-cycles.h',
    label: '固定循環・78 孔', desc: '五種固定循環 —— 啄鑽退刀吃掉 22% 的時間，而 5114/5115 在程式裡看不到' },
  { fanuc: '03-arc-interpolated-holes.nc', siemens: 'siemens/03-arc-interpolated-holes.mpf',
    heidenhain: 'heidenhain/03-arc-interpolated-holes.h',
    label: '圓弧插補搪孔', desc: '小半徑圓弧：向心加速度把進給壓下來（v ≤ √(a·R)），吃掉八成的時間' },
  { fanuc: '04-dense-finishing.nc', siemens: 'siemens/04-dense-finishing.mpf', heidenhain: 'heidenhain/04-dense-finishing.h',
    label: '精修高段密度', desc: '0.05 mm 段長的 3D 曲面精修：光是控制器讀 block 的時間就佔了大半' },
  { fanuc: '05-macro-family.nc', siemens: 'siemens/05-macro-family.mpf', heidenhain: 'heidenhain/05-macro-family.h',
    label: '巨集族群化', desc: '巨集算出孔位：#100 與 WHILE，孔的座標不在檔案裡',
    other: { siemens: { desc: '變數算出孔位：DEF 與 FOR 迴圈，孔的座標不在檔案裡' },
      heidenhain: { desc: 'Q 參數算出孔位：Q 參數與 LBL 迴圈，孔的座標不在檔案裡' } } },
  { fanuc: '06-smoothing-modes.nc', siemens: 'siemens/06-smoothing-modes.mpf', heidenhain: null,
    label: 'G61 vs G64', desc: '同一條路徑，平滑模式讓工時不一樣', other: { siemens: { label: 'G60 vs G64' } } },
  { fanuc: '07-5axis-rtcp.nc', siemens: 'siemens/07-5axis-rtcp.mpf', heidenhain: 'heidenhain/07-5axis-rtcp.h',
    label: '五軸連動（RTCP）', desc: '旋轉軸連動時，刀尖的實際進給被壓低', machine: '5axis-table-table' },
];

// The sample's file, label and description for the selected controller, or
// null when that controller has none.
function variantOf(sample) {
  const key = $('controller').value || 'fanuc';
  const file = sample[key];
  if (!file) return null;
  const o = sample.other?.[key] ?? {};
  return { file, label: o.label ?? sample.label, desc: o.desc ?? sample.desc };
}

// `parts` are the page's other parts, read when called: `intake`, `result`
// (the result area), `chrome` (the page chrome) and `machine` (the machine step).
export function createSampleCards(state, parts) {
  const cards = [];

  // Makes the cards in the quick-start dialog and writes their texts.
  function wire() {
    for (const sample of SAMPLES) {
      const card = document.createElement('button');
      card.type = 'button';
      card.className = 'qs-sample-card';
      const name = document.createElement('span');
      name.className = 'qs-sample-name';
      const desc = document.createElement('span');
      desc.className = 'qs-sample-desc';
      card.append(name, desc);
      card.addEventListener('click', () => {
        parts.chrome.closeQuickstart();
        loadSample(sample, card);
      });
      $('qs-samples').append(card);
      cards.push({ sample, card, name, desc });
    }
    repaintSamples();
  }

  function repaintSamples() {
    for (const c of cards) {
      const v = variantOf(c.sample);
      show(c.card, v !== null);
      if (!v) continue;
      c.name.textContent = t(v.label);
      c.desc.textContent = t(v.desc);
    }
  }

  function clearActiveSample() {
    state.activeSample = null;
    for (const c of cards) {
      c.card.classList.remove('active');
      c.card.removeAttribute('aria-current');
    }
  }

  // The engine cannot start: no sample can run.
  function disableAll() {
    for (const c of cards) c.card.disabled = true;
  }

  // The controller changed: the active sample follows it, once a run in
  // flight has ended.
  function controllerChanged() {
    const active = state.activeSample;
    if (!active) return;
    if (!variantOf(active.sample)) clearActiveSample();
    else if (state.running) state.sampleAfterRun = true;
    else loadSample(active.sample, active.card);
  }

  // A run, or its cancel, has ended: the active sample a controller change
  // asked for meanwhile is loaded now.
  function runEnded() {
    if (!state.sampleAfterRun) return;
    state.sampleAfterRun = false;
    if (state.activeSample) loadSample(state.activeSample.sample, state.activeSample.card);
  }

  // A card is marked once its sample is taken; a sample refused during a run
  // changes nothing, the machine included.
  async function loadSample(sample, card) {
    const v = variantOf(sample);
    if (!v) return;
    if (state.running) {
      parts.intake.refuseBusy();
      return;
    }
    const ms = state.machineState;
    try {
      if (!state.engine) {
        $('hint').textContent = t('載入中…');
        await state.booting;
        if (!state.engine) return;
      }
      if (sample.machine) {
        if (ms.loadedMachineToml !== null) {
          $('samplenote').textContent = t('這支範例需要有運動鏈的機台。現在用的是你載入的設定 —— 沒有運動鏈的話，報告會標出刀尖位置算不出來。');
          show($('samplenote'), true);
        } else if ($('machine').value !== sample.machine) {
          if (parts.machine.selectMachine(sample.machine)) await parts.machine.applyTemplate();
        }
      } else {
        show($('samplenote'), false);
      }
      const response = await fetch(new URL(`./samples/${v.file}`, import.meta.url));
      if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
      const text = translateNcComments(await response.text(), state.lang);
      const name = v.file.split('/').pop();
      const file = new File([text], name);
      if (!(await parts.intake.take([file]))) return;
      clearActiveSample();
      card.classList.add('active');
      card.setAttribute('aria-current', 'true');
      state.activeSample = { sample, card };
      parts.intake.nameBatch(`${name} · ${t(v.desc)}`);
      parts.result.syncStatusBar();
      if (!$('run').disabled) $('run').click();
    } catch (e) {
      $('hint').replaceChildren(errorSpan(document, t('範例載入失敗：') + messageOf(e)));
    }
  }

  return { wire, repaintSamples, clearActiveSample, disableAll, controllerChanged, runEnded, loadSample };
}
