#!/usr/bin/env bash
# Builds and runs every test: plainly, under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the server and job tests under ThreadSanitizer. Any sanitizer report fails the run, and so
# does a C++ file that clang-format would change.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/check-format.sh

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

run() {
  local name=$1 directory=$2 sanitize=$3 label=$4
  echo "=== ${name} ==="
  cmake -S . -B "$directory" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_TESTS=ON -DVANTREL_GUI=ON -DVANTREL_SANITIZE="$sanitize"
  if [ -n "$label" ]; then
    cmake --build "$directory" --target server_tests
    # ThreadSanitizer's shadow memory does not fit every address layout a newer kernel picks.
    setarch "$(uname -m)" -R ctest --test-dir "$directory" --output-on-failure --no-tests=error -L "$label"
  else
    cmake --build "$directory"
    ctest --test-dir "$directory" --output-on-failure --no-tests=error
  fi
}

run "plain" build "" ""
run "AddressSanitizer + UndefinedBehaviorSanitizer" build-asan "address,undefined" ""
run "ThreadSanitizer" build-tsan "thread" "server"
echo "=== all tests passed ==="
