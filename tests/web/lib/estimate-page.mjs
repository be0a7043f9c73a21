// Helpers of the estimate page's browser checks: the page opened on one of
// the two servers of fakeAndRealSites, a program file for the file input, a
// text read by id, and the quick start closed the way a user closes it.

import assert from 'node:assert/strict';

export const program = (name, body) => ({ name, mimeType: 'text/plain', buffer: Buffer.from(body) });
export const text = (page, id) => page.locator(`#${id}`).textContent();

export async function closeQuickstart(page) {
  await page.locator('#qs-enter-btn').click();
  await page.locator('#quickstart-backdrop').waitFor({ state: 'hidden' });
}

// `env` as fakeAndRealSites gives it; `control` runs in every page of the
// stand-in server before the page's own scripts, with the options of openPage
// other than its own as its argument; `defaults` are merged under them.
// openPage(path, { server, size, scheme, noWorker, ...control options })
// opens a page (the stand-in server unless `server` says otherwise); done
// records its policy violations and closes it.
export function estimatePages(env, control, defaults = {}) {
  const openPage = async (path = '/', options = {}) => {
    const { server = env.fake, size, scheme, noWorker, ...rest } = { ...defaults, ...options };
    const page = await env.browser.newPage();
    if (size) await page.setViewportSize(size);
    if (scheme) await page.emulateMedia({ colorScheme: scheme });
    if (server === env.fake) await page.addInitScript(control, rest);
    if (noWorker) await page.addInitScript(() => { delete globalThis.Worker; });
    const response = await page.goto(server.origin + path);
    assert.equal(response.status(), 200, path);
    return page;
  };
  const done = async (page) => {
    await env.browser.collect(page);
    await page.close();
  };
  return { openPage, done };
}
