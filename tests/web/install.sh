#!/usr/bin/env bash
# Copies the browser tests next to the project's pinned npm packages and
# installs those from the lock file (npm ci), unless the pinned versions are
# there already.
# usage: install.sh <source root> <destination>
set -euo pipefail
src=$1
dest=$2
mkdir -p "$dest/tests"
cp "$src/package.json" "$src/package-lock.json" "$dest/"
rm -rf "$dest/tests/web"
cp -r "$src/tests/web" "$dest/tests/web"
pinned() {
  node -e 'const l=require(process.argv[1]).packages;for(const[k,v]of Object.entries(l))if(k)console.log(k,v.version)' "$1"
}
installed() {
  for p in $(node -e 'for(const k of Object.keys(require(process.argv[1]).packages))if(k)console.log(k)' "$1"); do
    node -e 'try{console.log(process.argv[2],require(process.argv[1]).version)}catch{}' "$dest/$p/package.json" "$p"
  done
}
if [[ "$(pinned "$dest/package-lock.json")" != "$(installed "$dest/package-lock.json")" ]]; then
  (cd "$dest" && npm ci --no-audit --no-fund --loglevel=error)
fi
