#!/usr/bin/env bash
# Run by hand after scripts/package.sh, not in CI: it fetches a Debian 12 root (debootstrap,
# a few minutes and some 300 MB) and needs root. Where no systemd runs it shows what can be
# shown of the vantreld package:
#   - apt-get installs dist/vantreld_*.deb and the converter's package into the fresh root,
#     with their dependencies;
#   - the user vantrel and the spool /var/spool/vantrel (vantrel, 0700) are there;
#   - the unit's own ExecStart line, expanded with /etc/default/vantreld as systemd does, runs
#     as vantrel without privileges, inside the confinement the unit asks for as far as mount
#     namespaces can copy it (root read-only but for the spool and the cache directory, a
#     private /tmp, no home directories, /dev/shm closed, the unit's environment), takes a job
#     from a CUPS queue (socket://) and writes the PDF into the spool: PostScript, plain text
#     and a PNG;
#   - a second run under strace lists what the server and its converter (Ghostscript, Pango
#     and Cairo, img2pdf) do that the unit's system call filter, address families, memory and
#     device rules would refuse;
#   - remove keeps the settings and the spool, purge leaves only the user.
# Arguments: the root's folder (made when missing), the port to use (default: the one in
# /etc/default/vantreld).
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/support/process_state.sh

root=$(realpath -m "${1:-/tmp/vantrel-debian12}")
port=${2:-}
deb=$(ls dist/vantreld_*.deb)
converter_deb=$(ls dist/vantrel-convert_*.deb)
work=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill -KILL "$server_pid" 2>/dev/null || true
  fi
  if [ -f "$root/run/cups/cupsd.pid" ]; then
    kill "$(cat "$root/run/cups/cupsd.pid")" 2>/dev/null || true
  fi
  umount "$root/proc" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
in_root() {
  chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
# Runs the command until it succeeds, at most the given number of seconds.
await() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

scripts/install-deps.sh debootstrap strace util-linux
if [ ! -x "$root/usr/bin/apt-get" ]; then
  mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
  [ -n "$mirror" ] || mirror=$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list)
  debootstrap --variant=minbase --include=cups,cups-bsd,cups-client,poppler-utils,ghostscript \
    bookworm "$root" "$mirror"
fi
mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"

# A list of what is in the root, to compare after the purge.
snapshot() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./tmp -o -path ./var/tmp -o -path ./run \
    -o -path ./var/cache -o -path ./var/log -o -path ./var/lib/apt -o -path ./var/lib/dpkg \
    -o -path ./var/spool/cups -o -path ./etc/cups \) -prune -o -print | sort)
}
snapshot >"$work/before"

echo "=== apt-get install ./$(basename "$deb")"
cp "$deb" "$converter_deb" "$root/tmp/"
in_root apt-get install -y -q "./tmp/$(basename "$deb")" "./tmp/$(basename "$converter_deb")" | tail -n 4
in_root dpkg-query -W -f='${Package} ${Version} ${Status}\n' vantreld
in_root dpkg-query -W -f='Depends: ${Depends}\n' vantreld
echo "service enabled for boot: $(cd "$root" && find etc/systemd var/lib/systemd -name 'vantreld*' 2>/dev/null | tr '\n' ' ')"

echo "=== user and spool"
entry=$(in_root getent passwd vantrel) || fail "no user vantrel"
echo "$entry"
IFS=: read -r _ _ uid _ _ home shell <<<"$entry"
[ "$uid" -lt 1000 ] || fail "vantrel is no system user (uid $uid)"
[ "$home" = /var/spool/vantrel ] && [ "$shell" = /usr/sbin/nologin ] || fail "home $home, shell $shell"
mode=$(in_root stat -c "%U:%G %a %F" /var/spool/vantrel)
echo "/var/spool/vantrel: $mode"
[ "$mode" = "vantrel:vantrel 700 directory" ] || fail "spool is $mode"

[ -n "$port" ] || port=$(sed -n 's/^VANTRELD_PORT=//p' "$root/etc/default/vantreld")
sed -i "s/^VANTRELD_PORT=.*/VANTRELD_PORT=$port/" "$root/etc/default/vantreld"

# The ExecStart line expanded as systemd does it: "${NAME}" inside a word stays one argument,
# a lone $NAME splits at blanks. The process gets the service's user, umask and privileges.
exec_start_code='
set -euf -o pipefail
set -a; . /etc/default/vantreld; set +a
line=$(sed -n "s/^ExecStart=//p" /usr/lib/systemd/system/vantreld.service)
words=()
for word in $line; do
  if [[ $word =~ ^\$([A-Z_]+)$ ]]; then
    name=${BASH_REMATCH[1]}
    words+=(${!name})
    continue
  fi
  while [[ $word =~ \$\{([A-Z_]+)\} ]]; do
    name=${BASH_REMATCH[1]}
    word=${word/"${BASH_REMATCH[0]}"/"${!name}"}
  done
  words+=("$word")
