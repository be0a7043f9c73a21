// The form modules without a page: reading times, matching the last run,
// limit shares, the rows for both tables, and the hosted database client.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { setLang } from '../../web/lib/i18n.js';
import { apiBase, anonToken, authHeaders, cleanText, insertRow, isJwtKey, safeBase } from '../../web/forms/hostdb.js';
import { buildFeedbackRow, checkFeedback, estParam, limitRatios, matchLastRun, minutesText, readTime, usageFields }
  from '../../web/forms/feedback.js';
import { buildContactRow, topicParam } from '../../web/forms/contact.js';

test('reading a time', () => {
  const cases = [
    ['42:30', 2550], ['2550', 2550], ['1,234', 1234], ['38：10', 2290], ['1:00:00', 3600], ['1:', 60],
    ['1:2:3:4', null], ['2550s', 2550], ['2550 秒', 2550], ['2550S', 2550], ['  2 550 ', 2550], ['1，234', 1234],
    ['', null], ['   ', null], ['秒', null], ['s', null], ['abc', null], ['12:ab', null], ['0x10', null],
    ['1e3', null], ['Infinity', null], ['-5', -5], ['0', 0], ['1.5:30', 120], ['38:10.5', 2290.5], [null, null],
  ];
  for (const [text, want] of cases) assert.equal(readTime(text), want, JSON.stringify(text));
});

test('the last run matches by the rounded "est" only', () => {
  const record = { total_s: 2289.6, limits: [] };
  const cases = [
    ['?est=2290.4', record], ['?est=2290', record], ['?est=2289.5', record], ['?est=2291', null],
    ['', null], ['?est=', null], ['?est=abc', null], ['?est=Infinity', null], ['?other=2290', null],
  ];
  for (const [search, want] of cases) assert.equal(matchLastRun(estParam(search), record), want, search);
  for (const bad of [null, {}, { total_s: '2290' }, { total_s: null }])
    assert.equal(matchLastRun(2290, bad), null, JSON.stringify(bad));
  assert.equal(minutesText(2290), '38:10');
  assert.equal(minutesText(2289.6), '38:10');
  assert.equal(minutesText(7322), '122:02');
});

test('limit shares are ratios with four decimals', () => {
  assert.deepEqual(limitRatios([
    { key: 'programmed_feed', seconds: 1, count: 3 }, { key: 'corner', seconds: 2, count: 9 },
    { key: 'accel', count: 1 }, { key: 'arc_clamp', seconds: 'x' },
  ]), { programmed_feed: 0.3333, corner: 0.6667, accel: 0, arc_clamp: 0 });
  for (const none of [[], [{ key: 'corner', seconds: 0 }], null, 'text', [{ seconds: 5 }]])
    assert.equal(limitRatios(none), null, JSON.stringify(none));
  // A key that names an object's prototype is an own key like any other.
  const odd = limitRatios([{ key: '__proto__', seconds: 1 }]);
  assert.equal(Object.getPrototypeOf(odd), Object.prototype);
  assert.deepEqual(Object.keys(odd), ['__proto__']);
});

test('usage: a count of at least one and a plain date', () => {
  const cases = [
    [{ runs: 3.7, first_used_on: '2026-01-05' }, { analysis_count: 3, first_used_on: '2026-01-05' }],
    [{ runs: 1, first_used_on: '2026-1-5' }, { analysis_count: 1, first_used_on: null }],
    [{ runs: 0, first_used_on: '2026-01-05' }, { analysis_count: null, first_used_on: null }],
    [{ runs: '4', first_used_on: '2026-01-05' }, { analysis_count: null, first_used_on: null }],
    [null, { analysis_count: null, first_used_on: null }],
  ];
  for (const [record, want] of cases) assert.deepEqual(usageFields(record), want, JSON.stringify(record));
});

