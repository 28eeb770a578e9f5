#!/usr/bin/env bash
# Sourced by test scripts that wait for processes to end.

# True once the process has ended, though its parent (this shell, for instance) may not have
# reaped it yet: such a zombie still answers kill -0. Its state is read once: the shell may
# reap a zombie child at any moment (while it forks the reader, say), and a process that can
# no longer be read has ended.
process_ended() {
  local state
  state=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
  [ -z "$state" ] || [ "$state" = Z ] || [ "$state" = X ]
}
