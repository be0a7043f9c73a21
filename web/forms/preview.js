// The plain-language preview of what a form will send: one line per field,
// its label as the page shows it and the value typed, set as text.

function labelText(doc, id) {
  const label = doc.querySelector(`label[for="${id}"]`);
  if (!label) return id;
  const copy = label.cloneNode(true);
  for (const mark of copy.querySelectorAll('.req')) mark.remove();
  return copy.textContent.replace(/\s+/g, ' ').trim();
}

// `entered`: [element id, value] pairs in the order of the form on screen.
export function renderPreview(el, entered) {
  const doc = el.ownerDocument;
  const empty = el.hasAttribute('data-empty') ? el.getAttribute('data-empty') : '—';
  const lines = entered.map(([id, value]) => {
    const shown = value === null || value === undefined || value === '' ? empty : String(value);
    return `${labelText(doc, id)}\u3000${shown}`;
  });
  el.textContent = lines.join('\n');
}
