// Operator settings of the forms, written here when the site is staged
// (scripts/stage-site.mjs). The committed copy is empty: the forms then say
// that they are not set up and send nothing.
export const HOSTDB_URL = '';
export const HOSTDB_ANON_KEY = '';
export const ENGINE_VERSION = '0.3.1';
