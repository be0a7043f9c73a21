// The one table of machine-file field identities shared by the machine
// editor and the pre-setup panel: display name, the unit the machine file
// stores the value in, where the value comes from (the controller parameter
// number, or how to measure it when no parameter holds it) and the probe
// program that measures it. Each screen keeps its own grouping, order and
// display conversions; the names, units and parameter notes live only here.
//
// The texts are untranslated Chinese keys of the translation table; screens
// pass them through t() when they show them.

const row = (label, unit, param, probe) => Object.freeze(probe ? { label, unit, param, probe } : { label, unit, param });

export const MACHINE_FIELDS = Object.freeze({
  // per axis
  travel_min: row('行程下限', 'mm／度', '1320'),
  travel_max: row('行程上限', 'mm／度', '1321'),
  rapid_velocity: row('快速移動', 'mm/min', '1420'),
  cut_velocity_max: row('最大切削進給', 'mm/min', '1430'),
  rapid_accel: row('快速加速度', 'mm/s²', '1671'),
  cut_accel: row('切削加速度', 'mm/s²', '1660'),
  // Parameter 1772 is the acceleration change time; jerk is derived from it
  // (acceleration / change time), so the bare number would be the wrong value.
  jerk: row('jerk', 'mm/s³', '由 1772 導出'),
  corner_velocity_delta: row('轉角允許進給差（本軸）', 'mm／度 每分', '1783'),
  // motion model
  lookahead_blocks: row('前視段數', '段', ''),
  corner_axis_velocity_delta: row('轉角允許進給差', 'mm/min', '1783'),
  arc_accel_clamp: row('圓弧加速度上限', 'mm/s²', '1735'),
  arc_min_feedrate: row('圓弧進給下限', 'mm/min', '1732'),
  // Stored in seconds; the tuning panel shows milliseconds.
  block_processing_time: row('程式段處理時間', '秒', '查不到，需實測', 'P3'),
  in_position_time: row('到位等待', '秒', '1826 決定量級'),
  // non-cutting: not on the parameter screen, so `param` says how to measure
  tool_change: row('換刀（切屑到切屑）', '秒', '碼錶量一次', 'P2'),
  spindle_accel_rpm_per_s: row('主軸升速', 'rpm/秒', '量 0→最高轉速的秒數，再相除', 'P9'),
  spindle_orient: row('主軸定位', '秒', '碼錶量 M19'),
  program_overhead: row('程式起訖', '秒', '量起訖各一次', 'P2'),
  // canned cycle
  peck_clearance: row('G83 間隙量', 'mm', '5115'),
  high_speed_retract: row('G73 退刀量', 'mm', '5114'),
  tap_return_feed_factor: row('攻牙回程倍率', '倍', ''),
});

const fieldOf = (key) => (typeof key === 'string' && Object.hasOwn(MACHINE_FIELDS, key) ? MACHINE_FIELDS[key] : null);

// The display name of a field; a key the table does not know is shown bare.
export function labelOf(key) {
  return fieldOf(key)?.label ?? key;
}

// Each of the caller's records merged over the table's record for its key
// (the caller's fields win), in the caller's order.
export function withFieldInfo(rows) {
  return Array.from(rows ?? [], (r) => ({ ...fieldOf(r?.key), ...r }));
}
