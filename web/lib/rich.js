// Rich texts: the few page texts that carry <strong>, <code> or <br>. The
// markup of the translated text is rebuilt as elements; every other piece of
// it, and every substituted value, goes in as a text node, so a value holding
// "<", "&" or a quote shows literally. This is the only module that turns a
// text into elements; everything else sets textContent.

import { t } from './i18n.js';

const TAG = /<(\/?)(strong|code|br)\s*\/?>/g;

// Splits one piece of text at its {name} placeholders: known names become the
// value's text, unknown ones stay as written.
function appendText(doc, parent, text, vars) {
  if (!text) return;
  let out = text;
  if (vars && typeof vars === 'object') {
    const names = Object.keys(vars);
    if (names.length) {
      const pattern = new RegExp('\\{(' + names.map((n) => n.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('|') + ')\\}', 'g');
      out = text.replace(pattern, (_, name) => String(vars[name]));
    }
  }
  parent.appendChild(doc.createTextNode(out));
}

// Replaces the children of `el` with the page-language form of the Chinese
// text `zh`, placeholders filled from `vars`.
export function setRich(el, zh, vars) {
  const doc = el.ownerDocument;
  const template = t(zh);
  while (el.firstChild) el.removeChild(el.firstChild);
  const stack = [el];
  let last = 0;
  TAG.lastIndex = 0;
  for (let m = TAG.exec(template); m; m = TAG.exec(template)) {
    appendText(doc, stack[stack.length - 1], template.slice(last, m.index), vars);
    last = TAG.lastIndex;
    const [, closing, name] = m;
    const top = stack[stack.length - 1];
    if (name === 'br') {
      top.appendChild(doc.createElement('br'));
    } else if (closing) {
      if (stack.length > 1 && top.localName === name) stack.pop();
    } else {
      const child = doc.createElement(name);
      top.appendChild(child);
      stack.push(child);
    }
  }
  appendText(doc, stack[stack.length - 1], template.slice(last), vars);
  return el;
}

// A text in the page's error style.
export function errorSpan(doc, text) {
  const s = doc.createElement('span');
  s.className = 'err';
  s.textContent = text;
  return s;
}
