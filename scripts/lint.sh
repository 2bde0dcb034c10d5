#!/usr/bin/env bash
# The format check and clang-tidy over the project's own sources.
#
#   scripts/lint.sh BUILD_DIR [--headless | --all]
#
# Every tracked .cpp/.h must be as clang-format leaves it. clang-tidy (the
# checks of .clang-tidy, every finding an error) runs over each translation
# unit of src/, server/ and tools/ in BUILD_DIR's compile_commands.json; with
# --all also over tests/, bench/ and fuzz/; with --headless only over the code
# without widgets (src/core, src/cli, server, tools/wire), which is what
# ./dev.sh test checks: a widget unit costs clang-tidy several times a core
# unit, and the whole product would not fit CI's time on a clean clone. A
# unit's verdict is kept in a cache keyed by its preprocessed text, the
# compile flags and .clang-tidy, so only what changed is checked again.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${1:?usage: scripts/lint.sh BUILD_DIR [--headless | --all]}
case ${2:-} in
  '') SCOPE='src|server|tools' ;;
  --all) SCOPE='src|server|tools|tests|bench|fuzz' ;;
  --headless) SCOPE='src/core|src/cli|server|tools/wire' ;;
  *) echo "usage: scripts/lint.sh BUILD_DIR [--headless | --all]" >&2; exit 2 ;;
esac
CACHE=${PELORIN_LINT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pelorin-lint}
JOBS=${PELORIN_JOBS:-$(nproc)}
mkdir -p "$CACHE"

status=0
echo "== format check" >&2
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror 2>"$CACHE/format.log"; then
  grep -E '^[^ ].*: (error|warning):' "$CACHE/format.log" | cut -d: -f1 | sort -u | sed 's/^/  not formatted: /' >&2
  echo "  run: git ls-files '*.cpp' '*.h' | xargs clang-format -i" >&2
  status=1
fi

[[ -f $BUILD/compile_commands.json ]] || { echo "lint: no $BUILD/compile_commands.json (build first)" >&2; exit 1; }

# One line per unit: FILE<TAB>DIRECTORY<TAB>COMMAND.
units=$(jq -r --arg root "$ROOT/" --arg scope "^($SCOPE)/" '
  .[] | select(.file | startswith($root)) | select(.file | ltrimstr($root) | test($scope))
      | select(.file | test("_autogen/|/generated/") | not)
      | [.file, .directory, .command] | @tsv' "$BUILD/compile_commands.json" | sort -u)
count=$(printf '%s\n' "$units" | grep -c . || true)
echo "== clang-tidy over $count units ($JOBS at a time; verdicts cached in $CACHE)" >&2

tidy_hash=$(sha256sum .clang-tidy | cut -c1-16)
export CACHE BUILD tidy_hash
check_unit() {
  local file=$1 dir=$2 command=$3 key
  # The preprocessed text stands for the unit and every header it reads.
  key=$( { printf '%s\n%s\n' "$tidy_hash" "$command"
           (cd "$dir" && eval "${command/ -o */} -E -P -w \"$file\"" 2>/dev/null) || cat "$file"; } |
         sha256sum | cut -c1-40)
  [[ -f $CACHE/$key.ok ]] && return 0
  local out
  if out=$(clang-tidy -p "$BUILD" --quiet --extra-arg=-Wno-unknown-warning-option "$file" 2>&1); then
    : >"$CACHE/$key.ok"
  else
    printf '%s\n' "$out" | grep -E ': (error|warning):' | grep -v 'clang-diagnostic-unknown-warning' >&2 ||
      printf '%s\n' "$out" | tail -n 5 >&2
    return 1
  fi
}
export -f check_unit
if ! printf '%s\n' "$units" | grep . | tr '\t' '\037' |
  xargs -d '\n' -P "$JOBS" -I{} bash -c 'IFS=$'"'"'\037'"'"' read -r f d c <<<"$1"; check_unit "$f" "$d" "$c"' _ {}; then
  echo "== clang-tidy found problems (above)" >&2
  status=1
fi
((status == 0)) && echo "== lint clean" >&2
exit $status
