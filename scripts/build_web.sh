#!/usr/bin/env bash
# Builds the web page (WebAssembly module and static files) with emscripten.
#   scripts/build_web.sh PAGE_DIR NATIVE_FONTCONV [CMAKE_ARGS...]
# PAGE_DIR gets index.html, page.js, tavrek.js and tavrek.wasm (and the
# module with threads, tavrek-mt.*); the emscripten builds are kept beside it
# in PAGE_DIR-cmake and PAGE_DIR-cmake-mt. The fonts are
# converted by the native build's tavrek_fontconv.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
page=$(realpath -m "${1:?usage: build_web.sh PAGE_DIR NATIVE_FONTCONV}")
fontconv=${2:?usage: build_web.sh PAGE_DIR NATIVE_FONTCONV}
shift 2
if ! command -v emcmake >/dev/null; then
  echo "build_web: emscripten (emcmake) is not installed" >&2
  exit 2
fi
# Debian's emscripten runs its optimiser's JavaScript from the system's
# node modules.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
# Configures (once) and builds one emscripten build: folder, target, cmake args.
build_one() {
  local build=$1 target=$2
  shift 2
  if [ ! -f "$build/build.ninja" ]; then
    emcmake cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTAVREK_FONTCONV="$(realpath "$fontconv")" -DTAVREK_WEB_PAGE_DIR="$page" "$@" >/dev/null
  elif [ $# -gt 0 ]; then
    cmake "$build" "$@" >/dev/null
  fi
  cmake --build "$build" --target "$target" >/dev/null || cmake --build "$build" --target "$target"
}
# The module with threads first (in PAGE_DIR-cmake-mt), for a cross-origin
# isolated page; then the module without, the class's module and the page.
build_one "$page-cmake-mt" tavrek -DTAVREK_WEB_THREADS=ON "$@"
build_one "$page-cmake" all -DTAVREK_WEB_THREADED_MODULE="$page-cmake-mt/app" "$@"
