// Opens an HTML report with operations in Debian's chromium (driven by
// playwright-core) under the document's own security policy and checks what
// a reader sees: the first pane only, then only pane 1 after its label is
// clicked, every pane when printed; no console message, no page error, and
// no request that leaves the file.
//
// usage: node tabs.mjs <report.html> <operation count>

import { chromium } from 'playwright-core';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [file, countText] = process.argv.slice(2);
const operations = Number(countText);
if (!file || !Number.isInteger(operations) || operations < 1) {
  console.error('usage: node tabs.mjs <report.html> <operation count>');
  process.exit(2);
}

const problems = [];
const profile = mkdtempSync(join(tmpdir(), 'tarn-report-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
try {
  const page = await context.newPage();
  page.setDefaultTimeout(60000);
  page.setDefaultNavigationTimeout(60000);
  const url = pathToFileURL(resolve(file)).href;
  page.on('console', (m) => problems.push(`console ${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('request', (r) => {
    if (r.url() !== url && !r.url().startsWith('data:')) problems.push(`request left the file: ${r.url()}`);
  });
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  await page.goto(url, { waitUntil: 'load' });

  const panes = page.locator('.tabs > section.tabpane');
  const visible = async () => {
    const shown = [];
    for (let i = 0; i < await panes.count(); ++i) shown.push(await panes.nth(i).isVisible());
    return shown.map((v, i) => (v ? i : -1)).filter((i) => i >= 0).join(',');
  };
  const all = Array.from({ length: operations + 1 }, (_, i) => i).join(',');
  const expect = (what, got, want) => {
    if (got !== want) problems.push(`${what}: visible panes ${got}, expected ${want}`);
  };

  const paneCount = await panes.count();
  if (paneCount !== operations + 1) problems.push(`${paneCount} panes for ${operations} operations`);
  const switchable = operations <= 11 && paneCount === operations + 1;
  expect('on opening', await visible(), switchable ? '0' : all);
  if (switchable) {
    await page.click('label[for=optab1]');
    expect('after clicking the first operation', await visible(), '1');
    if (!(await page.isChecked('#optab1'))) problems.push('optab1 not checked after its label was clicked');
    await page.click(`label[for=optab${operations}]`);
    expect('after clicking the last operation', await visible(), String(operations));
    await page.click('label[for=optab0]');
    expect('after clicking the first tab', await visible(), '0');
  }
  await page.emulateMedia({ media: 'print' });
  expect('printed', await visible(), all);
  if (await page.locator('.tabs > label').first().isVisible()) problems.push('tab labels are printed');
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
}

if (problems.length > 0) {
  for (const p of problems) console.error(p);
  process.exit(1);
}
console.log(`ok: ${file} (${operations} operations)`);
