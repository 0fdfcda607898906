#!/bin/sh
# Installs axe-core, the accessibility checker of the page's tests, from npm
# into DIR/node_modules (once; never into the source tree).
#   install_axe.sh DIR
set -eu
dir=${1:?usage: install_axe.sh DIR}
version=4.10.3
if [ -f "$dir/node_modules/axe-core/package.json" ] &&
   grep -q "\"version\": \"$version\"" "$dir/node_modules/axe-core/package.json"; then
  exit 0
fi
if ! command -v npm >/dev/null; then
  echo "install_axe: npm is not installed" >&2
  exit 77
fi
mkdir -p "$dir"
npm install --prefix "$dir" --no-save --no-audit --no-fund --no-package-lock \
  "axe-core@$version" >/dev/null
