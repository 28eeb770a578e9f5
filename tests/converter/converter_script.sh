# What the converter's test scripts share, sourced with the converter's path as $1: the
# converter, a scratch folder removed at the end, failures counted, the bound of a conversion,
# and the tools each needs.
convert_job=$(realpath "$1")
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(realpath "$(dirname "${BASH_SOURCE[0]}")")/leaks.supp"
# The system's libraries have no frame pointers: a leak's whole stack, which the suppressions
# name, needs the slow unwinder (a sanitizer build only reads this).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Each conversion has a bound: a converter that hangs fails its case (timeout's status 124).
bounded=(timeout -k 5 120)
require() {
  for tool in "$@"; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
  done
}
