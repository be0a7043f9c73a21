// The controls of the 3-D view's toolbar and play bar: icon buttons drawn as
// inline SVG paths (no icon font, emoji or image file), toggle buttons and
// labelled groups; and the view's fixed selection colour.

// Selection red of the highlight, the tool tip and the over-travel box; not
// themed, and no data colour uses red.
export const SELECT_RED = '#ff4438';

const SVG = 'http://www.w3.org/2000/svg';

// A 16 x 16 icon, one path per part; a part starting "F " is filled.
export function icon(parts) {
  const svg = document.createElementNS(SVG, 'svg');
  for (const [k, v] of [['viewBox', '0 0 16 16'], ['width', '16'], ['height', '16'], ['fill', 'none'], ['stroke', 'currentColor'],
    ['stroke-width', '1.3'], ['stroke-linejoin', 'round'], ['stroke-linecap', 'round'], ['aria-hidden', 'true'], ['focusable', 'false']])
    svg.setAttribute(k, v);
  for (const part of parts) {
    const filled = part.startsWith('F ');
    const path = document.createElementNS(SVG, 'path');
    path.setAttribute('d', filled ? part.slice(2) : part);
    if (filled) path.setAttribute('fill', 'currentColor');
    svg.append(path);
  }
  return svg;
}

// A button with a text or an icon; with `pressed` it is a toggle whose state
// changes only through setPressed.
export function button(text, title, onClick, pressed, aria) {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'view-btn';
  if (typeof text === 'string') b.textContent = text;
  else {
    b.append(text);
    b.classList.add('view-btn-icon');
  }
  if (title) b.title = title;
  if (aria) b.setAttribute('aria-label', aria);
  b.addEventListener('click', onClick);
  if (pressed !== undefined) {
    b.setPressed = (v) => {
      b.classList.toggle('on', !!v);
      b.setAttribute('aria-pressed', v ? 'true' : 'false');
    };
    b.setPressed(pressed);
  }
  return b;
}

export function group(label) {
  const g = document.createElement('div');
  g.className = 'view-group';
  g.setAttribute('role', 'group');
  g.setAttribute('aria-label', label);
  return g;
}

const CUBE = 'M8 1.6L13.5 4.8L13.5 11.2L8 14.4L2.5 11.2L2.5 4.8Z M8 8L2.5 4.8 M8 8L13.5 4.8 M8 8L8 14.4';
export const ICONS = {
  iso: [CUBE],
  top: ['F M8 1.6L13.5 4.8L8 8L2.5 4.8Z', CUBE],
  front: ['F M2.5 4.8L8 8L8 14.4L2.5 11.2Z', CUBE],
  right: ['F M8 8L13.5 4.8L13.5 11.2L8 14.4Z', CUBE],
  flip: ['F M6.9 2.8L6.9 13.2L1.9 8Z', 'M9.1 2.8L9.1 13.2L14.1 8Z', 'M8 1.4V14.6'],
  fit: ['M2 5.5V2h3.5 M10.5 2H14v3.5 M14 10.5V14h-3.5 M5.5 14H2v-3.5'],
  home: ['M4 3.4v9.2', 'F M12.6 3.4L6.2 8l6.4 4.6z'],
  back: ['M10 4.2L6.2 8 10 11.8'],
  play: ['F M5.2 3.4L12.6 8 5.2 12.6z'],
  pause: ['F M5.6 3.7h1.7v8.6H5.6z', 'F M8.7 3.7h1.7v8.6H8.7z'],
  forward: ['M6.2 4.2L10 8l-3.8 3.8'],
  step: ['M2.6 4.3h6', 'M2.6 8h6', 'M2.6 11.7h6', 'F M10.6 5.6L13.2 8l-2.6 2.4z'],
  stop: ['F M4.2 4.2h7.6v7.6H4.2z'],
};
