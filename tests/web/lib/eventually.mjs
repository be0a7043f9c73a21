// Waiting for the state a page check asserts after an action: the handlers
// an action starts may finish later (a promise, a toggle event, a frame, an
// engine's answer), so the check asks again until the page says it.

import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';

// Asks `read` (an async function of nothing) again and again until its answer
// is `want`: deeply equal to it, matching it when it is a RegExp, passing it
// when it is a function. Answers that answer. After `timeout` ms it fails as
// the assert it stands for would, on the last answer.
export async function eventually(read, want, { timeout = 20000, message } = {}) {
  const passes = (v) => (want instanceof RegExp ? typeof v === 'string' && want.test(v)
    : typeof want === 'function' ? Boolean(want(v)) : isDeepStrictEqual(v, want));
  const end = Date.now() + timeout;
  let got;
  for (let pause = 5; ; pause = Math.min(pause * 2, 200)) {
    got = await read();
    if (passes(got)) return got;
    if (Date.now() > end) break;
    await new Promise((resolve) => { setTimeout(resolve, pause); });
  }
  if (want instanceof RegExp) assert.match(got, want, message);
  else if (typeof want === 'function') assert.fail(message ?? `the page never said it; last: ${JSON.stringify(got)}`);
  else assert.deepStrictEqual(got, want, message);
  return got;
}
