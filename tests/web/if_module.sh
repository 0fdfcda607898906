#!/bin/sh
# if_module.sh MODULE COMMAND...: runs COMMAND when the web build's module
# and node are there, else reports the test as skipped (77).
module=$1
shift
if [ ! -f "$module" ]; then
  echo "skipped: the web module was not built (emscripten is not installed)"
  exit 77
fi
if ! command -v node >/dev/null; then
  echo "skipped: node is not installed"
  exit 77
fi
exec "$@"
