#!/usr/bin/env bash
# Builds and runs every test: plainly, under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the server tests and the IPP tests that hand jobs over (label "handover") under
# ThreadSanitizer. Any sanitizer report fails the run, and so does a C++ file that clang-format
# would change.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/check-format.sh

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

# run NAME DIRECTORY SANITIZERS LABELS [TARGET...]: with labels (a ctest regular expression),
# only the targets named are built and only the tests so labelled run.
run() {
  local name=$1 directory=$2 sanitize=$3 label=$4
  shift 4
  echo "=== ${name} ==="
  cmake -S . -B "$directory" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_TESTS=ON -DVANTREL_GUI=ON -DVANTREL_SANITIZE="$sanitize"
  if [ -n "$label" ]; then
    cmake --build "$directory" --target "$@"
    # ThreadSanitizer's shadow memory does not fit every address layout a newer kernel picks.
    setarch "$(uname -m)" -R ctest --test-dir "$directory" --output-on-failure --no-tests=error -L "$label"
  else
    cmake --build "$directory"
    ctest --test-dir "$directory" --output-on-failure --no-tests=error
  fi
}

run "plain" build "" ""
run "AddressSanitizer + UndefinedBehaviorSanitizer" build-asan "address,undefined" ""
# The hand-over tests run vantreld with its converter, and the IPP test printer.
run "ThreadSanitizer" build-tsan "thread" "server|handover" server_tests vantreld vantrel-convert ipp_test_printer
echo "=== all tests passed ==="
