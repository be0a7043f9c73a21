// The page's side of the desktop program: whether the page runs in its
// window, the command bridge to the native back end, the native open and
// save dialogs, dropped files, and DesktopClient, the engine-client route
// over the back end's commands. This is the only module that knows the
// bridge object the window injects; in a browser it loads too, but nothing
// here is called.
//
// Programs go to the back end as file paths (from the open dialog or a
// drop), so their bytes never enter the page; only built-in samples, which
// exist as fetched bytes, are sent as text.

import { t } from '../lib/i18n.js';
import {
  parseDiagnosis, parseDiagnosticLines, parseLimits, parseRequirements, parseSemantics, parseSetDescription,
  parseSummary, parseTemplates, parseTravel,
} from './tarn.js';
import { STRIDE } from '../lib/toolpath-format.js';

// The bridge object the window defines at document start:
//   invoke(cmd, args)  promise of the JSON reply or an ArrayBuffer of raw
//                      bytes; rejects with the message text
//   callback(fn)       registers fn and answers its id
const BRIDGE = '__TARN_SHELL__';

function bridgeObject() {
  if (typeof window === 'undefined' || window === null) return null;
  const b = window[BRIDGE];
  return b !== null && typeof b === 'object' ? b : null;
}

const bridge = bridgeObject();

// Decided once, when the module loads: the web view reports an ordinary
// browser user agent, so only the injected object tells.
export const isDesktop = bridge !== null;

function requireBridge() {
  if (!bridge) throw new Error(BRIDGE + ' is not present: the page is not in the desktop window');
  return bridge;
}

// The failures the back end names by a code ({code, values, message}),
// worded here in the page's language from their values; the back end's own
// message is Chinese. `errno` names the system's reason where the page has
// words for it; any other reason is shown as the system gave it.
const FAILURES = {
  'file-unreadable': '讀不到 {path}：{reason}',
  'report-unwritable': '寫不了 {path}：{reason}',
  'path-not-granted': '這個路徑不是經由選檔視窗或拖放取得的：{path}',
  'no-program': '沒有可分析的檔案',
  'no-report': '還沒有可以匯出的報告 —— 請先按「計算工時」。',
  'lock-broken': '上一次分析異常結束，請重新啟動程式。',
};
const REASONS = {
  ENOENT: '檔案或資料夾不存在（可能已被移動、改名或刪除）',
  EACCES: '沒有權限',
  EPERM: '沒有權限',
  EISDIR: '這是資料夾，不是檔案',
  ENOTDIR: '路徑中有一段不是資料夾',
  EFBIG: '檔案太大',
  ENOSPC: '磁碟空間不足',
  EDQUOT: '磁碟配額已滿',
  EROFS: '這個位置是唯讀的',
  EIO: '讀寫裝置時發生錯誤',
  NOTFILE: '這不是一般檔案（是裝置、具名管道或通訊端）—— 不讀（讀它可能永遠讀不完）',
};

export const failureCodes = Object.freeze(Object.keys(FAILURES));

// The text of a coded rejection in the page's language; the back end's
// message for a code the page does not know.
export function rejectionText(rejection) {
  const template = FAILURES[rejection?.code];
  if (template === undefined) return String(rejection?.message ?? rejection?.code ?? '');
  const values = rejection.values !== null && typeof rejection.values === 'object' ? rejection.values : {};
  const known = Object.hasOwn(REASONS, values.errno ?? '');
  const reason = known ? t(REASONS[values.errno]) : String(values.reason ?? '');
  // The path last: a path holding "{reason}" stays as it is.
  return t(template, { reason, path: String(values.path ?? '') });
}

// Calls a back-end or shell command. A rejection text becomes an Error with
// that text as its message, a coded rejection an Error with its text in the
// page's language (and `code` and `values`); any other rejection value
// passes unchanged.
export async function invoke(cmd, args) {
  const b = requireBridge();
  try {
    return await b.invoke(cmd, args ?? {});
  } catch (e) {
    if (typeof e === 'string') throw new Error(e);
    if (e !== null && typeof e === 'object' && !(e instanceof Error) && typeof e.code === 'string') {
      const error = new Error(rejectionText(e));
      error.code = e.code;
      error.values = e.values;
      throw error;
    }
    throw e;
  }
}

