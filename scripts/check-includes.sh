#!/bin/bash
# Fails when an #include "..." runs against the direction of dependencies: the program on
# top, engine and backup below it (neither including the other), extlib below them,
# toolkit at the bottom; the archive library apart, reached by the program only through
# its DLL. Prints every offending file and line.
#   scripts/check-includes.sh [root]     (default: this repository)
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"

# Folder, then what it may include besides itself: a folder, or one header by its path.
# Under tools/ each folder is a concept of its own (tools/samples, tools/blp, tools/mdx,
# tools/mpqtool).
# The tests/ below a folder may include what the folder may, the shared test support
# (testing/), and the tests/ helpers of the folders it may include; a "<folder>/tests"
# row adds more for them.
read -r -d '' table <<'EOF' || true
app            engine backup extlib toolkit assets contract  # the window and its commands over every layer below
engine         extlib toolkit contract                       # the archive steps, through the outside library
backup         extlib toolkit contract                       # the copy job, the folder browser, the archive check
extlib         toolkit contract                              # binds the outside library's functions by name
toolkit                                                      # the bottom: includes nothing of ours
contract                                                     # the outside-library contract: nothing of ours
mpq                                                          # the archive library stands apart
sfmpq          mpq contract                                  # the DLL over the archive library
skin           contract                                      # the skin DLL implements its part of the contract
assets                                                       # resources and their maker
tools/samples  mpq engine toolkit contract tools/blp tools/mdx   # the sample data: the replacement list's files, drawn and modelled
tools/blp                                                    # BLP1 textures: read, checked, written
tools/mdx                                                    # models: read, checked, written
tools/mpqtool  mpq engine toolkit contract tools/samples tools/blp tools/mdx  # the command-line program over all of them
bench          app engine extlib toolkit mpq contract        # measures every piece from above
testing        app toolkit tools/samples                     # test support: the sample folder runs the sample data maker, the program runner knows the window's controls
app/tests      tools/samples                                 # full runs on sample archives and a created companion
sfmpq/tests    engine/replacement_list.h toolkit             # the updated archives checked against the replacement list
tools/mdx/tests  tools/samples                               # the sample theme's models read back
tools/blp/tests  tools/samples                               # the sample theme's textures read back
EOF

# The module a path belongs to: its first folder, or its first two under tools/.
module_of() {
    local path="$1" first="${1%%/*}"
    if [ "$first" = tools ] && [[ "${path#tools/}" == */* ]]; then
        local second="${path#tools/}"
        second="${second%%/*}"
        [ "$second" = tests ] && { echo tools; return; }
        echo "tools/$second"
    else
        echo "$first"
    fi
}

declare -A may
while read -r folder rest; do
    [ -n "$folder" ] || continue
    may[$folder]="${rest%%#*}"
done <<<"$table"

# Every quoted include of a source or header outside the build outputs, as file:line:target.
mapfile -t files < <(find . \( -path ./build -o -path ./dist -o -path ./.git \) -prune -o -type f \
    \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.rc' \
    -o -name '*.rc.in' \) -print | sed 's|^\./||' | sort)
[ "${#files[@]}" -gt 0 ] || { echo "include check: no sources under $root" >&2; exit 1; }
bad=0
while IFS= read -r hit; do
    file="${hit%%:*}"
    rest="${hit#*:}"
    line="${rest%%:*}"
    target="$(sed -E 's/^[^"]*"([^"]*)".*/\1/' <<<"${rest#*:}")"
    folder="$(module_of "$file")"
    to="$(module_of "$target")"
    test_file=0
    [[ "$file" == */tests/* || "$folder" == testing ]] && test_file=1
    test_target=0
    [[ "$target" == */tests/* || "$to" == testing ]] && test_target=1

    ok=0
    if [[ "$target" == ../* || "$target" == */../* || "$target" != */* ]]; then
        ok=0  # only paths from the repository root say which folder they reach
    elif ((test_target && !test_file)); then
        ok=0  # the product never includes test code
    elif [ "$to" = "$folder" ]; then
        ok=1
    else
        allowed=" ${may[$folder]-} "
        if ((test_file)); then
            allowed+=" testing ${may[$folder/tests]-} "
        fi
        for entry in $allowed; do
            if [[ "$target" == "$entry" || "$to" == "$entry" ]]; then
                # Another folder's test helpers only where its code may be included.
                if ((test_target)) && [ "$to" != testing ] && [[ " ${may[$folder]-} " != *" $to "* ]]; then
                    continue
                fi
                ok=1
                break
            fi
        done
    fi
    if ((!ok)); then
        echo "$file:$line: includes \"$target\" against the direction of dependencies" >&2
        bad=1
    fi
done < <(grep -Hn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${files[@]}")

if ((bad)); then
    echo "include check FAILED: see the table in scripts/check-includes.sh" >&2
    exit 1
fi
echo "include check: ${#files[@]} files follow the direction of dependencies"
