#!/usr/bin/env bash
# Installs whatever the build and the tests need and is not yet on this
# Debian 12 machine. Quick when everything is already there.
set -euo pipefail

packages=(
  g++ cmake ninja-build git locales
  # a compiler cache: a later build of unchanged sources only costs a look-up
  ccache
  libgtest-dev libgmock-dev libbenchmark-dev libfast-float-dev
  # the JSON header of the desktop's estimate reply
  nlohmann-json3-dev
  # the desktop's embedded assets (Brotli; OpenSSL hashes the scripts for the
  # page's policy; libpng reads the window icon's PNG) and its window: GTK 3
  # with WebKitGTK 4.1, tested under Xvfb
  libbrotli-dev libssl-dev libpng-dev pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev xvfb
  # lld also links the host builds (g++ finds it as ld.lld)
  lld clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32
  # llvm-strip: the WebAssembly module ships without debug sections or names
  llvm-14
  # the window tests click with the XTest extension, and lay out the Chinese
  # and Japanese pages with a CJK font as a user's desktop has one
  libxtst-dev fonts-wqy-microhei
  # the batch CSV is read back with python's csv module and LibreOffice; the
  # workbooks are opened with unzip, python's zipfile, openpyxl and LibreOffice
  python3 libreoffice-calc-nogui unzip python3-openpyxl
  # the HTML report is checked by tidy and printed and clicked through in
  # headless chromium (driven by playwright-core from npm, which the test
  # installs from its lock file), its PDF read back by pdftoppm and pdftotext;
  # the web pages' checks run in chromium's headless shell
  tidy chromium chromium-headless-shell poppler-utils
  # libFuzzer's runtime for the fuzz targets (scripts/fuzz.sh)
  libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
# Node's test runner and npm (the web site's tests); a newer node already on
# the machine is kept.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  if ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; then
    $SUDO apt-get update >/dev/null
    $SUDO apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
  fi
fi

# A locale with a comma decimal point, so the tests can show that number
# reading and writing ignore the process locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || echo "setup: could not generate de_DE.UTF-8" >&2
fi

# The project's pinned npm packages (playwright-core drives Debian's chromium,
# never a downloaded browser; axe-core checks accessibility in the pages),
# installed from the lock file unless the pinned versions are there.
cd "$(dirname "$0")/.."
if ! node -e '
  const l = require("./package-lock.json").packages;
  for (const [k, v] of Object.entries(l)) if (k && require("./" + k + "/package.json").version !== v.version) process.exit(1);
' >/dev/null 2>&1; then
  npm ci --no-audit --no-fund --loglevel=error
fi
