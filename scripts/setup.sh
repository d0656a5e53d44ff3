#!/usr/bin/env bash
# Installs, with apt-get, what a fresh Debian machine lacks for building and
# testing KESTREL. Packages already present are left alone.
set -euo pipefail

# clang and its runtimes build the fuzz targets (scripts/fuzz.sh); python3
# runs the include check against cmake/layers.txt.
packages=(
  cmake ninja-build pkg-config g++ python3
  libncurses-dev libzip-dev libgtest-dev
  faketime tmux unzip
  clang libclang-rt-dev
  shapelib python3-dbfread
  man-db
  chromium python3-html5lib
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
