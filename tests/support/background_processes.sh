#!/usr/bin/env bash
# Sourced by test scripts that start programs in the background; the script sets work to its
# scratch directory first and writes every log it depends on to $work/*.log. Each pid added to
# pids is ended when the script ends. Every wait here has a bound: when it runs out, or a
# process it depends on ends first, fail names what was awaited and shows the last lines of
# every log. A sanitizer report in any log fails the test at its end, even from a process whose
# exit status no step looked at.

support=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$support/process_state.sh"
# What PAPPL does itself, not to be reported as ours.
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$support/sanitizers/races.supp"

pids=()
# Folders outside $work that the script made; removed at its end.
scratch=()

fail() {
  local log
  echo "FAIL: $*" >&2
  for log in "$work"/*.log; do
    [ -f "$log" ] || continue
    echo "--- last lines of $log" >&2
    tail -n 40 "$log" >&2
  done
  exit 1
}

running() { ! process_ended "$1"; }

# await PID COMMAND...: runs the command until it succeeds while the process runs, for at most
# await_seconds (120 unless set, for instance as await_seconds=300 await ...).
await() {
  local pid=$1
  shift
  local deadline=$((SECONDS + ${await_seconds:-120}))
  while [ "$SECONDS" -le "$deadline" ]; do
    "$@" && return 0
    running "$pid" || fail "process $pid ended while waiting for: $*"
    sleep 0.1
  done
  fail "still waiting after ${await_seconds:-120} s for: $*"
}

# finished PID SECONDS WHAT: waits at most the seconds for the process to end by itself and sets
# status to its exit status; one still running then fails the test, named by WHAT.
finished() {
  local pid=$1 seconds=$2 what=$3
  local deadline=$((SECONDS + seconds))
  while running "$pid" && [ "$SECONDS" -le "$deadline" ]; do
    sleep 0.1
  done
  running "$pid" && fail "$what: still running $seconds s later"
  status=0
  wait "$pid" || status=$?
}

# within SECONDS COMMAND...: runs the command for at most the seconds and returns its status; a
# command that does not end in time fails the test, named with its arguments.
within() {
  local seconds=$1
  shift
  local result=0
  timeout -k 5 "$seconds" "$@" || result=$?
  if [ "$result" -eq 124 ] || [ "$result" -eq 137 ]; then
    fail "no end within $seconds s: $*"
  fi
  return "$result"
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# Ends what the script started, politely first and for good five seconds later, then looks
# for sanitizer reports in the logs.
cleanup() {
  local pid log reports=()
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do
      running "$pid" || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "${scratch[@]}"
  for log in "$work"/*.log; do
    [ -f "$log" ] && grep -q 'SUMMARY: [A-Za-z]*Sanitizer' "$log" && reports+=("$log")
  done
  if [ "${#reports[@]}" -gt 0 ]; then
    for log in "${reports[@]}"; do
      echo "--- sanitizer report in $log" >&2
      sed -n '/^==[0-9]*==ERROR: \|^WARNING: ThreadSanitizer\|runtime error: /,$p' "$log" >&2
    done
    echo "FAIL: sanitizer reports in ${reports[*]}" >&2
    exit 1
  fi
}
trap cleanup EXIT
