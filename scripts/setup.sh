#!/usr/bin/env bash
# Installs the Debian packages that building and testing the compiler need,
# when any of them is missing.  Does nothing when all are installed.
# With the argument "fuzz" it installs what the fuzz targets need instead
# (clang and its sanitizer and libFuzzer runtimes) on top; with "bench",
# clang, which the benchmark times on the same program written in C, and
# the WASI C library and wasm32 builtins it links the C twins of the
# run-time kernels with.
#
# Then, without an argument, for the tests that run programs as WASI
# preview 2 components (scripts/wasip2-run.mjs), it installs the npm packages pinned in
# tests/wasip2/package-lock.json into the build folder's wasip2/
# (ZEK_BUILD_DIR, default "build"), never globally, unless the same lock
# file is installed there already.  Without npm or without the registry it
# says so and goes on: the tests that need the packages are then skipped.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
packages=(cmake ninja-build g++ make python3 libgtest-dev llvm-14-tools llvm-14 nodejs wabt lld binaryen ccache)
case "${1:-}" in
  fuzz) packages+=(clang libclang-rt-14-dev) ;;
  bench) packages+=(clang wasi-libc libclang-rt-14-dev-wasm32) ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# npm comes with some builds of nodejs; Debian's own nodejs needs its npm.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq >/dev/null
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The WASI preview 2 test aid: jco and preview2-shim, exactly as locked.
# npm ci checks every package against the lock file's integrity hashes;
# the packages' own install scripts are not run (none needs one).
[ -z "${1:-}" ] || exit 0
build_dir="${ZEK_BUILD_DIR:-build}"
case "$build_dir" in
  /*) ;;
  *) build_dir="$root/$build_dir" ;;
esac
tools="$build_dir/wasip2"
lock="$root/tests/wasip2/package-lock.json"
if ! cmp -s "$lock" "$tools/installed-lock.json" 2>/dev/null; then
  if ! command -v npm >/dev/null 2>&1; then
    echo "setup: npm is missing: the WASI preview 2 tests will be skipped" >&2
    exit 0
  fi
  echo "Installing the WASI preview 2 test tools into $tools"
  rm -rf "$tools"
  mkdir -p "$tools"
  cp "$root/tests/wasip2/package.json" "$lock" "$tools/"
  if (cd "$tools" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null); then
    cp "$lock" "$tools/installed-lock.json"
  else
    echo "setup: npm could not install jco and preview2-shim: the WASI preview 2 tests will be skipped" >&2
    rm -rf "$tools/node_modules"
  fi
fi