const RUN = {
  limits: [{ key: 'corner', seconds: 3, count: 2 }, { key: 'block_rate', seconds: 1, count: 1 }],
  engine_version: '0.3.1',
  config_hash: '0123456789abcdef',
  block_count: 412,
  semantic_source_levels: [{ key: 'cutter-comp', kind: 'not-modelled', name: 'n', note: 'x', extra: 'dropped' }],
  diagnostics: [{ code: 'interp.unknown-g', severity: 'warning', count: 2, message: 'G12.9 at X10' }],
  machine_template_id: '3axis+compact',
  machine_config: '[machine]\nname = "secret"\n',
  total_s: 2289.6,
  at: '2026-12-01T10:00:00.000Z',
};

const FEEDBACK_KEYS = ['anon_token', 'limit_trigger_ratios', 'machine_text', 'controller_series', 'program_kind',
  'smoothing_mode', 'tool_change_s', 'actual_s', 'predicted_s', 'incumbent_s', 'incumbent_tool', 'machine_template_id',
  'config_hash', 'block_count', 'semantic_source_levels', 'diagnostics', 'feed_override', 'user_notes', 'contact',
  'analysis_count', 'first_used_on', 'engine_version', 'sample_source', 'validated'];

test('the feedback row: keys in order, trimmed and cut texts, nulls, the matched run', () => {
  const fields = {
    machine_text: '  Brother S700X1  ', controller: 'x'.repeat(130), tool_change: '5.5', actual: '42:30',
    predicted: '38:10', program_kind: 'drilling', contact: '   ', notes: '𠀀'.repeat(2001), smoothing: 'exact_stop',
    override: '0', incumbent: 'soon', incumbent_tool: ' CAM ',
  };
  const row = buildFeedbackRow(fields, { token: 'tok', run: RUN, usage: { runs: 2, first_used_on: '2026-11-30' } });
  assert.deepEqual(Object.keys(row), FEEDBACK_KEYS);
  assert.deepEqual(row, {
    anon_token: 'tok', limit_trigger_ratios: { corner: 0.75, block_rate: 0.25 }, machine_text: 'Brother S700X1',
    controller_series: 'x'.repeat(120), program_kind: 'drilling', smoothing_mode: 'exact_stop', tool_change_s: 5.5,
    actual_s: 2550, predicted_s: 2290, incumbent_s: null, incumbent_tool: 'CAM', machine_template_id: '3axis+compact',
    config_hash: '0123456789abcdef', block_count: 412,
    semantic_source_levels: [{ key: 'cutter-comp', kind: 'not-modelled', name: 'n', note: 'x' }],
    diagnostics: [{ code: 'interp.unknown-g', severity: 'warning', count: 2 }], feed_override: null,
    user_notes: '𠀀'.repeat(2000), contact: null, analysis_count: 2, first_used_on: '2026-11-30',
    engine_version: '0.3.1', sample_source: 'feedback', validated: false,
  });
  // Never the machine file, the run's time or its version.
  const text = JSON.stringify(row);
  for (const secret of ['secret', '2289', 'G12.9', '2026-12-01']) assert.ok(!text.includes(secret), secret);

  const bare = buildFeedbackRow({ program_kind: 'sales', smoothing: 'x' }, { token: 't', version: '' });
  assert.deepEqual(Object.keys(bare), FEEDBACK_KEYS);
  for (const k of FEEDBACK_KEYS.slice(1, 21)) assert.equal(bare[k], null, k);
  assert.equal(bare.engine_version, 'unknown');
});

