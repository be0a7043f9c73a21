#!/usr/bin/env bash
# Installs the project's pinned npm packages (the one package-lock.json at the
# top of the tree) next to the build's copy of the browser test (npm ci from
# the lock file), unless the pinned playwright-core is there.
set -euo pipefail
src=$(cd "$(dirname "$0")" && pwd)
dest=$1
mkdir -p "$dest"
root=$(cd "$src/../../../.." && pwd)
cp "$root/package.json" "$root/package-lock.json" "$dest/"
cp "$src/tabs.mjs" "$dest/"
want=$(node -e 'console.log(require(process.argv[1]).packages["node_modules/playwright-core"].version)' "$dest/package-lock.json")
have=$(node -e 'try{console.log(require(process.argv[1]).version)}catch{console.log("")}' "$dest/node_modules/playwright-core/package.json")
if [[ "$have" != "$want" ]]; then
  (cd "$dest" && npm ci --no-audit --no-fund --loglevel=error)
fi
