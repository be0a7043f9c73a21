// The staged site that tests read modules and pages from: the build's
// (TARN_SITE_DIR), or else web/ staged once into a scratch folder that goes
// when the process ends. The site's modules sit at its root there, as the
// browser gets them.

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { stageSite } from '../../../scripts/stage-site.mjs';

let scratch = null;

export function stagedSiteDir() {
  if (process.env.TARN_SITE_DIR) return process.env.TARN_SITE_DIR;
  if (!scratch) {
    scratch = mkdtempSync(join(tmpdir(), 'tarn-staged-'));
    process.on('exit', () => rmSync(scratch, { recursive: true, force: true }));
    const errors = stageSite(fileURLToPath(new URL('../../../web', import.meta.url)), scratch);
    if (errors.length) throw new Error(`staging failed: ${errors.join('; ')}`);
  }
  return scratch;
}

export const stagedSiteUrl = () => pathToFileURL(`${stagedSiteDir()}/`);
