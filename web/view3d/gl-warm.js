// A worker that makes one WebGL 2 context with the 3-D view's attributes
// and gives it back at once. The browser's first context costs its graphics
// process half a second or more of setting up; paid here, off the page's
// thread while the engine runs, the view's own context is made in a few
// milliseconds. Without offscreen WebGL in workers nothing is warmed and the
// view pays as before.

try {
  const gl = new OffscreenCanvas(1, 1).getContext('webgl2', {
    alpha: true, depth: true, stencil: false, antialias: true, premultipliedAlpha: true,
    preserveDrawingBuffer: false, powerPreference: 'default', failIfMajorPerformanceCaveat: false,
  });
  gl?.getExtension('WEBGL_lose_context')?.loseContext();
} catch {
  // Nothing to warm.
}
postMessage(null);
