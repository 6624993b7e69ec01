#!/usr/bin/env bash
# Fails on a C++ file that does not follow .clang-format, or a shell script
# with a shellcheck finding. Checks the files git tracks, and new ones it does
# not ignore. Usage: tools/check-format.sh [--fix] (--fix formats the C++ files).
set -euo pipefail
cd "$(dirname "$0")/.."
# The tree's files: git's list in a checkout, else every file outside build/.
files() {
  if command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -co --exclude-standard -- "$@" | while read -r f; do [[ -f "$f" ]] && echo "$f"; done
  else
    local patterns=() p
    for p in "$@"; do patterns+=(-o -path "./$p"); done
    find . -path ./build -prune -o -type f \( -false "${patterns[@]}" \) -print | sed 's:^\./::' | sort
  fi
}
mapfile -t sources < <(files '*.cpp' '*.h')
mapfile -t scripts < <(files 'tools/*.sh' '.ci/run')
if [[ "${1:-}" == --fix ]]; then
  clang-format -i "${sources[@]}"
  exit 0
fi
status=0
found=$(mktemp)
trap 'rm -f "$found"' EXIT
if ! clang-format --dry-run -Werror "${sources[@]}" 2>"$found"; then
  grep -E '^[^ ].*: (error|warning):' "$found" | cut -d: -f1 | sort | uniq -c |
    awk '{ printf "not formatted: %s (%d places)\n", $2, $1 }'
  echo "run tools/check-format.sh --fix, or git clang-format on a change" >&2
  status=1
fi
shellcheck "${scripts[@]}" || status=1
[[ $status -eq 0 ]] && echo "format: ${#sources[@]} C++ files and ${#scripts[@]} scripts clean"
exit $status
