#!/usr/bin/env bash
# Sourced by test scripts that start programs in the background: each pid added to pids is
# ended when the script ends, and fail shows the tail of every log in $work.
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.log; do
    echo "--- $log" >&2
    tail -n 60 "$log" >&2
  done
  exit 1
}
