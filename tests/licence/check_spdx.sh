#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file of the project names its licence in its first lines, as an SPDX identifier
# ("SPDX-License-Identifier: GPL-3.0-or-later"; CC0-1.0 for the AppStream file): C++, Python,
# shell and CMake files, Designer forms, manual pages, the menu entry and every script with a
# "#!" line. Lists the files that lack one and how to write it; with --fix it writes the line
# into each of them instead (after a "#!" line or an XML declaration, touching nothing else).
#   check_spdx.sh SOURCE_DIR [--fix]
set -uo pipefail
cd "$1" || exit 1
fix=0; [[ ${2:-} == --fix ]] && fix=1

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard)
else
    mapfile -t files < <(find . -path ./build -prune -o -path ./.git -prune -o -type f -print |
                         sed 's|^\./||')
fi

is_source() {
    case $1 in
        *.cpp | *.h | *.py | *.sh | *.cmake | */CMakeLists.txt | CMakeLists.txt | *.ui | *.desktop \
            | *.metainfo.xml | *.[1-9].in)
            return 0 ;;
    esac
    [[ -f $1 ]] && [[ $(head -c 2 "$1") == '#!' ]]
}

# The line a file gets, in its own comment form.
spdx_line() {
    local licence=GPL-3.0-or-later
    [[ $1 == *.metainfo.xml ]] && licence=CC0-1.0
    case $1 in
        *.cpp | *.h) echo "// SPDX-License-Identifier: $licence" ;;
        *.ui | *.metainfo.xml) echo "<!-- SPDX-License-Identifier: $licence -->" ;;
        *.[1-9].in) echo ".\\\" SPDX-License-Identifier: $licence" ;;
        *) echo "# SPDX-License-Identifier: $licence" ;;
    esac
}

add_line() {
    local f=$1 line first keep=0
    line=$(spdx_line "$f")
    first=$(head -n 1 "$f")
    [[ $first == '#!'* || $first == '<?xml'* ]] && keep=1
    # A new file put in place of the old one, with the old one's mode (a script being run, this
    # one included, goes on reading its old text).
    local tmp
    tmp=$(mktemp "$f.XXXXXX") || return 1
    { head -n $keep "$f"; printf '%s\n' "$line"; tail -n +$((keep + 1)) "$f"; } >"$tmp" &&
        chmod --reference="$f" "$tmp" && mv "$tmp" "$f"
}

missing=()
checked=0
for f in "${files[@]}"; do
    [[ -f $f ]] || continue
    is_source "$f" || continue
    checked=$((checked + 1))
    head -n 3 "$f" | grep -qE '^(// |# |<!-- |\.\\" )SPDX-License-Identifier: [A-Za-z0-9.+-]+' && continue
    if ((fix)); then
        add_line "$f" && echo "added: $f"
    else
        missing+=("$f")
    fi
done

if ((${#missing[@]})); then
    echo "These ${#missing[@]} source files do not name their licence in their first lines:"
    printf '  %s\n' "${missing[@]}"
    cat <<'HOW'
Add it as the first line (after a "#!" line or an XML declaration), in the file's comment form:
  // SPDX-License-Identifier: GPL-3.0-or-later        (C++)
  # SPDX-License-Identifier: GPL-3.0-or-later         (CMake, Python, shell, .desktop)
  <!-- SPDX-License-Identifier: GPL-3.0-or-later -->  (.ui)
  .\" SPDX-License-Identifier: GPL-3.0-or-later       (manual pages)
HOW
    exit 1
fi
echo "all $checked source files name their licence (SPDX)"
