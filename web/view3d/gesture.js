// Tap-versus-drag decision for pointer input on the 3-D view: pure state, no
// page or scene access. A press is a tap when it never strayed further than
// the slop of its pointer kind, no second pointer joined it, and (for a mouse)
// it was the main button.

export const SLOP = Object.freeze({ touch: 12, pen: 6, mouse: 4 });
export const PICK_R = Object.freeze({ touch: 24, pen: 14, mouse: 12 });

export function kindOf(pointerType) {
  return pointerType === 'touch' || pointerType === 'pen' ? pointerType : 'mouse';
}

export function createTapDetector() {
  // Ids of the pointers now down: a set, so one lost release cannot leave the
  // count stuck; the next primary press empties it.
  const active = new Set();
  let cur = null;
  return {
    get pointerCount() {
      return active.size;
    },
    down(e) {
      if (e.isPrimary) active.clear();
      active.add(e.pointerId);
      if (active.size > 1) {
        if (cur) cur.multi = true;
        return;
      }
      if (kindOf(e.pointerType) === 'mouse' && e.button !== 0) {
        cur = null;
        return;
      }
      cur = { x: e.clientX, y: e.clientY, moved: 0, multi: false };
    },
    move(e) {
      if (!cur) return;
      const d = Math.hypot(e.clientX - cur.x, e.clientY - cur.y);
      if (d > cur.moved) cur.moved = d;
    },
    cancel(e) {
      active.delete(e.pointerId);
      cur = null;
    },
    up(e) {
      active.delete(e.pointerId);
      const c = cur;
      cur = null;
      if (!c || c.multi) return null;
      const kind = kindOf(e.pointerType);
      // The release point counts too: a press may end without a move event.
      const moved = Math.max(c.moved, Math.hypot(e.clientX - c.x, e.clientY - c.y));
      if (!(moved <= SLOP[kind])) return null;
      return { x: e.clientX, y: e.clientY, kind, radius: PICK_R[kind] };
    },
  };
}
