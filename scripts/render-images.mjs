#!/usr/bin/env node
// Renders the site's raster images from SVG in headless Debian chromium:
// favicon.ico (PNG images of 16, 32 and 48 pixels) and apple-touch-icon.png
// (180) from web/icon.svg, and the social picture og.png (1200 x 630) from the
// drawing below. The outputs are committed; run this after changing either.
//
// usage: node scripts/render-images.mjs   (after npm ci)

import { chromium } from 'playwright-core';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = join(dirname(fileURLToPath(import.meta.url)), '..', 'web');
const icon = readFileSync(join(web, 'icon.svg'), 'utf8');

// A velocity profile: accelerate, cruise, slow for a corner, cruise, stop.
function profile() {
  const pts = [];
  for (let x = 0; x <= 1200; x += 10) {
    const u = x / 1200;
    const ramp = (a, b) => Math.min(1, Math.max(0, (u - a) / (b - a)));
    const v = ramp(0.02, 0.16) - 0.55 * Math.exp(-(((u - 0.45) / 0.045) ** 2)) - 0.35 * Math.exp(-(((u - 0.7) / 0.03) ** 2)) - ramp(0.86, 0.98);
    pts.push(`${x},${(600 - 90 * Math.max(0, v)).toFixed(1)}`);
  }
  return pts.join(' ');
}

const og = `<svg xmlns="http://www.w3.org/2000/svg" width="1200" height="630" viewBox="0 0 1200 630">
  <defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">
    <stop offset="0" stop-color="#1f5f4f"/><stop offset="1" stop-color="#0c2a22"/>
  </linearGradient></defs>
  <rect width="1200" height="630" fill="url(#g)"/>
  <text x="80" y="250" fill="#ffffff" font-family="system-ui, 'Noto Sans', sans-serif" font-size="132" font-weight="800">Tarnwick</text>
  <text x="84" y="330" fill="#ffffff" font-family="system-ui, 'Noto Sans', sans-serif" font-size="44" font-weight="600">Cycle-time estimation for NC machining</text>
  <text x="84" y="392" fill="#cfeee4" font-family="system-ui, 'Noto Sans', sans-serif" font-size="30">Programs are not uploaded: everything is computed in your browser</text>
  <polyline points="${profile()}" fill="none" stroke="#6fd0b4" stroke-width="6" stroke-linejoin="round" stroke-linecap="round"/>
</svg>`;

// An ICO file holding PNG images (one directory entry per image).
function ico(images) {
  const head = Buffer.alloc(6 + 16 * images.length);
  head.writeUInt16LE(0, 0);
  head.writeUInt16LE(1, 2);
  head.writeUInt16LE(images.length, 4);
  let offset = head.length;
  images.forEach(({ size, png }, i) => {
    const e = 6 + 16 * i;
    head.writeUInt8(size >= 256 ? 0 : size, e);
    head.writeUInt8(size >= 256 ? 0 : size, e + 1);
    head.writeUInt16LE(1, e + 4);
    head.writeUInt16LE(32, e + 6);
    head.writeUInt32LE(png.length, e + 8);
    head.writeUInt32LE(offset, e + 12);
    offset += png.length;
  });
  return Buffer.concat([head, ...images.map((i) => i.png)]);
}

const profileDir = mkdtempSync(join(tmpdir(), 'tarn-render-'));
const context = await chromium.launchPersistentContext(profileDir, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
try {
  const page = await context.newPage();
  await page.emulateMedia({ colorScheme: 'light' });
  const render = async (svg, width, height) => {
    await page.setViewportSize({ width, height });
    const src = `data:image/svg+xml;base64,${Buffer.from(svg).toString('base64')}`;
    await page.setContent(`<html><body style="margin:0;background:transparent"><img src="${src}" width="${width}" height="${height}" style="display:block"></body></html>`);
    await page.waitForFunction(() => document.images[0].complete);
    return page.locator('img').screenshot({ omitBackground: true });
  };
  const sizes = [16, 32, 48];
  const pngs = [];
  for (const size of sizes) pngs.push({ size, png: await render(icon, size, size) });
  writeFileSync(join(web, 'favicon.ico'), ico(pngs));
  writeFileSync(join(web, 'apple-touch-icon.png'), await render(icon, 180, 180));
  writeFileSync(join(web, 'og.png'), await render(og, 1200, 630));
} finally {
  await context.close();
  rmSync(profileDir, { recursive: true, force: true });
}
