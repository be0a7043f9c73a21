// The desktop back end's failures in the page's language: each code the back
// end gives (apps/desktop-backend's rejection.hpp) has the page's words, in
// Chinese, English and Japanese, built from the failure's values; the bridge
// turns a coded rejection into an Error with that text.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { afterEach, test } from 'node:test';
import { setLang } from '../../web/lib/i18n.js';

const bridge = { rejection: null, async invoke() { throw bridge.rejection; }, callback: () => 1 };
globalThis.window = { __TARN_SHELL__: bridge, navigator: { userAgent: 'Mozilla/5.0 Chrome/120' } };
const { failureCodes, invoke, rejectionText } = await import('../../web/engine/desktop.js');

afterEach(() => setLang('zh-Hant'));

const header = readFileSync(new URL('../../apps/desktop-backend/include/tarn/desktop/rejection.hpp', import.meta.url), 'utf8');
const backEndCodes = [...header.matchAll(/constexpr std::string_view k\w+Code = "([^"]+)"/g)].map((m) => m[1]);

test('every code of the back end has the page\'s words', () => {
  assert.ok(backEndCodes.length >= 6, 'codes read from the header');
  assert.deepEqual([...failureCodes].sort(), [...backEndCodes].sort());
});

const gone = { path: '/home/u/job/g.nc', reason: 'No such file or directory', errno: 'ENOENT' };
const CASES = [
  ['file-unreadable', gone, {
    zh: '讀不到 /home/u/job/g.nc：檔案或資料夾不存在（可能已被移動、改名或刪除）',
    en: 'Cannot read /home/u/job/g.nc: the file or folder does not exist (it may have been moved, renamed or deleted)',
    ja: 'ファイルを読めません：/home/u/job/g.nc —— ファイルまたはフォルダーがありません（移動、名前の変更、削除の可能性があります）',
  }],
  ['file-unreadable', { path: '/home/u/job', reason: 'Is a directory', errno: 'EISDIR' }, {
    zh: '讀不到 /home/u/job：這是資料夾，不是檔案',
    en: 'Cannot read /home/u/job: this is a folder, not a file',
    ja: 'ファイルを読めません：/home/u/job —— フォルダーです。ファイルではありません',
  }],
  // A reason the page has no words for is shown as the system gave it.
  ['file-unreadable', { path: '/mnt/x.nc', reason: 'Stale file handle', errno: '' }, {
    zh: '讀不到 /mnt/x.nc：Stale file handle',
    en: 'Cannot read /mnt/x.nc: Stale file handle',
    ja: 'ファイルを読めません：/mnt/x.nc —— Stale file handle',
  }],
  ['report-unwritable', { path: '/media/usb/r.html', reason: 'Read-only file system', errno: 'EROFS' }, {
    zh: '寫不了 /media/usb/r.html：這個位置是唯讀的',
    en: 'Cannot write /media/usb/r.html: this location is read-only',
    ja: '書き込めません：/media/usb/r.html —— この場所は読み取り専用です',
  }],
  ['report-unwritable', { path: '/home/u/r.xlsx', reason: 'Permission denied', errno: 'EACCES' }, {
    zh: '寫不了 /home/u/r.xlsx：沒有權限',
    en: 'Cannot write /home/u/r.xlsx: permission denied',
    ja: '書き込めません：/home/u/r.xlsx —— アクセス権がありません',
  }],
  ['path-not-granted', { path: '/etc/passwd' }, {
    zh: '這個路徑不是經由選檔視窗或拖放取得的：/etc/passwd',
    en: 'This path was not chosen in the file dialog or dropped on the window: /etc/passwd',
    ja: 'このパスはファイル選択ダイアログやドロップで選ばれたものではありません：/etc/passwd',
  }],
  ['no-program', {}, { zh: '沒有可分析的檔案', en: 'No file to analyse', ja: '分析するファイルがありません' }],
  ['no-report', {}, {
    zh: '還沒有可以匯出的報告 —— 請先按「計算工時」。',
    en: 'There is no report to export yet — press “Estimate” first.',
    ja: '書き出せるレポートがまだありません —— 先に「サイクルタイム算出」を押してください。',
  }],
  ['lock-broken', {}, {
    zh: '上一次分析異常結束，請重新啟動程式。',
    en: 'The last analysis ended abnormally; please restart the program.',
    ja: '前回の分析が異常終了しました。プログラムを再起動してください。',
  }],
];

test('each failure in zh, en and ja, through the bridge as the page meets it', async () => {
  for (const [code, values, want] of CASES) {
    for (const [tag, text] of [['zh-Hant', want.zh], ['en', want.en], ['ja', want.ja]]) {
      setLang(tag);
      assert.equal(rejectionText({ code, values, message: 'back end text' }), text, `${code} ${tag}`);
      bridge.rejection = { code, values, message: 'back end text' };
      await assert.rejects(invoke('estimate', {}), (e) => {
        assert.ok(e instanceof Error);
        assert.equal(e.message, text);
        assert.equal(e.code, code);
        assert.deepEqual(e.values, values);
        return true;
      });
      // No Chinese left on the English page but the values themselves.
      if (tag === 'en') assert.doesNotMatch(text.replace(values.path ?? '', ''), /\p{Script=Han}/u, code);
    }
  }
  // Every reason the page words is worded in every language.
  for (const errno of ['ENOENT', 'EACCES', 'EPERM', 'EISDIR', 'ENOTDIR', 'EFBIG', 'ENOSPC', 'EDQUOT', 'EROFS', 'EIO', 'NOTFILE']) {
    setLang('en');
    const text = rejectionText({ code: 'file-unreadable', values: { path: 'p', reason: 'system words', errno } });
    assert.doesNotMatch(text, /\p{Script=Han}|system words/u, errno);
  }
});

test('odd rejections: a path holding braces, an unknown code, a plain text', async () => {
  setLang('en');
  assert.equal(rejectionText({ code: 'file-unreadable', values: { path: '/a/{reason}.nc', reason: 'x', errno: 'EIO' } }),
    'Cannot read /a/{reason}.nc: an input/output error on the device');
  assert.equal(rejectionText({ code: 'no-such-code', values: {}, message: '後端的話' }), '後端的話');
  bridge.rejection = '指令 estimate 的參數 paths 不對';
  await assert.rejects(invoke('estimate', {}), { message: '指令 estimate 的參數 paths 不對' });
  const other = new TypeError('fetch failed');
  bridge.rejection = other;
  await assert.rejects(invoke('estimate', {}), (e) => e === other);
});
