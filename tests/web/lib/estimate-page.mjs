// Helpers of the estimate page's browser checks: the page opened on one of
// the two servers of fakeAndRealSites, a program file for the file input, a
// text read by id, and the quick start closed the way a user closes it.

import assert from 'node:assert/strict';
import { withoutWebGL } from './browser.mjs';

export const program = (name, body) => ({ name, mimeType: 'text/plain', buffer: Buffer.from(body) });
export const text = (page, id) => page.locator(`#${id}`).textContent();

export async function closeQuickstart(page) {
  await page.locator('#qs-enter-btn').click();
  await page.locator('#quickstart-backdrop').waitFor({ state: 'hidden' });
}

// Runs in the page: globalThis.__traj(list) writes toolpath samples of 45
// bytes; a point's fields default to a cutting move of tool 0 in G17.
export function trajSamples() {
  globalThis.__traj = (list) => {
    const bytes = new Uint8Array(list.length * 45);
    const dv = new DataView(bytes.buffer);
    list.forEach((p, k) => {
      const o = k * 45;
      [p.x ?? 0, p.y ?? 0, p.z ?? 0].forEach((c, j) => dv.setFloat32(o + 4 * j, c, true));
      dv.setUint8(o + 12, p.kind ?? 0);
      dv.setUint32(o + 14, p.line ?? 0, true);
      dv.setFloat32(o + 18, p.sec ?? 0.1, true);
      dv.setFloat32(o + 22, p.dist ?? 0, true);
      dv.setUint16(o + 26, p.tool ?? 0, true);
      dv.setFloat32(o + 28, p.feed ?? 0, true);
      dv.setUint8(o + 36, p.mode ?? 1);
      dv.setUint8(o + 37, 17);
      dv.setInt16(o + 43, 32767, true);
    });
    return bytes;
  };
}

// `env` as fakeAndRealSites gives it; `control` runs in every page of the
// stand-in server before the page's own scripts (after trajSamples), with the
// options of openPage other than its own as its argument; `defaults` are
// merged under them.
// openPage(path, { server, size, scheme, noWorker, webgl, init, ...control options })
// opens a page (the stand-in server unless `server` says otherwise), without
// WebGL unless `webgl` is true: only the checks that look at the 3-D view
// have it drawn (in software, each run's view and each resize take the cores
// the page's other work and the check itself wait for); `init`
// lists further [script, argument] pairs to run in the page after the
// others; done records its policy violations and closes it.
// With `tabs` (keptTabs of env.browser) a page done is kept on its site and
// the next openPage with the same server and init scripts loads in it.
export function estimatePages(env, control, defaults = {}, tabs = null) {
  const openPage = async (path = '/', options = {}) => {
    const { server = env.fake, size, scheme, noWorker, webgl = false, init = [], ...rest } = { ...defaults, ...options };
    const tab = async () => {
      const page = await env.browser.newPage();
      if (!webgl) await withoutWebGL(page);
      if (server === env.fake) {
        await page.addInitScript(trajSamples);
        await page.addInitScript(control, rest);
      }
      if (noWorker) await page.addInitScript(() => { delete globalThis.Worker; });
      for (const [script, arg] of init) await page.addInitScript(script, arg);
      return page;
    };
    const key = JSON.stringify([server.origin, webgl, Boolean(noWorker), server === env.fake ? rest : null,
      init.map(([script, arg]) => [String(script), arg])]);
    const page = tabs ? await tabs.open(key, tab) : await tab();
    if (size) await page.setViewportSize(size);
    if (scheme) await page.emulateMedia({ colorScheme: scheme });
    const response = await page.goto(server.origin + path);
    assert.equal(response.status(), 200, path);
    return page;
  };
  const done = async (page) => {
    if (tabs) return tabs.done(page);
    await env.browser.collect(page);
    return page.close();
  };
  return { openPage, done };
}
