// The WebGL context of the 3-D view, with the attributes its library asks
// for, made on a one-pixel canvas: the drawing buffer is made at the view's
// size when the view is built. Kept apart from the view's module so that the
// page can make a context ahead of a view without loading the library.

export const CONTEXT_ATTRIBUTES = Object.freeze({
  alpha: true, depth: true, stencil: false, antialias: true, premultipliedAlpha: true,
  preserveDrawingBuffer: false, powerPreference: 'default', failIfMajorPerformanceCaveat: false,
});

// The extensions the 3-D library turns on as its renderer is made. Turning
// one on has the browser wait for its graphics process; done for a context
// made ahead while the page is idle, the renderer's set-up finds them on.
const LIBRARY_EXTENSIONS = Object.freeze([
  'EXT_color_buffer_float', 'WEBGL_clip_cull_distance', 'OES_texture_float_linear', 'EXT_color_buffer_half_float',
  'WEBGL_multisampled_render_to_texture', 'WEBGL_render_shared_exponent', 'KHR_parallel_shader_compile',
]);

export function turnOnLibraryExtensions(gl) {
  for (const name of LIBRARY_EXTENSIONS) gl.getExtension(name);
}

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
