// Tabs kept on their site between the checks of a test file. A check done
// with a page hands it back; the next check that opens one with the same
// init scripts gets it and loads its page in it. A load within the site's
// origin keeps the tab's renderer process, where a tab sent to about:blank
// (or a new tab) starts one anew under the site's opener policy: on a loaded
// two-core machine that is a quarter of each load's processor time.
//
// What the next check gets is what a new tab of the browser gets: a new
// document of the page, the origin's local and session storage empty (the
// old document is left for a plain text file of the site before they are
// cleared, so nothing of it writes them again, and they are read back
// empty), the window size it was made with and the default media. Its
// violations of the policy are collected first. A tab that cannot be brought
// there is closed. Only for checks that leave nothing on the tab itself (no
// listener, route, binding, clock or protocol session): what the page's
// documents held goes with them, what the tab holds would stay.

// `browser` as openBrowser gives it (read when called: it is opened before
// the first test). open(key, make) gives the kept tab of `key`, else what
// `make()` opens; done(page) hands a page back.
export function keptTabs(browser) {
  const kept = new Map();
  const keys = new WeakMap();
  const sizes = new WeakMap();
  const open = async (key, make) => {
    const page = kept.get(key);
    kept.delete(key);
    if (page && !page.isClosed()) {
      keys.set(page, key);
      return page;
    }
    const made = await make();
    keys.set(made, key);
    sizes.set(made, made.viewportSize());
    return made;
  };
  // Named apart from the checks' own `done` helpers, which the search for
  // reads after actions tells apart by name.
  const handBack = async (page) => {
    const b = browser();
    await b.collect(page);
    const key = keys.get(page);
    if (key === undefined || kept.has(key) || page.isClosed()) return page.close();
    try {
      const origin = new URL(page.url()).origin;
      if (!/^https?:/.test(origin)) throw new Error('not on a site');
      await page.goto(`${origin}/robots.txt`, { timeout: 15000 });
      const left = await page.evaluate(() => {
        localStorage.clear();
        sessionStorage.clear();
        return localStorage.length + sessionStorage.length;
      });
      if (left !== 0) throw new Error('storage not emptied');
      await page.emulateMedia({ media: null, colorScheme: null, reducedMotion: null, forcedColors: null, contrast: null });
      await page.setViewportSize(sizes.get(page));
    } catch {
      return page.close();
    }
    kept.set(key, page);
    return undefined;
  };
  return { open, done: handBack };
}