// --- dialogs and drops -----------------------------------------------------

// The open dialog's filters by controller family, upper and lower case
// listed apart (the patterns match case-sensitively). "NC" joins them all
// and comes first, so it is the filter the dialog opens with; an empty list
// lets every file through.
const FANUC_EXTENSIONS = ['nc', 'NC', 'tap', 'TAP', 'min', 'MIN', 'eia', 'txt'];
const SIEMENS_EXTENSIONS = ['mpf', 'MPF', 'spf', 'SPF'];
const HEIDENHAIN_EXTENSIONS = ['h', 'H', 'i', 'I'];

function openFilters() {
  return [
    { name: 'NC', extensions: [...FANUC_EXTENSIONS, ...SIEMENS_EXTENSIONS, ...HEIDENHAIN_EXTENSIONS] },
    { name: 'Fanuc', extensions: [...FANUC_EXTENSIONS] },
    { name: 'Siemens', extensions: [...SIEMENS_EXTENSIONS] },
    { name: 'HEIDENHAIN', extensions: [...HEIDENHAIN_EXTENSIONS] },
    { name: t('所有檔案'), extensions: [] },
  ];
}

// A dialog answer entry: a path text or a record holding path.
function pathOf(entry) {
  if (typeof entry === 'string') return entry;
  if (entry !== null && typeof entry === 'object' && typeof entry.path === 'string') return entry.path;
  return null;
}

// Paths of the chosen program files; [] when the dialog was cancelled.
export async function pickFiles() {
  const answer = await invoke('shell:open_dialog', {
    title: t('選擇 NC 程式'),
    multiple: true,
    filters: openFilters(),
  });
  if (answer === null || answer === undefined || answer === '') return [];
  const entries = Array.isArray(answer) ? answer : [answer];
  return entries.map(pathOf).filter((p) => p !== null && p !== '');
}

// Subscribes on.enter(), on.leave() and on.drop(paths) to the window's
// file drags, one after the other. A drop ends the drag (leave), then hands
// over its paths when there are any. Resolves to a function that ends the
// subscriptions the window numbered.
export async function listenDragDrop(on) {
  const b = requireBridge();
  const dropped = (payload) => {
    on.leave();
    const paths = Array.isArray(payload?.paths) ? payload.paths : [];
    if (paths.length > 0) on.drop(paths);
  };
  const subscriptions = [
    ['drag-enter', () => on.enter()],
    ['drag-leave', () => on.leave()],
    ['drag-drop', dropped],
  ];
  const ids = [];
  for (const [event, fn] of subscriptions) ids.push([event, await invoke('shell:listen', { event, handler: b.callback(fn) })]);
  return async () => {
    for (const [event, id] of ids) {
      if (Number.isInteger(id)) await invoke('shell:unlisten', { event, id });
    }
  };
}

// InspectedFile records of the paths (size, lines, program end, text).
export function inspect(paths) {
  return invoke('inspect', { paths });
}

// The path chosen in the save dialog, or null when cancelled.
export async function pickSavePath(defaultPath, filterName, extensions) {
  const answer = await invoke('shell:save_dialog', {
    defaultPath,
    filters: [{ name: filterName, extensions: [...(extensions ?? [])] }],
  });
  const path = pathOf(answer);
  return path === '' ? null : path;
}

// The back end writes its stored report of kind ("html" or "xlsx") there.
export async function saveReport(path, kind) {
  await invoke('save_report', { path, kind });
}

// Hands the shell the page's record of its files and settings (JSON text),
// which it gives back to the page when it has to start the window over.
export async function keepSession(text) {
  await invoke('shell:keep_session', { session: text });
}

// --- the estimate reply ------------------------------------------------------

const utf8 = new TextDecoder('utf-8', { ignoreBOM: true });

function replyBytes(buffer) {
  if (buffer instanceof Uint8Array) return buffer;
  if (buffer instanceof ArrayBuffer) return new Uint8Array(buffer);
  if (ArrayBuffer.isView(buffer)) return new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength);
  if (Array.isArray(buffer)) return Uint8Array.from(buffer);
  return new Uint8Array(0);
}

