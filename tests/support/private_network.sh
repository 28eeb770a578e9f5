#!/usr/bin/env bash
# Sourced first, with the script's own arguments, by the tests that run in a network namespace
# of their own (and a mount namespace, for a /run of their own): the script runs again inside
# new ones, or is skipped (77) where this machine does not permit them, as in a chroot.
if [ -z "${VANTREL_PRIVATE_NETWORK:-}" ]; then
  if ! unshare --net --mount true 2>/dev/null; then
    echo "SKIP: unshare --net --mount is not permitted here; $(basename "$0") runs only in network namespaces of its own"
    exit 77
  fi
  VANTREL_PRIVATE_NETWORK=1 exec unshare --net --mount "$0" "$@"
fi
