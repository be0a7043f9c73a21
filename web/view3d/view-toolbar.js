// The 3-D view's toolbar (colour modes, standard views, display toggles and
// the hint line), its colour legend, and the two settings it remembers in
// the browser's storage: the colour mode and the display toggles.

import { t } from '../lib/i18n.js';
import { CAUSE_STYLE, MOTION_STYLE } from './path-decode.js';
import { button, group, icon, ICONS } from './view-widgets.js';

export const COLOR_KEY = 'tarn.view3d_color';
export const SHOW_KEY = 'tarn.view3d_show';

function readStorage(key) {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function writeStorage(key, value) {
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch {
    // A blocked storage only loses the remembered setting.
  }
}

// The stored toggles as an object; anything else counts as empty.
function readShow() {
  try {
    const v = JSON.parse(readStorage(SHOW_KEY) ?? 'null');
    return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
  } catch {
    return {};
  }
}

// The stored colour mode: exactly "cause", else "motion".
export const storedColorMode = () => (readStorage(COLOR_KEY) === 'cause' ? 'cause' : 'motion');

const VIEW_BUTTONS = [
  ['ISO', ICONS.iso, '等角視圖', '等角'], ['TOP', ICONS.top, '上視（沿 -Z 看）', '上'],
  ['FRONT', ICONS.front, '前視（沿 +Y 看）', '前'], ['RIGHT', ICONS.right, '右視（沿 -X 看）', '右'],
  ['FLIP', ICONS.flip, '從對面看（上↔下、前↔後、右↔左）', '反轉'], ['FIT', ICONS.fit, '把全部路徑擺回畫面裡（角度不變）', '全部'],
];
const TOGGLES = [
  ['grid', '格線', '顯示或隱藏地面格線'], ['box', '外框', '顯示或隱藏路徑的外接方框'],
  ['origin', '工件原點', '顯示或隱藏程式座標的原點（G54 的零點）'],
  ['ahead', '未走', '播放中把還沒走到的路徑畫成淡色（看得到才點得到）'],
];

export class ViewToolbar {
  // `geo` gives the legend's entries, `rapidHex` the resolved rapid colour;
  // `views` maps the view names to actions; `onColorMode(mode)`,
  // `onToggle(id, shown)` and `onLegend()` report to the viewer.
  constructor(host, { geo, rapidHex, views, onColorMode, onToggle, onLegend }) {
    this.host = host;
    this.geo = geo;
    this.rapidHex = rapidHex;
    this.onLegend = onLegend;
    const bar = document.createElement('div');
    bar.className = 'view-bar';
    this.el = bar;
    const modes = group(t('上色模式'));
    this.modeButtons = {
      motion: button(t('運動'), t('依動作上色（快速移動／直線切削／圓弧切削）—— CAM 的慣用配色'), () => onColorMode('motion'), false),
      cause: button(t('進給分析'), t('依主導限制上色 —— 一眼看出哪一段在拖時間'), () => onColorMode('cause'), false),
    };
    modes.append(this.modeButtons.motion, this.modeButtons.cause);
    const sep = document.createElement('span');
    sep.className = 'view-sep';
    bar.append(modes, sep);
    for (const [key, ic, title, aria] of VIEW_BUTTONS) bar.append(button(icon(ic), t(title), () => views[key](), undefined, t(aria)));

    // Display toggles: a stored boolean sets the start, a click stores the
    // new state beside the other members.
    const stored = readShow();
    this.shown = {};
    for (const [id, label, title] of TOGGLES) {
      this.shown[id] = typeof stored[id] === 'boolean' ? stored[id] : true;
      const b = button(t(label), t(title), () => {
        this.shown[id] = !this.shown[id];
        b.setPressed(this.shown[id]);
        const obj = readShow();
        obj[id] = this.shown[id];
        writeStorage(SHOW_KEY, JSON.stringify(obj));
        onToggle(id, this.shown[id]);
      }, this.shown[id]);
      bar.append(b);
    }

    this.hint = document.createElement('span');
    this.hint.className = 'view-legend';
    bar.append(this.hint);
    this.coarse = globalThis.matchMedia ? globalThis.matchMedia('(pointer: coarse)') : null;
    this.focusTitle = '';
    this.renderHint = () => {
      const pointer = this.coarse?.matches ? t('單指旋轉 · 雙指平移縮放') : t('左鍵平移 · 右鍵旋轉 · 滾輪縮放（往游標方向）');
      this.hint.textContent = this.focusTitle || pointer;
    };
    // While a titled control has the keyboard focus, the hint shows its title.
    this.onFocusIn = (e) => {
      const el = e.target;
      this.focusTitle = el instanceof HTMLElement && el.tagName === 'BUTTON' && el.title ? el.title : '';
      this.renderHint();
    };
    this.onFocusOut = () => {
      this.focusTitle = '';
      this.renderHint();
    };
    this.renderHint();

    this.swatches = document.createElement('div');
    this.swatches.className = 'view-swatches';
  }

  connect() {
    this.coarse?.addEventListener('change', this.renderHint);
    this.host.addEventListener('focusin', this.onFocusIn);
    this.host.addEventListener('focusout', this.onFocusOut);
  }

  disconnect() {
    this.coarse?.removeEventListener('change', this.renderHint);
    this.host.removeEventListener('focusin', this.onFocusIn);
    this.host.removeEventListener('focusout', this.onFocusOut);
  }

  // Pressed states and legend of a colour mode; the mode is remembered.
  setColorMode(mode) {
    this.modeButtons.motion.setPressed(mode === 'motion');
    this.modeButtons.cause.setPressed(mode === 'cause');
    this.renderLegend(mode);
    writeStorage(COLOR_KEY, mode);
  }

  // Only what the program uses gets an entry; the cause legend always ends
  // with the rapids, which are not attributed.
  renderLegend(mode) {
    const swatch = (colorHex, label) => {
      const s = document.createElement('span');
      s.className = 'view-swatch';
      const i = document.createElement('i');
      i.style.background = colorHex;
      s.append(i, document.createTextNode(label));
      return s;
    };
    this.swatches.replaceChildren();
    if (mode === 'cause') {
      for (const c of this.geo.causesSeen) this.swatches.append(swatch(CAUSE_STYLE[c].color, t(CAUSE_STYLE[c].label)));
      this.swatches.append(swatch(this.rapidHex, t('快速移動（不參與歸因）')));
    } else {
      for (const s of this.geo.motionsSeen) this.swatches.append(swatch(MOTION_STYLE[s].color, t(MOTION_STYLE[s].label)));
    }
    this.onLegend?.();
  }

  dispose() {
    this.disconnect();
    this.el.remove();
    this.swatches.remove();
  }
}
