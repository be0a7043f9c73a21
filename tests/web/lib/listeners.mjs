// A ledger of event listeners for the browser checks. listenerLedger() runs
// in the page and installs globalThis.__listeners(body): while `body` runs,
// every listener added or removed through EventTarget is booked (target,
// type, handler, capture), and the answer says how many were added and
// which of them are still in place when it ends.

export function listenerLedger() {
  const proto = EventTarget.prototype;
  const name = (target) => target.id || target.constructor?.name || String(target);
  globalThis.__listeners = async (body) => {
    const add = proto.addEventListener;
    const remove = proto.removeEventListener;
    const live = [];
    let added = 0;
    const captures = (o) => (typeof o === 'boolean' ? o : Boolean(o?.capture));
    const find = (target, type, fn, o) =>
      live.findIndex((r) => r.target === target && r.type === type && r.fn === fn && r.capture === captures(o));
    proto.addEventListener = function (type, fn, o) {
      if (fn && find(this, type, fn, o) < 0) {
        live.push({ target: this, type, fn, capture: captures(o) });
        ++added;
      }
      return add.call(this, type, fn, o);
    };
    proto.removeEventListener = function (type, fn, o) {
      const i = find(this, type, fn, o);
      if (i >= 0) live.splice(i, 1);
      return remove.call(this, type, fn, o);
    };
    // A body that returns no promise is booked synchronously: nothing else
    // the page does meanwhile gets into the ledger.
    try {
      const done = body();
      if (done && typeof done.then === 'function') await done;
    } finally {
      proto.addEventListener = add;
      proto.removeEventListener = remove;
    }
    return { added, left: live.map((r) => `${name(r.target)} ${r.type}`) };
  };
}