test('feedback checks, in order, first failure only', () => {
  const base = { machine_text: 'M', controller: 'C', tool_change: '5' };
  const cases = [
    [{ ...base }, null],
    [{ ...base, machine_text: '   ' }, ['tool_change', '機台、控制器、換刀時間為必填欄位。']],
    [{ ...base, controller: '' }, ['tool_change', '機台、控制器、換刀時間為必填欄位。']],
    [{ ...base, tool_change: ' ' }, ['tool_change', '機台、控制器、換刀時間為必填欄位。']],
    [{ ...base, tool_change: '0' }, ['tool_change', '換刀時間看不懂「0」。寫成秒數就好，例如 5.5。']],
    [{ ...base, tool_change: '600' }, null],
    [{ ...base, tool_change: '600.5' }, ['tool_change', '換刀時間看起來太長了 —— 填的是秒數嗎？']],
    [{ ...base, tool_change: '0', actual: 'x' }, ['tool_change', '換刀時間看不懂「0」。寫成秒數就好，例如 5.5。']],
    [{ ...base, actual: '<b>12 分</b>' }, ['actual', '實測工時看不懂「<b>12 分</b>」。寫成 42:30 或 2550 都可以。']],
    [{ ...base, actual: '0:00' }, ['actual', '實測工時要大於 0。']],
    [{ ...base, actual: '-3' }, ['actual', '實測工時要大於 0。']],
    [{ ...base, actual: '42:30' }, null],
  ];
  for (const [fields, want] of cases) {
    const row = buildFeedbackRow(fields, { token: 't' });
    assert.deepEqual(checkFeedback(fields, row), want, JSON.stringify(fields));
  }
});

test('the contact row and the topic of the address', () => {
  const topics = ['question', 'feature', 'bug', 'privacy', 'other'];
  const row = buildContactRow({ body: ` ${'字'.repeat(4001)} `, topic: 'bug', sender_name: '  ', sender_email: ' a@b.example ' },
    { token: 'tok', pageLang: 'zh-Hant', topics });
  assert.deepEqual(Object.keys(row), ['body', 'topic', 'sender_name', 'sender_email', 'page_lang', 'anon_token', 'engine_version']);
  assert.equal(row.body, '字'.repeat(4000));
  assert.deepEqual([row.topic, row.sender_name, row.sender_email, row.page_lang, row.anon_token, row.engine_version],
    ['bug', null, 'a@b.example', 'zh-Hant', 'tok', '0.3.1']);
  assert.equal(buildContactRow({ body: '', topic: 'sales' }, { token: 't', pageLang: 'en', topics, version: '' }).topic, null);
  assert.equal(buildContactRow({ body: '' }, { token: 't', pageLang: 'en', topics, version: '' }).engine_version, 'unknown');
  for (const [search, want] of [['?topic=feature', 'feature'], ['?topic=sales', null], ['?topic=', null], ['', null],
    ['?topic=Feature', null], ['?topic=__proto__', null]]) assert.equal(topicParam(search, topics), want, search);
  assert.equal(cleanText(null, 5), null);
});

test('API_BASE: bare and REST addresses name the same base', () => {
  const cases = [
    ['https://db.example.test', 'https://db.example.test'], ['https://db.example.test/', 'https://db.example.test'],
    ['https://db.example.test/rest/v1', 'https://db.example.test'], ['https://db.example.test/rest/v1/', 'https://db.example.test'],
    ['  https://db.example.test/rest/v1//  ', 'https://db.example.test'], ['', ''], [undefined, ''],
  ];
  for (const [url, want] of cases) assert.equal(apiBase(url), want, String(url));
});

const JWT_ANON = 'eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJyb2xlIjoiYW5vbiJ9.c2ln';

test('auth headers: Bearer only for a key in the token form', () => {
  assert.deepEqual(authHeaders('sb_publishable_abc'), {
    'Content-Type': 'application/json', apikey: 'sb_publishable_abc', Prefer: 'return=minimal',
  });
  assert.deepEqual(authHeaders(JWT_ANON), {
    'Content-Type': 'application/json', apikey: JWT_ANON, Prefer: 'return=minimal', Authorization: `Bearer ${JWT_ANON}`,
  });
  assert.equal(isJwtKey('eyJ'), true);
  assert.equal(isJwtKey('eyj'), false);
});

