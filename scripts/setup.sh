#!/usr/bin/env bash
# Installs the Debian packages that building and testing the compiler need,
# when any of them is missing.  Does nothing when all are installed.
# With the argument "fuzz" it installs what the fuzz targets need instead
# (clang and its sanitizer and libFuzzer runtimes) on top.
set -euo pipefail

packages=(cmake ninja-build g++ make python3 libgtest-dev llvm-14-tools nodejs wabt lld binaryen ccache)
if [ "${1:-}" = "fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq >/dev/null
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
