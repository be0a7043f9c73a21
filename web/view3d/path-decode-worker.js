// A worker that builds the segment table of one toolpath (path-decode.js)
// off the page's thread: given the samples, their stride and the palette, it
// answers the table, its arrays moved, not copied, or null.

import { buildGeometry } from './path-decode.js';

addEventListener('message', (e) => {
  const { bytes, stride, palette } = e.data;
  const geo = buildGeometry(bytes, stride, palette);
  const moved = new Set();
  if (geo) for (const value of Object.values(geo)) if (ArrayBuffer.isView(value)) moved.add(value.buffer);
  postMessage(geo, [...moved]);
});