done
echo "ExecStart as run: ${words[*]}" >&2
# The Environment= settings of the unit, with %C as the cache root of the system.
variables=()
while read -r setting; do
  variables+=("${setting//%C//var/cache}")
done < <(sed -n "s/^Environment=//p" /usr/lib/systemd/system/vantreld.service)
echo "Environment as run: ${variables[*]}" >&2
cd /
umask 0077
exec setpriv --reuid=vantrel --regid=vantrel --init-groups --no-new-privs --inh-caps=-all --bounding-set=-all \
  env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "${variables[@]}" \
  "${words[@]}"
'
# ProtectSystem=strict with ReadWritePaths=/var/spool/vantrel, CacheDirectory=vantrel,
# PrivateTmp, ProtectHome and InaccessiblePaths=/dev/shm, copied with mounts in a namespace of
# their own.
confined='
set -e
mount --make-rprivate /
mount --bind "$ROOT" "$ROOT"
mount --bind "$ROOT/var/spool/vantrel" "$ROOT/var/spool/vantrel"
chroot "$ROOT" install -d -o vantrel -g vantrel -m 0700 /var/cache/vantrel
mount --bind "$ROOT/var/cache/vantrel" "$ROOT/var/cache/vantrel"
mkdir -p "$ROOT/dev/shm"
mount -t tmpfs -o ro,mode=000 tmpfs "$ROOT/dev/shm"
mount -t tmpfs -o mode=1777 tmpfs "$ROOT/tmp"
mount -t tmpfs -o mode=1777 tmpfs "$ROOT/var/tmp"
mount -t tmpfs -o ro,mode=0755 tmpfs "$ROOT/home"
mount -t tmpfs -o ro,mode=0700 tmpfs "$ROOT/root"
mount -t proc proc "$ROOT/proc"
mount -o remount,bind,ro "$ROOT"
exec chroot "$ROOT" bash -c "$CODE"
'
start_server() {
  local log=$1
  shift
  ROOT=$root CODE=$exec_start_code "$@" unshare --mount bash -c "$confined" >"$log" 2>&1 &
  server_pid=$!
  await 20 bash -c "ss -ltn | grep -q ':$port '" || { cat "$log"; fail "vantreld does not listen on $port"; }
}
stop_server() {
  local pid=$server_pid
  server_pid=""
  # unshare, chroot, setpriv and env each replace themselves, so the server has their pid;
  # under strace it is strace's child.
  kill -TERM "$(pgrep -P "$pid" -x vantreld || echo "$pid")"
  await 60 process_ended "$pid" || fail "vantreld still runs 60 s after SIGTERM"
  local status=0
  wait "$pid" || status=$?
  echo "exit status: $status"
}

echo "=== CUPS in the root"
mkdir -p "$root/run/cups"
in_root /usr/sbin/cupsd
await 30 test -S "$root/run/cups/cups.sock" || fail "cupsd did not start"
in_root lpadmin -p vantrel -E -v "socket://127.0.0.1:$port" -m raw 2>&1 | grep -v "deprecated" || true
in_root lpadmin -p vantrel-ps -E -v "socket://127.0.0.1:$port" -m drv:///sample.drv/generic.ppd
in_root lpstat -v

cat >"$root/tmp/page.ps" <<'EOF'
%!PS
/Helvetica findfont 24 scalefont setfont
72 700 moveto (Vantrel aus dem Paket) show
showpage
EOF

check_pdf() {
  local pdf=$root/var/spool/vantrel/I127.0.0.1P$port.PDF text=$1
  await 60 bash -c "[ -s '$pdf' ] && chroot '$root' pdftotext /var/spool/vantrel/I127.0.0.1P$port.PDF - 2>/dev/null | grep -q '$text'" ||
    { ls -l "$root/var/spool/vantrel"; fail "no PDF with '$text' in the spool"; }
  in_root find /var/spool/vantrel -type f -printf "%p %u:%g %m %s bytes\n"
}

# Plain text and a PNG through the raw queue: the default converter's other tools (Pango and
# Cairo, img2pdf) under the same confinement.
printf 'Vantrel als Text\n\fSeite zwei\n' >"$root/tmp/page.txt"
in_root gs -q -sDEVICE=png16m -r72 -o /tmp/page.png /tmp/page.ps
send_text_and_image() {
  echo "=== plain text and a PNG through the raw queue"
  in_root lp -d vantrel /tmp/page.txt
  check_pdf "Seite zwei"
  rm -f "$root/var/spool/vantrel/I127.0.0.1P$port.PDF"
  in_root lp -d vantrel /tmp/page.png
  await 60 bash -c "chroot '$root' pdfimages -list /var/spool/vantrel/I127.0.0.1P$port.PDF 2>/dev/null | grep -q image" ||
    fail "no PDF with the image in the spool"
}

