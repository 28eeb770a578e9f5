#!/usr/bin/env bash
# Sourced by test scripts that wait for processes to end.

# True once the process has ended, though its parent (this shell, for instance) may not have
# reaped it yet: such a zombie still answers kill -0.
process_ended() {
  [ ! -e "/proc/$1" ] || [ "$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" = Z ]
}