function fakeFetch(answer) {
  const calls = [];
  const fn = async (url, init) => {
    calls.push({ url, init });
    if (answer instanceof Error) throw answer;
    return answer;
  };
  return { fn, calls };
}
const response = (status, statusText, body) => ({
  ok: status >= 200 && status < 300, status, statusText,
  text: async () => { if (body instanceof Error) throw body; return body; },
});

test('insertRow posts the row and words a refusal as status, text and body', async () => {
  const ok = fakeFetch(response(201, 'Created', ''));
  await insertRow('messages', { body: 'hi' }, { base: 'https://db.example.test', key: 'k', fetchFn: ok.fn });
  assert.equal(ok.calls[0].url, 'https://db.example.test/rest/v1/messages');
  assert.equal(ok.calls[0].init.method, 'POST');
  assert.equal(ok.calls[0].init.body, '{"body":"hi"}');
  assert.equal(ok.calls[0].init.headers.Prefer, 'return=minimal');

  const cases = [
    [response(401, 'Unauthorized', '{"message":"Invalid API key"}'), '401 Unauthorized — {"message":"Invalid API key"}'],
    [response(500, 'Internal Server Error', ''), '500 Internal Server Error'],
    [response(409, 'Conflict', new Error('stream broke')), '409 Conflict'],
    [new TypeError('Failed to fetch'), 'Failed to fetch'],
  ];
  for (const [answer, message] of cases) {
    const f = fakeFetch(answer);
    await assert.rejects(insertRow('contributions', {}, { base: 'https://db.example.test', key: 'k', fetchFn: f.fn }), { message });
  }
  for (const [base, safe] of [['http://db.example.test', false], ['http://127.0.0.1:8080', true], ['http://localhost', true],
    ['https://db.example.test', true], ['', false], ['ftp://x', false]]) {
    assert.equal(safeBase(base), safe, base);
    if (safe) continue;
    const f = fakeFetch(response(201, 'Created', ''));
    await assert.rejects(insertRow('messages', {}, { base, key: 'k', fetchFn: f.fn }));
    assert.equal(f.calls.length, 0, base);
  }
});

test('insertRow gives up on a database that never answers, or stops in the middle of its answer', async () => {
  // A database that holds the request until the signal aborts it.
  const hanging = async (url, init) => new Promise((resolve, reject) => {
    init.signal.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
  });
  await assert.rejects(insertRow('messages', {}, { base: 'https://db.example.test', key: 'k', fetchFn: hanging, timeoutMs: 30 }),
    { message: '資料庫 1 秒內沒有回應。' });
  // Headers came, the body never does: the same give-up, not a blank refusal.
  const stalled = async (url, init) => ({
    ok: false, status: 502, statusText: 'Bad Gateway',
    text: () => new Promise((resolve, reject) => init.signal.addEventListener('abort', () => reject(new Error('aborted')))),
  });
  setLang('en');
  try {
    await assert.rejects(insertRow('messages', {}, { base: 'https://db.example.test', key: 'k', fetchFn: stalled, timeoutMs: 30 }),
      { message: 'The database did not answer within 1 s.' });
  } finally {
    setLang('zh-Hant');
  }
});

test('the anonymous token is kept, or fresh per call without storage', () => {
  const store = new Map();
  const storage = { getItem: (k) => store.get(k) ?? null, setItem: (k, v) => store.set(k, v) };
  const first = anonToken(storage);
  assert.match(first, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.equal(anonToken(storage), first);
  assert.equal(store.get('tarn.anon_token'), first);
  store.set('tarn.anon_token', '<not a token>');
  assert.notEqual(anonToken(storage), '<not a token>');
  assert.notEqual(anonToken(null), anonToken(null));
  const blocked = { getItem: () => { throw new Error('SecurityError'); }, setItem: () => { throw new Error('x'); } };
  assert.notEqual(anonToken(blocked), anonToken(blocked));
});
