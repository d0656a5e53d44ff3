#!/usr/bin/env bash
# Installs, with apt-get, what a fresh Debian machine lacks for building and
# testing KESTREL. Packages already present are left alone.
set -euo pipefail

# clang and its runtimes build the fuzz targets (scripts/fuzz.sh); python3
# runs the include check against cmake/layers.txt; clang-format the check
# that the tree follows its .clang-format.
packages=(
  cmake ninja-build pkg-config g++ python3
  libncurses-dev libzip-dev libgtest-dev
  faketime tmux unzip
  clang libclang-rt-dev clang-format
  shapelib python3-dbfread
  man-db
  chromium python3-html5lib
  nodejs
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# ---------------------------------------------------------------------------
# kestview's browser tests: puppeteer-core and axe-core at the exact versions
# of kestview/browser/package-lock.json, into kestview/browser/node_modules
# (npm ci), skipped when they are there already. No browser is ever fetched:
# the tests drive Debian's chromium.
# Debian's npm is installed only where no npm is on PATH (a nodejs from
# elsewhere brings its own, and conflicts with Debian's).
if ! command -v npm >/dev/null 2>&1; then
  echo "setup: installing npm"
  npm_as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    npm_as_root=(sudo)
  fi
  DEBIAN_FRONTEND=noninteractive "${npm_as_root[@]}" apt-get install -y -qq --no-install-recommends npm ||
    { DEBIAN_FRONTEND=noninteractive "${npm_as_root[@]}" apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive "${npm_as_root[@]}" apt-get install -y -qq --no-install-recommends npm; }
fi
browser_dir="$(cd "$(dirname "$0")/.." && pwd)/kestview/browser"
if [ -f "$browser_dir/package-lock.json" ] &&
  ! (cd "$browser_dir" && npm ls --depth=0 >/dev/null 2>&1); then
  echo "setup: installing kestview's browser test packages in $browser_dir"
  (cd "$browser_dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
