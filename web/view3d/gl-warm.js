// A worker that makes one WebGL 2 context with the 3-D view's attributes
// and gives it back at once, answering whether it could. The browser's first
// context costs its graphics process half a second or more of setting up;
// paid here, off the page's thread, the page's own contexts are made in a
// few milliseconds. Without offscreen WebGL in workers nothing is warmed.

import { CONTEXT_ATTRIBUTES, loseContext } from './gl-context.js';

let made = false;
try {
  const gl = new OffscreenCanvas(1, 1).getContext('webgl2', CONTEXT_ATTRIBUTES);
  made = Boolean(gl);
  loseContext(gl);
} catch {
  made = false;
}
postMessage(made);
