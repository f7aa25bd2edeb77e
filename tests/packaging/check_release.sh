#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package as a release is built (the "package" preset: /usr, the distribution's
# hardening flags) in its own build folder, and checks it as a distribution would: lintian
# (pedantic, with the info tags) must report no error and no warning; the program is hardened and
# stripped; it answers --help and --version at once with no display; the manual pages, the
# copyright file and the changelog are in the package. Exits 77 (skipped) without lintian,
# dpkg-deb or cpack.
#   check_release.sh SOURCE_DIR BUILD_FOLDER VERSION
set -uo pipefail
source_dir=$1
build=$2
version=$3
for tool in lintian dpkg-deb dpkg-shlibdeps dpkg-buildflags cpack; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

out=$(mktemp -d "${TMPDIR:-/tmp}/bolachim-release.XXXXXX")
trap 'rm -rf "$out"' EXIT
# The build folder is kept between runs, so a second run only builds what changed.
if ! (cd "$source_dir" && cmake --preset package -B "$build" >"$out/configure.log" 2>&1 &&
      cmake --build "$build" >"$out/build.log" 2>&1); then
    tail -n 40 "$out"/*.log; echo "FAIL: building the package preset"; exit 1
fi
if ! (cd "$out" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >cpack.log 2>&1); then
    cat "$out/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1
fi
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

deb=$out/bolachim_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || { ls "$out"; echo "FAIL: no package $(basename "$deb")"; exit 1; }

# lintian warns on its own that it runs as root; that line is not about the package.
report=$(lintian --pedantic --display-info --fail-on error,warning "$deb" 2>&1); rc=$?
report=$(grep -v '^running with root privileges' <<<"$report")
[[ -n $report ]] && echo "$report"
((rc == 0)) || fail "lintian reports errors or warnings (exit status $rc)"
grep -qE '^[EW]: ' <<<"$report" && fail "lintian: errors or warnings above"

root=$out/root
dpkg-deb -x "$deb" "$root"
program=$root/usr/bin/bolachim

# The hardening, read from the program itself: PIE, RELRO and BIND_NOW, the stack protector and
# the fortified functions; stripped, without the compilers' version strings.
elf_dynamic=$(readelf -d "$program"); elf_headers=$(readelf -lhSW "$program"); symbols=$(nm -D "$program")
grep -q 'Position-Independent Executable' <<<"$elf_headers" || fail "the program is not PIE"
grep -q 'GNU_RELRO' <<<"$elf_headers" || fail "the program has no RELRO segment"
grep -qE 'FLAGS.*BIND_NOW|FLAGS_1.*NOW' <<<"$elf_dynamic" || fail "the program is not linked with -z now"
grep -q '__stack_chk_fail' <<<"$symbols" || fail "the program has no stack protector"
grep -qE '__[a-z_]+_chk@' <<<"$symbols" || fail "the program calls no fortified function (_FORTIFY_SOURCE)"
grep -qE '\] \.(debug_info|symtab|comment) ' <<<"$elf_headers" && fail "the program keeps debug, symbol or .comment sections"
for option in --help -h --version -v; do
    started=$(date +%s%N)
    text=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 1 "$program" "$option" 2>&1)
    rc=$?
    took=$((($(date +%s%N) - started) / 1000000))
    ((rc == 0)) || fail "bolachim $option exited with status $rc after $took ms: $text"
    case $option in
        --help | -h) grep -q '^Uso: bolachim' <<<"$text" || fail "bolachim $option printed: $text" ;;
        *) [[ $text == "bolachim $version" ]] || fail "bolachim $option printed: $text" ;;
    esac
    echo "bolachim $option: status $rc in $took ms"
done

for page in usr/share/man/man6/bolachim.6.gz usr/share/man/pt_BR/man6/bolachim.6.gz; do
    if [[ ! -f $root/$page ]]; then
        fail "the package lacks the manual page /$page"
    elif command -v man >/dev/null; then
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$root/$page" 2>&1 >/dev/null)
        [[ -z $warnings ]] || fail "/$page: $warnings"
    fi
done
for doc in copyright changelog.gz; do
    [[ -f $root/usr/share/doc/bolachim/$doc ]] || fail "the package lacks /usr/share/doc/bolachim/$doc"
done

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "$(basename "$deb") passes lintian; --help, --version and the manual pages are in order"
