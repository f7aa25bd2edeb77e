#!/usr/bin/env bash
# Builds the Debian package with CPack into a scratch folder and checks what apt would see: the
# file name, the computed library dependencies beside the run-time data packages, and that every
# file lies under the install prefix. Exits 77 (skipped) without dpkg-deb and dpkg-shlibdeps.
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
echo "Depends: $depends"
for pkg in espeak-ng-data qt6-translations-l10n fonts-dejavu-core libqt6svg6 libqt6widgets6 libc6; do
    grep -qE "(^|, )$pkg( |,|$)" <<<"$depends" || fail "Depends lacks $pkg"
done
[[ $(dpkg-deb -f "$deb" Section) == education ]] || fail "Section is not education"
[[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "no Maintainer"

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in bin/bolachim share/applications/bolachim.desktop share/icons/hicolor/scalable/apps/bolachim.svg \
         share/icons/hicolor/48x48/apps/bolachim.png; do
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
