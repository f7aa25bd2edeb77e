#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package with CPack into a scratch folder and checks what apt would see: the
# file name, the computed library dependencies beside the run-time data packages (each once, the
# Qt translations only recommended), and that every file lies under the install prefix. Exits 77 (skipped) without dpkg-deb and dpkg-shlibdeps.
#   check_deb.sh BUILD_DIR VERSION INSTALL_PREFIX
set -uo pipefail
build=$1
version=$2
prefix=$3
for tool in dpkg-deb dpkg-shlibdeps cpack; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

out=$(mktemp -d "${TMPDIR:-/tmp}/bolachim-deb.XXXXXX")
trap 'rm -rf "$out"' EXIT
if ! (cd "$out" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >cpack.log 2>&1); then
    cat "$out/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1
fi
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

arch=$(dpkg --print-architecture)
deb=$out/bolachim_${version}_${arch}.deb
if [[ ! -f $deb ]]; then
    ls "$out"; echo "FAIL: no package named $(basename "$deb")"; exit 1
fi

depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
suggests=$(dpkg-deb -f "$deb" Suggests)
echo "Depends: $depends"
echo "Recommends: $recommends"
echo "Suggests: $suggests"
has() { grep -qE "(^|, )$2( |,|$)" <<<"$1"; }
# The voice data comes with libespeak-ng1, the SVG plugins with libqt6svg6; the font is read at
# run time.
for pkg in libespeak-ng1 libpulse0 fonts-dejavu-core libqt6svg6 libqt6widgets6 libc6; do
    has "$depends" $pkg || fail "Depends lacks $pkg"
done
# What another package already brings, and what only turns Qt's own buttons into Portuguese,
# is not a dependency of ours.
for pkg in espeak-ng-data qt6-translations-l10n; do
    has "$depends" $pkg && fail "Depends names $pkg"
done
has "$recommends" qt6-translations-l10n || fail "Recommends lacks qt6-translations-l10n"
# The Wayland plugin pulls in Qt Quick and a compositor for a desktop that nearly always has XWayland.
has "$recommends" qt6-wayland && fail "Recommends names qt6-wayland"
has "$suggests" qt6-wayland || fail "Suggests lacks qt6-wayland"
twice=$(sed 's/, /\n/g' <<<"$depends" | awk '{print $1}' | sort | uniq -d)
[[ -z $twice ]] || fail "Depends names a package twice: $twice"
[[ $(dpkg-deb -f "$deb" Section) == education ]] || fail "Section is not education"
[[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "no Maintainer"

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in bin/bolachim share/applications/bolachim.desktop share/icons/hicolor/scalable/apps/bolachim.svg \
         share/icons/hicolor/48x48/apps/bolachim.png share/doc/bolachim/copyright \
         share/doc/bolachim/changelog.gz share/man/man6/bolachim.6.gz \
         share/man/pt_BR/man6/bolachim.6.gz; do
    grep -qxF ".$prefix/$f" <<<"$files" || fail "the package lacks $prefix/$f"
done
# Folders leading to the prefix are fine; any file must lie under it.
outside=$(grep -v '/$' <<<"$files" | grep -vF "./${prefix#/}/" || true)
[[ -z $outside ]] || fail "files outside $prefix: $outside"

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "$(basename "$deb") is well formed"
