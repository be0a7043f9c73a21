// The body of a function run in the estimate page (not a module): the status
// bar's cells, each by its id or its last class with its whole text, the
// text that shows (the characters inside its box, and "…" when some are cut
// off), its width and whether a cut shows an ellipsis; and what is wrong with
// them at the page's width: the run state not whole, a cell outside the bar
// or cut without "…", and, in one row (above 840 px), a cell giving way
// before those of lower rank have gone (the privacy note first, then the
// version, then the file, controller and machine). The browser checks and
// the desktop window's checks both run it.
const bar = document.querySelector('.app-statusbar');
const barBox = bar.getBoundingClientRect();
const cells = {};
for (const cell of bar.children) {
  if (cell.getAttribute('aria-hidden') === 'true') continue;
  const box = cell.getBoundingClientRect();
  const walk = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
  let shown = '';
  let cut = false;
  for (let node = walk.nextNode(); node; node = walk.nextNode()) {
    for (let i = 0; i < node.length; ++i) {
      const range = document.createRange();
      range.setStart(node, i);
      range.setEnd(node, i + 1);
      const q = range.getBoundingClientRect();
      if (q.width === 0 || (q.right <= box.right + 0.5 && q.left >= box.left - 0.5)) shown += node.data[i];
      else cut = true;
    }
  }
  cells[cell.id || cell.classList[cell.classList.length - 1]] = {
    whole: cell.textContent.replace(/\s+/g, ' ').trim(),
    shown: shown.replace(/\s+/g, ' ').trim() + (cut ? '…' : ''),
    cut,
    width: box.width,
    ellipsis: getComputedStyle(cell).textOverflow === 'ellipsis',
    inside: box.top >= barBox.top - 0.5 && box.bottom <= barBox.bottom + 0.5,
  };
}
const problems = [];
for (const key of ['sb-file', 'sb-controller', 'sb-machine', 'sb-status', 'sb-note', 'sb-version']) {
  if (!cells[key]) problems.push(`no cell ${key}`);
}
const status = cells['sb-status'];
if (status && (status.cut || status.shown !== status.whole || status.width < 1)) {
  problems.push(`the run state shows ${JSON.stringify(status.shown)} of ${JSON.stringify(status.whole)}`);
}
for (const [key, c] of Object.entries(cells)) {
  if (!c.inside) problems.push(`${key} leaves the bar`);
  if (c.cut && !c.ellipsis) problems.push(`${key} is cut without "…"`);
}
if (innerWidth > 840) {
  const gone = (key) => cells[key] !== undefined && cells[key].width < 0.5;
  const given = (key) => cells[key] !== undefined && (cells[key].cut || cells[key].width < 0.5);
  if (given('sb-version') && !gone('sb-note')) problems.push('the version gives way before the privacy note is gone');
  for (const key of ['sb-file', 'sb-controller', 'sb-machine']) {
    if (given(key) && !(gone('sb-note') && gone('sb-version'))) problems.push(`${key} gives way before the note and the version are gone`);
  }
}
return { cells, problems, height: barBox.height, bottom: barBox.bottom };
