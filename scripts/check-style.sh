#!/usr/bin/env bash
# Checks the committed style of the project's own C++ sources: their formatting against
# .clang-format, and with clang-tidy (.clang-tidy) the names in every .cpp file of src/, bench/
# and fuzzers/ and in the headers they include from src/, which fail the check, and the size of
# their functions, which only warns. Takes the build folder whose compile_commands.json to use.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/check-style.sh <build folder>}

git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# Members are named by their role; the designed control names live only in object names.
if git grep -nE 'm_(text|command|label|check|line|timer|vscroll|hscroll)[0-9]' -- src; then
    echo "members named after designed controls (above): name them by their role" >&2
    exit 1
fi

# The build's flags may name warnings only GCC knows and may make warnings errors; this check
# is about names and sizes, so the compiler warnings are left to the compiler. A header's
# findings come once for every file that includes it: each is shown once.
report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
git ls-files -z 'src/*.cpp' 'bench/*.cpp' 'fuzzers/*.cpp' |
    xargs -0 -n 4 -P "$(nproc)" clang-tidy -p "$build" --quiet \
        --extra-arg=-Wno-unknown-warning-option --extra-arg=-Wno-error \
        >"$report" 2> >(grep -v '^[0-9]* warnings\? generated\.$' >&2) || status=$?
sed 's|/src/[a-z]*/\.\./|/src/|' "$report" |
    awk '/^[^ ].*:[0-9]+:[0-9]+: (error|warning|note): / { show = !seen[$0]++ } show'
if [ "$status" -ne 0 ]; then
    echo "clang-tidy found names that break the house style (above)" >&2
    exit 1
fi