const textOf = (v) => (typeof v === 'string' ? v : '');

// Splits an estimate reply (u32 LE header length, JSON header, workbook of
// xlsxLen bytes, toolpath samples to the end) into a RunResult. The two
// binary parts are copied once, so the result shares no memory with the
// reply. A reply cut short anywhere fails with the incomplete-result text.
export function unpack(buffer) {
  const bytes = replyBytes(buffer);
  const incomplete = () => new Error(t('計算結果不完整，請再試一次'));
  if (bytes.length < 4) throw incomplete();
  const headerLen = new DataView(bytes.buffer, bytes.byteOffset, 4).getUint32(0, true);
  const headerEnd = 4 + headerLen;
  if (headerEnd > bytes.length) throw incomplete();
  const header = JSON.parse(utf8.decode(bytes.subarray(4, headerEnd)));
  if (header === null || typeof header !== 'object' || Array.isArray(header)) throw incomplete();
  const xlsxLen = header.xlsxLen ?? 0;
  if (!Number.isSafeInteger(xlsxLen) || xlsxLen < 0 || headerEnd + xlsxLen > bytes.length) throw incomplete();
  const xlsx = xlsxLen > 0 ? bytes.slice(headerEnd, headerEnd + xlsxLen) : null;
  const traj = bytes.slice(headerEnd + xlsxLen);
  // The back end's fallback header carries only its report: the samples
  // then have today's stride.
  const stride = header.stride ?? STRIDE;
  const html = textOf(header.html);
  const result = {
    report: textOf(header.report),
    summary: parseSummary(textOf(header.summary)),
    limits: parseLimits(textOf(header.limits)),
    requirements: parseRequirements(textOf(header.requirements)),
    semantics: parseSemantics(textOf(header.semantics)),
    hasMachine: header.hasMachine === true,
    travel: parseTravel(textOf(header.travel)),
    html: html === '' ? null : html,
    xlsx,
    diagnosis: parseDiagnosis(textOf(header.diagnosis)),
    diagnosticLines: parseDiagnosticLines(textOf(header.diagnosticLines)),
    calibration: textOf(header.calibration),
    traj,
    stride,
  };
  if (Object.hasOwn(header, 'rows')) {
    result.rows = Array.isArray(header.rows) ? header.rows : [];
    result.total = header.total ?? null;
  }
  return result;
}

// --- the engine client over the back end -------------------------------------

function isBytes(x) {
  return x instanceof ArrayBuffer || ArrayBuffer.isView(x) || Array.isArray(x);
}

function decodeProgram(bytes) {
  if (bytes === undefined || bytes === null) return '';
  return utf8.decode(replyBytes(bytes));
}

// paths and texts of a scan or estimate: the paths of a {paths} input,
// else the program bytes as one text.
function programArgs(input) {
  if (input !== null && typeof input === 'object' && !isBytes(input) && input.paths !== undefined)
    return { paths: [...input.paths], texts: [] };
  if (input === undefined || input === null) return { paths: [], texts: [] };
  return { paths: [], texts: [decodeProgram(input)] };
}

const hasPath = (f) => typeof f?.path === 'string' && f.path !== '';

// paths and texts of files in run order: paths when every file has one,
// else every file as text.
function setArgs(list) {
  const byPath = list.length > 0 && list.every(hasPath);
  // The other paths that reach a file of the set (a link and its target)
  // follow: the back end reads the file once and reaches it by each name.
  const also = byPath ? list.flatMap((f) => (Array.isArray(f?.alsoPaths) ? f.alsoPaths : []))
    .filter((p) => typeof p === 'string') : [];
  return byPath ? { paths: [...list.map((f) => f.path), ...also], texts: [] }
    : { paths: [], texts: list.map((f) => decodeProgram(f?.bytes)) };
}

export class DesktopClient {
  #lang;
  #info = {};
  #templates = [];
  #classes = [];
  #controllers = [];
  #current = null;

  constructor(lang) {
    this.#lang = lang;
  }

