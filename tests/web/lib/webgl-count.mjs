// An init script for pages that draw with WebGL: counts the contexts the page
// creates and how many of them are still alive (not lost). Read them as
// globalThis.__webgl.made() and .live(). Contexts are held weakly, so that
// counting does not keep a discarded canvas in memory.
export function countWebglContexts() {
  const seen = new WeakSet();
  const made = [];
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function counted(kind, ...rest) {
    const ctx = getContext.call(this, kind, ...rest);
    if (ctx && /webgl/i.test(String(kind)) && !seen.has(ctx)) {
      seen.add(ctx);
      made.push(new WeakRef(ctx));
    }
    return ctx;
  };
  Object.defineProperty(globalThis, '__webgl', {
    value: {
      made: () => made.length,
      live: () => made.filter((r) => {
        const c = r.deref();
        return c !== undefined && !c.isContextLost();
      }).length,
    },
  });
}
