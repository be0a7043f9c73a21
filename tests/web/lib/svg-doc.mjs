// A tiny stand-in for the document calls the sketch module makes
// (createElementNS, createElement, setAttribute, appendChild, textContent,
// replaceChildren), so its element trees can be checked under node.

class Node {
  constructor(ns, tag) {
    this.namespaceURI = ns;
    this.tagName = tag;
    this.attributes = new Map();
    this.children = [];
    this.textContent = '';
    this.hidden = true;
    this.className = '';
  }

  setAttribute(name, value) {
    if (typeof value !== 'string') throw new TypeError(`${name}: ${typeof value}, not a string`);
    this.attributes.set(name, value);
  }

  getAttribute(name) {
    return this.attributes.has(name) ? this.attributes.get(name) : null;
  }

  appendChild(child) {
    this.children.push(child);
    return child;
  }

  replaceChildren(...nodes) {
    this.children = nodes;
  }

  // Every element below this one, depth first.
  *walk() {
    for (const c of this.children) {
      yield c;
      yield* c.walk();
    }
  }
}

export function fakeDocument() {
  const doc = {
    createElementNS: (ns, tag) => Object.assign(new Node(ns, tag), { ownerDocument: doc }),
    createElement: (tag) => Object.assign(new Node('http://www.w3.org/1999/xhtml', tag), { ownerDocument: doc }),
  };
  return doc;
}

// The drawing as plain rows: [tag, class, the geometry attributes], text
// as the last field of a text element.
export function shapes(svg) {
  const rows = [];
  for (const e of svg.walk()) {
    if (e.tagName === 'title') continue;
    const geometry = [...e.attributes].filter(([k]) => k !== 'class').map(([k, v]) => `${k}=${v}`).join(' ');
    rows.push(e.tagName === 'text' ? [e.tagName, e.getAttribute('class'), geometry, e.textContent]
      : [e.tagName, e.getAttribute('class'), geometry]);
  }
  return rows;
}
