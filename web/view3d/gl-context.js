// The WebGL context of the 3-D view, with the attributes its library asks
// for, made on a one-pixel canvas: the drawing buffer is made at the view's
// size when the view is built. Kept apart from the view's module so that the
// page can make a context ahead of a view without loading the library.

export const CONTEXT_ATTRIBUTES = Object.freeze({
  alpha: true, depth: true, stencil: false, antialias: true, premultipliedAlpha: true,
  preserveDrawingBuffer: false, powerPreference: 'default', failIfMajorPerformanceCaveat: false,
});

// A canvas and its context (null when the browser gives none).
export function viewSurface(doc = document) {
  const canvas = doc.createElement('canvas');
  canvas.width = 1;
  canvas.height = 1;
  return { canvas, context: canvas.getContext('webgl2', CONTEXT_ATTRIBUTES) };
}

// Whether a surface made earlier can still be drawn with.
export const usableSurface = (s) => Boolean(s?.context) && !s.context.isContextLost();

// Gives a context (or none) back to the browser, which allows only a few.
export function loseContext(gl) {
  gl?.getExtension('WEBGL_lose_context')?.loseContext();
}