echo "=== the unit's ExecStart as vantrel, confined; a job from the raw queue"
rm -f "$root"/var/spool/vantrel/*
start_server "$work/server.log"
in_root lp -d vantrel /tmp/page.ps
check_pdf "Vantrel aus dem Paket"
await 60 bash -c "! chroot '$root' lpstat -o | grep -q ." || fail "the job stays in the CUPS queue"
echo "=== a PDF through the generic PostScript driver (ps2write output)"
sed 's/aus dem Paket/als PDF/' "$root/tmp/page.ps" >"$root/tmp/other.ps"
in_root ps2pdf /tmp/other.ps /tmp/page.pdf
in_root lp -d vantrel-ps /tmp/page.pdf
check_pdf "Vantrel als PDF"
send_text_and_image
stop_server
echo "--- status log"
cat "$work/server.log"
grep -q "Fehler" "$work/server.log" && fail "the status log names a failure"

echo "=== again under strace: what the unit's rules would refuse"
rm -f "$root"/var/spool/vantrel/*
start_server "$work/traced.log" strace -f -qq -o "$work/trace"
in_root lp -d vantrel /tmp/page.ps
check_pdf "Vantrel aus dem Paket"
send_text_and_image
stop_server
# Only what the server and its converters did: the lines after vantreld's execve.
awk '/execve\("\/usr\/bin\/vantreld"/ { on = 1 } on' "$work/trace" >"$work/served"
sed -n 's/^[0-9]* *\(<\.\.\. \)\?\([a-z_0-9]*\)[( ].*/\2/p' "$work/served" | sort -u >"$work/syscalls"
python3 - "$work/syscalls" <<'EOF'
import subprocess, sys

def group(name):
    out = subprocess.run(["systemd-analyze", "syscall-filter", name], capture_output=True, text=True, check=True).stdout
    calls = set()
    for line in out.splitlines()[1:]:
        word = line.strip()
        if not word or word.startswith("#"):
            continue
        calls |= group(word) if word.startswith("@") else {word}
    return calls

allowed = group("@system-service") - group("@privileged")
used = {line.strip() for line in open(sys.argv[1]) if line.strip()} - {"exit", "resumed", "execve"}
print(f"system calls used: {len(used)}; outside @system-service ~@privileged: {sorted(used - allowed) or 'none'}")
EOF
echo "address families: $(grep -o 'socket(AF_[A-Z0-9]*' "$work/served" | sort | uniq -c | tr -s ' \n' ' ')"
echo "writable and executable memory: $(grep -cE 'PROT_WRITE\|PROT_EXEC|PROT_EXEC\|PROT_WRITE' "$work/served" || true)"
echo "devices opened: $(grep -o 'open[a-z]*([^"]*"/dev/[^"]*' "$work/served" | sed 's/.*"//' | sort -u | tr '\n' ' ')"
echo "files opened for writing or made:"
grep -E 'open(at)?\(.*O_(WRONLY|RDWR|CREAT)|mkdir|rename|unlink' "$work/served" | grep -v ENOENT |
  grep -o '"/[^"]*"' | sed 's/[0-9]\{3,\}/N/g' | sort | uniq -c

echo "=== apt-get remove"
in_root apt-get remove -y -q vantreld | tail -n 2
for kept in etc/default/vantreld var/spool/vantrel; do
  [ -e "$root/$kept" ] || fail "remove took /$kept"
done
[ ! -e "$root/usr/bin/vantreld" ] || fail "remove left /usr/bin/vantreld"
echo "kept: /etc/default/vantreld, /var/spool/vantrel ($(ls "$root/var/spool/vantrel" | wc -l) files)"
snapshot >"$work/removed"
echo "left after remove:"
{ diff "$work/before" "$work/removed" || true; } | grep '^[<>]' || echo "(nothing)"
echo "=== apt-get purge"
in_root apt-get purge -y -q vantreld | tail -n 2
snapshot >"$work/after"
echo "left behind (besides dpkg's and apt's own records and what cups made):"
{ diff "$work/before" "$work/after" || true; } | grep '^[<>]' || echo "(nothing)"
[ ! -e "$root/var/cache/vantrel" ] || fail "purge left /var/cache/vantrel"
in_root getent passwd vantrel || fail "purge took the user vantrel"
echo "fresh root: all checks passed"
