#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Proves the Debian package on a machine that has never built Bolachim: makes a fresh Debian 12
# root with debootstrap, installs the .deb there with apt-get (which fetches its dependencies),
# starts the program from its menu entry on a private X server, takes a screenshot, and purges the
# package again, checking that none of its files is left.
#
# Needs root, debootstrap and a reachable Debian mirror, so it is run by hand, not by CTest:
#   tests/packaging/clean_root_install.sh build/default/bolachim_1.0.0_amd64.deb [SHOT.png]
# The root is made under $TMPDIR and removed at the end (KEEP_ROOT=1 keeps it). NO_RECOMMENDS=1
# installs without the recommended packages (Qt's translations), as apt does when told so.
set -euo pipefail
deb=$(realpath "$1")
shot=${2:-$PWD/clean-root-start.png}
mirror=${MIRROR:-http://deb.debian.org/debian}
[[ $(id -u) -eq 0 ]] || { echo "must run as root" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "debootstrap is not installed" >&2; exit 2; }

root=$(mktemp -d "${TMPDIR:-/tmp}/bolachim-root.XXXXXX")
xvfb_pid= prog_pid=
cleanup() {
    [[ -n $prog_pid ]] && kill "$prog_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    mountpoint -q "$root/proc" && umount "$root/proc"
    if [[ ${KEEP_ROOT:-0} == 1 ]]; then
        echo "root kept in $root"
    elif ! mountpoint -q "$root/proc"; then
        rm -rf "$root"
    fi
}
trap cleanup EXIT
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive "$@"; }

echo "== debootstrap (minbase) into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -n 20 "$root.debootstrap.log"; exit 1; }
rm -f "$root.debootstrap.log"
mount -t proc proc "$root/proc"

echo "== apt-get install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
in_root apt-get update -q
in_root apt-get install -y -q ${NO_RECOMMENDS:+--no-install-recommends} "./tmp/$(basename "$deb")"
in_root dpkg -s bolachim | grep -E '^(Status|Version|Depends)'
mapfile -t files < <(in_root dpkg -L bolachim)

echo "== start from the menu entry"
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/bolachim.desktop")
exec 3> >(cat >"$root/tmp/display")
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 50); do [[ -s $root/tmp/display ]] && break; sleep 0.1; done
display=:$(cat "$root/tmp/display")
# The chroot shares the network namespace, so the X server's abstract socket is reachable.
mkdir -p "$root/tmp/runtime" && chmod 700 "$root/tmp/runtime"
chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root DISPLAY="$display" XDG_RUNTIME_DIR=/tmp/runtime \
    QT_LOGGING_RULES="bolachim.speech.debug=true" \
    sh -c "exec $exec_line" >"$root/tmp/program.log" 2>&1 &
prog_pid=$!
mapped=0
for _ in $(seq 100); do
    if DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q '"Somar'; then mapped=1; break; fi
    kill -0 "$prog_pid" 2>/dev/null || break
    sleep 0.1
done
sleep 1
DISPLAY=$display import -window root "$shot"
echo "screenshot: $shot"
if ((!mapped)) || ! kill -0 "$prog_pid" 2>/dev/null; then
    echo "FAIL: the program did not show its window"; cat "$root/tmp/program.log"; exit 1
fi
kill "$prog_pid"; wait "$prog_pid" 2>/dev/null || true; prog_pid=
kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null || true; xvfb_pid=
echo "the program started from its menu entry"
grep -E 'speech: (load|audio|espeak)' "$root/tmp/program.log" || true

echo "== apt-get purge bolachim"
in_root apt-get purge -y -q bolachim
left=()
for f in "${files[@]}"; do
    [[ -e $root$f && ! -d $root$f ]] && left+=("$f")
done
if ((${#left[@]})); then echo "FAIL: left behind: ${left[*]}"; exit 1; fi
echo "purged cleanly: none of the package's ${#files[@]} paths remains"
