#!/usr/bin/env bash
# Fails when a C++ source of the project differs from what clang-format
# makes of it, or a header's guard is not named after its path; prints the
# files. Fix the format with: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
format=$(command -v clang-format-14 || command -v clang-format)
bad=()
while IFS= read -r -d '' f; do
  "$format" --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done < <(git ls-files -z '*.cpp' '*.h' 2>/dev/null || find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0)
status=0
if [ ${#bad[@]} -gt 0 ]; then
  printf 'not formatted: %s\n' "${bad[@]}"
  echo "fix with: clang-format -i ${bad[*]}"
  status=1
fi
# One header guard style: TAVREK_ and the path, as in TAVREK_PC_RENDER_H.
while IFS= read -r -d '' h; do
  guard=TAVREK_$(printf '%s' "${h#./}" | tr -c 'A-Za-z0-9' '_' | tr 'a-z' 'A-Z')
  if ! grep -q "^#ifndef $guard\$" "$h" || ! grep -q "^#define $guard\$" "$h"; then
    echo "$h: the header guard should be $guard"
    status=1
  fi
done < <(git ls-files -z '*.h' 2>/dev/null || find . -path ./build -prune -o -name '*.h' -print0)
[ $status -eq 0 ] && echo "format ok"
exit $status
