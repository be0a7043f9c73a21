// The layout of the toolpath samples the engine writes: one record of STRIDE
// bytes per kept point, little-endian, no padding. Every reader of the raw
// records takes its offsets from here. No page or 3-D dependencies.

// Bytes per sample as the engine writes them today; a run reports its own.
export const STRIDE = 45;

// Byte offset of every field.
export const AT = Object.freeze({
  x: 0, // f32 tool tip, workpiece coordinates, mm
  y: 4, // f32
  z: 8, // f32
  kind: 12, // u8, one of KIND
  limit: 13, // u8 index of the cause that bounded the speed
  line: 14, // u32 source line in the joined line space, 0 = unknown
  seconds: 18, // f32 since the previous sample
  distance: 22, // f32 path length since the previous sample, mm
  tool: 26, // u16 tool number; 0xFF00 + n = the n-th tool name
  feed: 28, // f32 programmed feed, mm/min
  rpm: 32, // f32 spindle speed
  motionMode: 36, // u8 0 rapid, 1 linear, 2 arc clockwise, 3 arc counter-clockwise
  plane: 37, // u8 as its G number (17, 18, 19)
  smoothing: 38, // u8 0 continuous cutting, 1 exact stop, other values by number
  axisX: 39, // i16 tool axis component x AXIS_SCALE
  axisY: 41, // i16
  axisZ: 43, // i16
});

// Bytes of every field, in the order of AT.
export const SIZE = Object.freeze({
  x: 4, y: 4, z: 4, kind: 1, limit: 1, line: 4, seconds: 4, distance: 4, tool: 2, feed: 4, rpm: 4,
  motionMode: 1, plane: 1, smoothing: 1, axisX: 2, axisY: 2, axisZ: 2,
});

// Sample kinds: the time class of the motion that led to the point.
export const KIND = Object.freeze({ CUT: 0, RAPID: 1, NON_MOTION: 2 });

// Tool-axis components are stored as unit-vector components times this.
export const AXIS_SCALE = 32767;

// Whether a field lies wholly inside records of `stride` bytes (an older,
// shorter record reads such a field as its neutral value).
export const fits = (field, stride) => AT[field] + SIZE[field] <= stride;

// The stride of a run: the one it reported, or STRIDE when it reported none.
export function strideOf(reported) {
  return Number.isInteger(reported) && reported > 0 ? reported : STRIDE;
}
