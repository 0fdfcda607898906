#!/usr/bin/env bash
# Fails when a C++ source of the project differs from what clang-format
# makes of it, or a header's guard is not named after its path; prints the
# files. Fix the format with: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
format=$(command -v clang-format-14 || command -v clang-format)
files=()
while IFS= read -r -d '' f; do files+=("$f"); done < <(git ls-files -z '*.cpp' '*.h' 2>/dev/null || find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0)
# One clang-format over the whole tree; it names each file that differs.
report=$("$format" --dry-run --Werror "${files[@]}" 2>&1 >/dev/null) && formatted=1 || formatted=0
mapfile -t bad < <(printf '%s\n' "$report" |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ $formatted -eq 0 ] && [ ${#bad[@]} -eq 0 ]; then
  printf '%s\n' "$report"
  echo "clang-format failed"
  exit 1
fi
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
