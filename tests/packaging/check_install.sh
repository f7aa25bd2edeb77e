#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs Bolachim into a fresh staging root (DESTDIR) and checks the installed layout: nothing
# lands outside the install prefix (an absolute destination would break packaging and
# `cmake --install --prefix`), the menu entry and the AppStream file pass their validators, the
# entry starts an installed program and names an icon that is installed at every size, the
# metainfo file is named after its id, points at the entry, names a home page and a bug tracker,
# and the catalogue composed from it counts the pt_BR translation whole; it shows every screen of
# the screenshots folder, each with a caption in English and in pt_BR. Exits 77 (skipped) when
# neither validator is present.
#   check_install.sh BUILD_DIR INSTALL_PREFIX [SCREENSHOTS_DIR]
set -uo pipefail
build=$1
prefix=$2
screenshots=${3:-}
skip=77

have_dfv=0; command -v desktop-file-validate >/dev/null && have_dfv=1
have_asc=0; command -v appstreamcli >/dev/null && have_asc=1
if ((!have_dfv && !have_asc)); then
    echo "SKIP: neither desktop-file-validate nor appstreamcli is installed"
    exit $skip
fi

destdir=$(mktemp -d "${TMPDIR:-/tmp}/bolachim-stage.XXXXXX")
trap 'rm -rf "$destdir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! DESTDIR=$destdir cmake --install "$build" >"$destdir.log" 2>&1; then
    cat "$destdir.log"; rm -f "$destdir.log"; echo "FAIL: cmake --install"; exit 1
fi
rm -f "$destdir.log"
stage=$destdir$prefix
outside=$(cd "$destdir" && find . -type f | sed 's|^\.||' | grep -v "^$prefix/" || true)
[[ -z $outside ]] || fail "installed outside the prefix $prefix (absolute DESTINATION?): $outside"

desktop=$stage/share/applications/bolachim.desktop
[[ -f $desktop ]] || fail "no menu entry at share/applications/bolachim.desktop"

if ((have_dfv)) && [[ -f $desktop ]]; then
    # Hints are advice; errors and warnings fail.
    out=$(desktop-file-validate "$desktop" 2>&1); rc=$?
    [[ -n $out ]] && echo "$out"
    if ((rc != 0)) || grep -qE ': (error|warning):' <<<"$out"; then
        fail "desktop-file-validate"
    fi
else
    echo "note: desktop-file-validate is not installed; the menu entry is not validated"
fi

metainfo=("$stage"/share/metainfo/*.metainfo.xml)
if [[ ! -f ${metainfo[0]} ]]; then
    fail "no AppStream file in share/metainfo"
elif ((have_asc)); then
    # validate checks the file; validate-tree also checks it against the installed menu entry.
    appstreamcli validate --no-net "${metainfo[0]}" || fail "appstreamcli validate"
    appstreamcli validate-tree --no-net "$stage" || fail "appstreamcli validate-tree"
else
    echo "note: appstreamcli is not installed; the AppStream file is not validated"
fi

if [[ -f ${metainfo[0]} ]]; then
    id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "${metainfo[0]}" | head -n1)
    [[ $(basename "${metainfo[0]}") == "$id.metainfo.xml" ]] ||
        fail "the AppStream file $(basename "${metainfo[0]}") is not named after its id '$id'"
    grep -q '<launchable type="desktop-id">bolachim.desktop</launchable>' "${metainfo[0]}" ||
        fail "the AppStream file does not launch bolachim.desktop"
    grep -q '<content_rating type="oars-' "${metainfo[0]}" || fail "no OARS content rating"
    if [[ -n $screenshots ]]; then
        for png in "$screenshots"/*.png; do
            name=$(basename "$png")
            grep -qF "/screenshots/$name</image>" "${metainfo[0]}" ||
                fail "the AppStream file does not show the screenshot $name"
        done
    fi
    # A software centre in pt_BR shows the Portuguese caption, or else the English one.
    shots=$(grep -c '<image>' "${metainfo[0]}")
    captions=$(grep -c '<caption>' "${metainfo[0]}")
    pt_captions=$(grep -c '<caption xml:lang="pt_BR">' "${metainfo[0]}")
    [[ $captions -eq $shots && $pt_captions -eq $shots ]] ||
        fail "$shots screenshots with $captions English and $pt_captions pt_BR captions"
    for kind in homepage bugtracker; do
        grep -qE "<url type=\"$kind\">https?://[^<@]+</url>" "${metainfo[0]}" ||
            fail "the AppStream file has no $kind address"
    done
fi

# What a software centre shows: the catalogue composed from the installed tree, where the program
# must count as wholly translated into pt_BR.
if ((have_asc)) && [[ -x /usr/libexec/appstreamcli-compose && -f ${metainfo[0]} ]]; then
    if appstreamcli compose --no-color --origin=bolachim --prefix="$prefix" \
           --result-root="$destdir/compose" "$destdir" >"$destdir/compose.log" 2>&1; then
        catalogue=$(zcat "$destdir/compose$prefix"/share/swcatalog/xml/bolachim.xml.gz)
        grep -q '<lang percentage="100">pt_BR</lang>' <<<"$catalogue" ||
            fail "the composed catalogue does not count pt_BR at 100 %: $(grep -A2 '<languages>' <<<"$catalogue")"
    else
        cat "$destdir/compose.log"; fail "appstreamcli compose"
    fi
else
    echo "note: appstream-compose is not installed; the composed catalogue is not checked"
fi

if [[ -f $desktop ]]; then
    exec_cmd=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [[ -x $stage/bin/$exec_cmd ]] || fail "Exec=$exec_cmd is not an installed program in bin/"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    hicolor=$stage/share/icons/hicolor
    [[ -f $hicolor/scalable/apps/$icon.svg ]] || fail "no scalable icon $icon.svg"
    for size in 16 22 24 32 48 64 128 256; do
        png=$hicolor/${size}x${size}/apps/$icon.png
        if [[ ! -f $png ]]; then
            fail "no ${size}x${size} icon"
        elif command -v file >/dev/null; then
            file -b "$png" | grep -q "PNG image data, $size x $size" ||
                fail "$png is not a ${size}x${size} PNG: $(file -b "$png")"
        fi
    done
fi

# Without a display the installed program says so, in Portuguese and in English, and ends with
# status 1 (Qt alone would abort).
if [[ -x $stage/bin/bolachim ]]; then
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE \
               XDG_RUNTIME_DIR="$destdir" "$stage/bin/bolachim" 2>&1 >/dev/null); rc=$?
    expected=$'Bolachim precisa de uma área de trabalho gráfica (nenhum display encontrado).\nBolachim needs a graphical desktop: no display found.'
    [[ $rc -eq 1 && $said == "$expected" ]] || fail "without a display the program ended with $rc, saying: $said"
fi

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "installed desktop integration is valid"
