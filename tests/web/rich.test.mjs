// Rich texts: the markup of the translated text becomes elements, every
// value stays text.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { DICT, setLang } from '../../web/lib/i18n.js';
import { setRich } from '../../web/lib/rich.js';

// Just enough of a document to see what rich.js builds.
class Node {
  constructor(doc, name, text) {
    Object.assign(this, { ownerDocument: doc, localName: name, text, children: [] });
  }
  get firstChild() { return this.children[0] ?? null; }
  appendChild(c) { this.children.push(c); return c; }
  removeChild(c) { this.children.splice(this.children.indexOf(c), 1); return c; }
  // Serialises the tree; text is escaped, so markup in a value would show as &lt;.
  get html() {
    if (this.localName === '#text') return this.text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/"/g, '&quot;');
    const inner = this.children.map((c) => c.html).join('');
    return this.localName === 'br' ? '<br>' : this.localName === 'root' ? inner : `<${this.localName}>${inner}</${this.localName}>`;
  }
}
const doc = {
  createTextNode: (s) => new Node(doc, '#text', s),
  createElement: (n) => new Node(doc, n),
};
const el = () => new Node(doc, 'root');

const KEY = '這支程式<strong>回了 {n} 次參考點</strong>，那幾段的距離會跟著刀長變，所以刀長會影響工時。報告的「絕對位置」也會少算一支刀長。';

test('markup of the text becomes elements, values stay text', () => {
  setLang('zh-Hant');
  assert.equal(setRich(el(), KEY, { n: 3 }).html, KEY.replace('{n}', '3'));
  assert.equal(setRich(el(), KEY, { n: '<img src=x onerror=alert(1)> & "q"' }).html,
    KEY.replace('{n}', '&lt;img src=x onerror=alert(1)> &amp; &quot;q&quot;'));
  // placeholders without a value stay as written
  assert.equal(setRich(el(), KEY).html, KEY);
  const br = setRich(el(), 'a<br>b<code>#500</code>');
  assert.deepEqual(br.children.map((c) => c.localName), ['#text', 'br', '#text', 'code']);
});

test('the translated text is the one rendered, and old children are replaced', () => {
  DICT.en.set('測試<strong>{x}</strong>', 'Test <strong>{x}</strong> done');
  try {
    setLang('en');
    const target = el();
    target.appendChild(doc.createTextNode('old'));
    assert.equal(setRich(target, '測試<strong>{x}</strong>', { x: 'a<b' }).html, 'Test <strong>a&lt;b</strong> done');
  } finally {
    DICT.en.delete('測試<strong>{x}</strong>');
    setLang('zh-Hant');
  }
});

test('markup that is not one of the three tags stays text', () => {
  assert.equal(setRich(el(), '<em>x</em> <script>y</script>').html, '&lt;em>x&lt;/em> &lt;script>y&lt;/script>');
});