  async start() {
    const reply = await invoke('init', { lang: this.#lang ?? null });
    const info = reply !== null && typeof reply === 'object' ? reply : {};
    this.#info = info;
    this.#templates = parseTemplates(textOf(info.templates));
    this.#classes = typeof info.classes === 'string' ? parseTemplates(info.classes) : [];
    this.#controllers = Array.isArray(info.controllers) ? info.controllers : [];
    this.#current = typeof info.controller === 'string' ? info.controller : null;
    return this;
  }

  // The back end runs an estimate as one command with no point to stop at.
  get canCancel() {
    return false;
  }

  async cancel() {}

  version() {
    return textOf(this.#info.version);
  }

  templates() {
    return this.#templates;
  }

  classes() {
    return this.#classes;
  }

  controllers() {
    return this.#controllers;
  }

  controller() {
    return this.#current;
  }

  async setController(key) {
    this.#current = await invoke('set_controller', { key });
  }

  templateToml(id) {
    return invoke('template_toml', { id });
  }

  async scan(input) {
    const reply = await invoke('scan', programArgs(input));
    return typeof reply === 'string' && reply !== '' ? parseRequirements(reply) : null;
  }

  async setTemplate(id) {
    this.#current = await invoke('set_template', { id });
  }

  async setMachine(toml) {
    this.#current = await invoke('set_machine', { toml });
  }

  async clearMachine() {
    this.#current = await invoke('clear_machine', {});
  }

  async machineWarning() {
    const reply = await invoke('machine_warning', {});
    return typeof reply === 'string' && reply !== '' ? reply : null;
  }

  async setFileMap(files) {
    await invoke('set_file_map', { files });
  }

  async setReportOptions(opts) {
    await invoke('set_report_options', opts ?? {});
  }

  async setOpPngs(pngs) {
    await invoke('set_op_pngs', { pngs });
  }

  async estimate(input, cam) {
    return unpack(await invoke('estimate', { ...programArgs(input), cam: cam ?? 0 }));
  }

  // Files as `inspect` described them (name, lines, hasProgramEnd, calls,
  // held):
  // the back end answers the order and line space of a run with `choice`.
  // The programs each file calls and holds go along when any file has one.
  async describeSet(files, choice) {
    const list = [...(files ?? [])];
    const calls = list.map((f) => (typeof f?.calls === 'string' ? f.calls : ''));
    const held = list.map((f) => (typeof f?.held === 'string' ? f.held : ''));
    // The other names a file was given (a link and its target): calls reach
    // it by each.
    const also = list.map((f) => (typeof f?.also === 'string' ? f.also : ''));
    const reply = await invoke('describe_set', {
      files: list.map((f) => [textOf(f?.name), 0, Number.isInteger(f?.lines) && f.lines >= 0 ? f.lines : 0]),
      ends: list.map((f) => f?.hasProgramEnd === true),
      ...(calls.some((c) => c !== '') ? { calls } : {}),
      ...(held.some((h) => h !== '') ? { held } : {}),
      ...(also.some((a) => a !== '') ? { also } : {}),
      mode: choice?.mode ?? null,
      main: choice?.main ?? null,
      ...(Number.isInteger(choice?.repeated) && choice.repeated > 0 ? { repeated: choice.repeated } : {}),
    });
    return parseSetDescription(textOf(reply));
  }

  // The files in run order as one program ('main') or as operations.
  async estimateSet(files, cam, mode) {
    if (mode === 'ops') return this.estimateMulti(files, cam);
    return unpack(await invoke('estimate', { ...setArgs([...(files ?? [])]), cam: cam ?? 0 }));
  }

  // The files in run order as one program ('main') or as operations: what
  // they refer to before they run, read as their run reads them.
  async scanSet(files, mode) {
    const reply = await invoke('scan', { ...setArgs([...(files ?? [])]), mode: mode === 'ops' ? 'ops' : 'main' });
    return typeof reply === 'string' && reply !== '' ? parseRequirements(reply) : null;
  }

  // Paths when every file has one, else every file as text.
  async estimateMulti(files, cam) {
    const list = [...(files ?? [])];
    const spans = list.map((f) => ({ name: textOf(f?.name), startLine: f?.startLine ?? 1, lines: f?.lines ?? 0 }));
    return unpack(await invoke('estimate_multi', { files: spans, ...setArgs(list), cam: cam ?? 0 }));
  }
}
