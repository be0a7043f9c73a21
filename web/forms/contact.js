// The contact page: a free message posted as one row of the table `messages`.

import { lang, t } from '../lib/i18n.js';
import { anonToken, cleanText, configured, pageStorage, sendRow } from './hostdb.js';
import { ENGINE_VERSION } from './config.js';
import { isDesktop } from '../engine/desktop.js';
import { renderPreview } from './preview.js';

export const TABLE = 'messages';
export const FIELDS = ['body', 'topic', 'sender_name', 'sender_email'];

// The row for `messages`, keys in the table's order. `topics` are the values
// the page offers; anything else is no topic.
export function buildContactRow(fields, { token, pageLang, topics, version = ENGINE_VERSION }) {
  const topic = fields.topic ?? '';
  return {
    body: cleanText(fields.body, 4000),
    topic: topic !== '' && topics.includes(topic) ? topic : null,
    sender_name: cleanText(fields.sender_name, 120),
    sender_email: cleanText(fields.sender_email, 200),
    page_lang: cleanText(pageLang, 20),
    anon_token: token,
    engine_version: version || 'unknown',
  };
}

// The topic named by "?topic=" when it is one of the offered values.
export function topicParam(search, topics) {
  const v = new URLSearchParams(search ?? '').get('topic');
  return v !== null && v !== '' && topics.includes(v) ? v : null;
}

function startPage(doc) {
  const form = doc.getElementById('contact-form');
  const button = doc.getElementById('send');
  const status = doc.getElementById('status');
  const preview = doc.getElementById('preview');
  const select = doc.getElementById('topic');
  const el = (id) => doc.getElementById(id);
  const topics = [...select.options].map((o) => o.value).filter((v) => v !== '');
  const mail = doc.querySelector('a.mail');
  const stop = lang === 'en' ? '.' : '。';
  const gap = lang === 'en' ? ' ' : '';
  const mailLink = () => mail.cloneNode(true);

  const chosen = topicParam(doc.defaultView.location.search, topics);
  if (chosen) select.value = chosen;

  const shown = (id) => {
    const e = el(id);
    if (e.localName === 'select') return e.value === '' ? '' : e.selectedOptions[0]?.textContent.trim() ?? '';
    return e.value;
  };
  const refresh = () => renderPreview(preview, FIELDS.map((id) => [id, shown(id)]));
  for (const id of FIELDS) {
    el(id).addEventListener('input', refresh);
    el(id).addEventListener('change', refresh);
  }
  form.addEventListener('reset', () => setTimeout(refresh, 0));
  refresh();

  const setStatus = (cls, ...parts) => {
    status.className = cls;
    status.replaceChildren(...parts.map((p) => (typeof p === 'string' ? doc.createTextNode(p) : p)));
  };

  // The desktop window never connects anywhere: mail is the way to write.
  const sendable = configured && !isDesktop;
  if (isDesktop) {
    setStatus('', t('桌面版不連網；留言請寄到 '), mailLink(), stop);
    button.disabled = true;
  } else if (!configured) {
    setStatus('err', t('留言功能暫時無法使用。'), gap, t('請改寄 '), mailLink(), stop);
    button.disabled = true;
  }

  let busy = false;
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (!sendable || busy) return;
    const fields = Object.fromEntries(FIELDS.map((id) => [id, el(id).value]));
    const storage = pageStorage();
    const row = buildContactRow(fields, { token: anonToken(storage), pageLang: doc.documentElement.lang, topics });
    if (row.body === null) {
      setStatus('err', t('留言內容不能空白。'));
      return;
    }
    busy = true;
    const failure = await sendRow(TABLE, row, { button, setStatus, sending: t('送出中…') });
    busy = false;
    if (failure !== null) {
      setStatus('err', t('送出失敗：') + failure, doc.createElement('br'),
        t('內容沒有清掉，可以稍後再送一次；或直接寄到 '), mailLink(), stop);
      return;
    }
    form.reset();
    refresh();
    const back = doc.createElement('a');
    back.href = './index.html';
    back.textContent = t('回到工時預估');
    const reply = row.sender_email !== null ? t('我們會回信到你留的信箱。') : t('你沒有留信箱，所以我們無法回覆。');
    setStatus('ok', t('收到了，謝謝。'), gap, reply, gap, back);
  });
}

if (typeof document !== 'undefined' && document.getElementById('contact-form')) startPage(document);
