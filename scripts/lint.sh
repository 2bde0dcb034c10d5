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
# unit's verdict is kept in a cache keyed by the text of every file it reads
# (the build's dependency record; its preprocessed text when the build has
# none), the compile flags and .clang-tidy, so only what changed is checked
# again. clang-tidy sees each unit as written: the build's precompiled
# headers (GCC's, which clang cannot read) are left out of its commands.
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
BUILD=$(cd "$BUILD" && pwd)

# The build's commands without its precompiled headers, for clang-tidy.
COMMANDS=$(mktemp -d)
trap 'rm -rf "$COMMANDS"' EXIT
jq '[.[] | .command |= (gsub(" -Winvalid-pch"; "") | gsub(" -include [^ ]*/cmake_pch\\.hxx"; ""))]' \
  "$BUILD/compile_commands.json" >"$COMMANDS/compile_commands.json"

# One line per unit: FILE<TAB>DIRECTORY<TAB>COMMAND.
units=$(jq -r --arg root "$ROOT/" --arg scope "^($SCOPE)/" '
  .[] | select(.file | startswith($root)) | select(.file | ltrimstr($root) | test($scope))
      | select(.file | test("_autogen/|/generated/") | not)
      | [.file, .directory, .command] | @tsv' "$COMMANDS/compile_commands.json" | sort -u)
count=$(printf '%s\n' "$units" | grep -c . || true)
echo "== clang-tidy over $count units ($JOBS at a time; verdicts cached in $CACHE)" >&2

tidy_hash=$(sha256sum .clang-tidy | cut -c1-16)
export CACHE ROOT BUILD COMMANDS tidy_hash
# The files a unit reads, from the build's dependency record: the unit and
# every header, as ninja noted them when it compiled the object.
unit_inputs() {
  local command=$1 object
  object=${command##* -o }
  object=${object%% *}
  ninja -C "$BUILD" -t deps "$object" 2>/dev/null |
    awk 'NR == 1 { if ($0 !~ /\(VALID\)$/) exit 1; next } NF { print $1 }'
}
unit_text() {
  local file=$1 dir=$2 command=$3 inputs
  if inputs=$(cd "$dir" && unit_inputs "$command") && [[ -n $inputs ]]; then
    (cd "$dir" && printf '%s\n' "$inputs" | xargs -d '\n' cat)
  else
    # Not built (or its record is out of date): the preprocessed text stands
    # for the unit and every header it reads.
    (cd "$dir" && eval "${command/ -o */} -E -P -w \"$file\"" 2>/dev/null) || cat "$file"
  fi
}
check_unit() {
  local file=$1 dir=$2 command=$3 key
  # Without the checkout's and the build's folders, so that every clone and
  # worktree on the machine shares the verdicts.
  local flags=${command//$BUILD/@BUILD@}
  flags=${flags//$ROOT/@ROOT@}
  key=$( { printf '%s\n%s\n' "$tidy_hash" "$flags"; unit_text "$file" "$dir" "$command"; } |
         sha256sum | cut -c1-40)
  [[ -f $CACHE/$key.ok ]] && return 0
  local out
  if out=$(clang-tidy -p "$COMMANDS" --quiet --extra-arg=-Wno-unknown-warning-option "$file" 2>&1); then
    : >"$CACHE/$key.ok"
  else
    printf '%s\n' "$out" | grep -E ': (error|warning):' | grep -v 'clang-diagnostic-unknown-warning' >&2 ||
      printf '%s\n' "$out" | tail -n 5 >&2
    return 1
  fi
}
export -f unit_inputs unit_text check_unit
if ! printf '%s\n' "$units" | grep . | tr '\t' '\037' |
  xargs -d '\n' -P "$JOBS" -I{} bash -c 'IFS=$'"'"'\037'"'"' read -r f d c <<<"$1"; check_unit "$f" "$d" "$c"' _ {}; then
  echo "== clang-tidy found problems (above)" >&2
  status=1
fi
((status == 0)) && echo "== lint clean" >&2
exit $status
