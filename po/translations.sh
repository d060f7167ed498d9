#!/usr/bin/env bash
# The program's message catalogs, from the sources' marked texts (text::translated and
# text::translatable, src/text/Translation.h) to po/ja.po.
#
#   po/translations.sh template <file.pot>   writes the template: every marked text
#   po/translations.sh update                merges the template into po/ja.po, for a translator
#   po/translations.sh check                 fails, listing why, when po/ja.po lacks a Japanese
#                                            text (missing, empty or fuzzy), when a translation's
#                                            placeholders differ from its source text's, or when a
#                                            Japanese text is left in the code outside comments
#
# The sources are every .cpp and .h under src/ but the tests (*/tests/, src/testing/), which
# assert the texts the program shows.
set -euo pipefail
cd "$(dirname "$0")/.."
# The tools' own messages, and awk's reading of bytes, the same on every machine.
export LC_ALL=C

# Files whose texts are still written in Japanese, not yet passed through the catalog. Each
# is taken off this list when its texts become English source texts with their Japanese in
# po/ja.po; the check fails for a Japanese text in any file not listed.
not_yet_translated=()

# Japanese texts that are the same in both languages and so stay in the code, each with its
# reason.
same_in_both_languages=(
    # The name of a font family, which the system knows by this name in any language.
    "ＭＳ Ｐゴシック"
    # The Language menu names each language in its own words, so that a user who cannot read the
    # language shown finds theirs.
    "日本語"
)

sources() {
    find src \( -path '*/tests/*' -o -path 'src/testing/*' \) -prune -o \
        \( -name '*.cpp' -o -name '*.h' \) -print | sort
}

write_template() {
    local sources_list
    sources_list=$(mktemp)
    sources >"$sources_list"
    xgettext --from-code=UTF-8 --language=C++ --qt --keyword= \
        --keyword=translated:1 --flag=translated:1:qt-format \
        --keyword=translatable:1 --flag=translatable:1:qt-format \
        --keyword=translatedIn:2 --flag=translatedIn:2:qt-format \
        --add-comments=TRANSLATORS: --add-location=file --sort-by-file --package-name=ksynth \
        --msgid-bugs-address=ksynth@users.noreply.github.com \
        --files-from="$sources_list" --output="$1"
    rm -f "$sources_list"
}

# Bytes of a Japanese character in UTF-8: punctuation, kana and kanji (U+3001-U+9FFF) and
# full-width and half-width forms (U+FF00-U+FFEF). The ideographic space (U+3000) is a blank, not
# a text, and U+FFFD the mark of an unreadable byte.
japanese='\xE3\x80[\x81-\xBF]|\xE3[\x81-\xBF]|[\xE4-\xE9]|\xEF[\xBC-\xBE]|\xEF\xBF[\x80-\xAF]'

# The string literals of `file` with Japanese in them, outside comments (xgettext reads the code
# as the compiler does), as "file:line: text".
japanese_literals_of() {
    # Its warnings are about texts to translate: for this look at every literal they do not apply.
    xgettext --from-code=UTF-8 --language=C++ --extract-all --no-wrap --output=- "$1" 2>/dev/null |
        awk -v japanese="$japanese" '
            /^#: / { where = $2 }
            /^(msgid )?"/ && $0 ~ japanese { print where ": " $0 }'
}

not_yet_translated_file() {
    local listed
    for listed in "${not_yet_translated[@]}"; do
        if [ "$listed" = "$1" ]; then return 0; fi
    done
    return 1
}

check() {
    local work failed=0
    work=$(mktemp -d)
    trap 'rm -rf "$work"' RETURN
    write_template "$work/ksynth.pot"

    # Every marked text has a Japanese text that is neither empty nor fuzzy.
    if ! msgcmp po/ja.po "$work/ksynth.pot" 2>"$work/msgcmp"; then
        grep -v 'warning: this message is not used' "$work/msgcmp" |
            sed "s|$work/ksynth.pot|the sources' template|" >&2 || true
        echo "po/ja.po lacks the Japanese of the texts above: po/translations.sh update," \
            "then translate them in po/ja.po" >&2
        failed=1
    fi

    # Placeholders: the template knows which texts are formats, whatever po/ja.po says.
    msgmerge --quiet --no-fuzzy-matching --output-file="$work/merged.po" po/ja.po \
        "$work/ksynth.pot"
    if ! msgfmt --check-format --output-file=/dev/null "$work/merged.po" 2>"$work/msgfmt"; then
        sed "s|$work/merged.po|po/ja.po (merged with the template)|" "$work/msgfmt" >&2
        echo "a translation's placeholders differ from its source text's (above)" >&2
        failed=1
    fi

    local file
    : >"$work/literals"
    while read -r file; do
        if ! not_yet_translated_file "$file"; then japanese_literals_of "$file" >>"$work/literals"; fi
    done < <(sources)
    local text
    for text in "${same_in_both_languages[@]}"; do
        grep -vF "\"$text\"" "$work/literals" >"$work/kept" || true
        mv "$work/kept" "$work/literals"
    done
    # The list of files not yet translated only shrinks.
    for file in "${not_yet_translated[@]}"; do
        if [ ! -f "$file" ] || [ -z "$(japanese_literals_of "$file")" ]; then
            echo "$file has no Japanese text left: take it off not_yet_translated in $0" >&2
            failed=1
        fi
    done
    if [ -s "$work/literals" ]; then
        cat "$work/literals" >&2
        echo "Japanese texts in the code (above): write them in English through" \
            "text::translated and put the Japanese in po/ja.po" >&2
        failed=1
    fi
    return "$failed"
}

case "${1:-}" in
    template)
        write_template "${2:?usage: po/translations.sh template <file.pot>}"
        ;;
    update)
        template=$(mktemp --suffix=.pot)
        trap 'rm -f "$template"' EXIT
        write_template "$template"
        msgmerge --quiet --update --backup=none --no-wrap po/ja.po "$template"
        ;;
    check)
        check
        ;;
    *)
        echo "usage: po/translations.sh template <file.pot> | update | check" >&2
        exit 2
        ;;
esac
