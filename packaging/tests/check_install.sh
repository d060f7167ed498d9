#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop sees there: the layout,
# the desktop entry, the AppStream component and the file types (each in English and Japanese),
# the help pages, the icons and the manual pages.
# Then makes the Debian package and checks its fields and its listing against the same layout,
# and has lintian check it: any error or warning fails.
# Usage: check_install.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
tests=$(cd "$(dirname "$0")" && pwd)
for tool in desktop-file-validate appstreamcli xmllint update-mime-database groff file \
    dpkg-deb dpkg-shlibdeps dpkg-parsechangelog cpack objdump lintian; do
    command -v "$tool" >/dev/null || { echo "missing $tool (./test installs it)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

app_id=io.github.ksynth.KSynthesizer
icon_sizes=(16 32 48 64 128 256)
# Every file the install holds, relative to its prefix.
layout=(
    bin/ksynth
    libexec/ksynth/ksynth-windows
    share/applications/$app_id.desktop
    share/icons/hicolor/scalable/apps/ksynth.svg
    share/ksynth/KSHelp.htm
    share/ksynth/KSHelp-en.htm
    share/ksynth/ksynth.png
    share/ksynth/logo.dat
    share/ksynth/null.dat
    share/ksynth/splash.bmp
    share/ksynth/whead.dat
    share/doc/ksynth/changelog.Debian.gz
    share/doc/ksynth/copyright
    share/lintian/overrides/ksynth
    share/man/man1/ksynth.1.gz
    share/metainfo/$app_id.metainfo.xml
    share/mime/packages/ksynth.xml
)
for size in "${icon_sizes[@]}"; do
    layout+=("share/icons/hicolor/${size}x$size/apps/ksynth.png")
done
# Each translation of the manual page, packaging/ksynth.<language>.1, is installed for man.
for manual in "$tests"/../ksynth.*.1; do
    [ -f "$manual" ] || continue
    language=${manual##*/ksynth.}
    layout+=("share/man/${language%.1}/man1/ksynth.1.gz")
done
printf '%s\n' "${layout[@]}" | sort > "$work/layout"

# --- install -------------------------------------------------------------------------------
cmake --install "$build" --prefix "$prefix" > "$work/install.log" ||
    { cat "$work/install.log"; echo "FAIL: cmake --install failed"; exit 1; }
(cd "$prefix" && find . -type f -o -type l) | sed 's|^\./||' | sort > "$work/installed"
if diff -u "$work/layout" "$work/installed"; then
    ok "the install holds exactly the layout"
else
    fail "the install differs from the layout (- missing, + unexpected)"
fi
for program in bin/ksynth libexec/ksynth/ksynth-windows; do
    [ -x "$prefix/$program" ] || fail "$program is not executable"
done
# The command links neither Qt nor SDL: a command starts at once and needs no display.
if objdump -p "$prefix/bin/ksynth" | grep -E 'NEEDED +lib(Qt|SDL)'; then
    fail "bin/ksynth links the libraries above"
fi
# The command line answers without a display.
if version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/ksynth" --version) &&
    [ "$version" = "ksynth 1.1.1" ]; then
    ok "ksynth --version answers without a display"
else
    fail "ksynth --version gave: $version"
fi

# --- desktop entry -------------------------------------------------------------------------
desktop=$prefix/share/applications/$app_id.desktop
if output=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$output" ]; then
    ok "desktop-file-validate passes"
else
    fail "desktop-file-validate: $output"
fi
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Exec)" = "ksynth %F" ] || fail "Exec is '$(entry Exec)', not 'ksynth %F'"
[ "$(entry Icon)" = ksynth ] || fail "Icon is '$(entry Icon)', not 'ksynth'"
[ "$(entry Name)" = KSynthesizer ] || fail "Name is '$(entry Name)', not 'KSynthesizer'"
for category in Audio Music; do
    [[ ";$(entry Categories)" == *";$category;"* ]] || fail "Categories lack $category"
done
# What a menu or a search shows is in English and in Japanese.
for key in Name GenericName Comment Keywords; do
    [ -n "$(entry "$key")" ] && [ -n "$(entry "$key\\[ja\\]")" ] ||
        fail "the desktop entry lacks $key or ${key}[ja]"
done

# --- AppStream -----------------------------------------------------------------------------
# validate-tree also checks the component against the desktop entry it launches.
if output=$(appstreamcli validate --no-net --strict \
    "$prefix/share/metainfo/$app_id.metainfo.xml" 2>&1) &&
    output2=$(appstreamcli validate-tree --no-net --strict "$prefix" 2>&1); then
    ok "appstreamcli validate --no-net passes"
else
    fail "appstreamcli: $output ${output2:-}"
fi
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
grep -q '<release version="1.1.1"' "$metainfo" || fail "the AppStream component lacks release 1.1.1"
grep -q '<screenshot type="default">' "$metainfo" || fail "the AppStream component lacks a screenshot"
# Every English text of the component, and of the file types below, is followed by its Japanese.
# Prints the elements named in the XPath test $2 of the XML file $1 that have no xml:lang and no
# xml:lang="ja" sibling right after them.
untranslated() {
    xmllint --xpath "//*[$2][not(@xml:lang)][not(following-sibling::*[1][$2][@xml:lang='ja'])]" \
        "$1" 2>/dev/null || true
}
output=$(untranslated "$metainfo" \
    "self::name or self::summary or self::caption or self::p or self::li")
[ -z "$output" ] || fail "AppStream texts without a Japanese one after them: $output"

# --- file types ----------------------------------------------------------------------------
mime_source=$prefix/share/mime/packages/ksynth.xml
if output=$(xmllint --noout "$mime_source" 2>&1); then
    ok "xmllint passes on the MIME file"
else
    fail "xmllint: $output"
fi
# The desktop's own tool builds a database from the file: it must accept it without a word,
# and the database must match the names and first lines of both file types.
mkdir -p "$work/mime/packages"
cp "$mime_source" "$work/mime/packages/"
if output=$(XDG_DATA_DIRS=$work update-mime-database "$work/mime" 2>&1) && [ -z "$output" ]; then
    for glob in 'application/x-ksynth-sequence:\*\.SQF' 'application/x-ksynth-sequence:\*\.sqf' \
        'application/x-ksynth-tone:\*\.kst'; do
        grep -q "^[0-9]*:$glob" "$work/mime/globs2" || fail "no glob $glob in the MIME database"
    done
    for first_line in '[60:application/x-ksynth-sequence]' '[Ksequence]' \
        '[60:application/x-ksynth-tone]' '[Ktone]'; do
        grep -aqF "$first_line" "$work/mime/magic" || fail "no $first_line in the MIME magic"
    done
    ok "update-mime-database builds the file types"
else
    fail "update-mime-database: $output"
fi
# Every type the desktop entry opens is one the MIME file defines, and the other way round.
tr ';' '\n' <<< "$(entry MimeType)" | sed '/^$/d' | sort > "$work/entry-types"
sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$mime_source" | sort > "$work/defined-types"
diff -u "$work/defined-types" "$work/entry-types" ||
    fail "the desktop entry's MimeType differs from the types the MIME file defines"
output=$(untranslated "$mime_source" "local-name()='comment'")
[ -z "$output" ] || fail "file type comments without a Japanese one after them: $output"

# --- help pages ----------------------------------------------------------------------------
# The Japanese page and the English one, which the Help menu opens by language, parse as HTML,
# and every link inside them leads to a part of the page or to a file shipped beside it.
shipped=$prefix/share/ksynth
for page in KSHelp.htm KSHelp-en.htm; do
    # xmllint reports HTML errors but ends with status 0.
    output=$(xmllint --html --noout "$shipped/$page" 2>&1) && [ -z "$output" ] ||
        fail "xmllint --html $page: $output"
    for link in $(grep -o 'href="[^"]*"' "$shipped/$page" | sed 's/^href="//; s/"$//'); do
        case $link in
            '#'*) grep -q "id=\"${link#\#}\"" "$shipped/$page" ||
                fail "$page links to $link, which it lacks" ;;
            *:*) ;;
            *) [ -f "$shipped/$link" ] || fail "$page links to $link, which is not shipped" ;;
        esac
    done
done

# --- icons and manual page -----------------------------------------------------------------
for size in "${icon_sizes[@]}"; do
    file -b "$prefix/share/icons/hicolor/${size}x$size/apps/ksynth.png" |
        grep -q "^PNG image data, $size x $size," || fail "the ${size}x$size icon is not $size pixels"
done
xmllint --noout "$prefix/share/icons/hicolor/scalable/apps/ksynth.svg" || fail "the SVG icon"
# Each manual page formats as man shows it: a translation, under man/<language>/, with the macros
# of its language when groff has them (Japanese ones break lines between characters).
for manual in "$prefix"/share/man/man1/ksynth.1.gz "$prefix"/share/man/*/man1/ksynth.1.gz; do
    [ -f "$manual" ] || continue
    language=${manual#"$prefix/share/man/"}
    language=${language%%/*}
    macros=()
    if [ "$language" = man1 ]; then
        language=en
    elif groff -m"$language" -z < /dev/null 2>/dev/null; then
        macros=(-m"$language")
    fi
    if output=$(zcat "$manual" |
        LC_ALL=C.UTF-8 groff -k "${macros[@]}" -man -Tutf8 -ww -z 2>&1) && [ -z "$output" ]; then
        ok "the manual page ($language) formats without warnings"
    else
        fail "groff ($language): $output"
    fi
done

# The manual page gives the volume range the program keeps to: the installed command makes a
# tone at each end of it and refuses one just beyond.
manual=$(zcat "$prefix/share/man/man1/ksynth.1.gz" |
    LC_ALL=C.UTF-8 groff -man -Tutf8 -rHY=0 -P-cbou 2>/dev/null | sed 's/−/-/g' | tr -s ' \n' ' ')
[[ "$manual" == *"Vol The volume in percent. "*" any number from -100 to 100,"* ]] ||
    fail "the manual page does not give the volume box's range as -100 to 100"
for volume in -100 100 -101 101; do
    printf '[Ktone]\nVolume=%s\n' "$volume" > "$work/volume.kst"
    status=0
    "$prefix/bin/ksynth" tone "$work/volume.kst" -o "$work/volume.wav" 2>/dev/null || status=$?
    expected=0
    [ "${volume#-}" -gt 100 ] && expected=1
    [ "$status" = "$expected" ] || fail "ksynth tone with Volume=$volume ended with $status"
done

# --- copyright -----------------------------------------------------------------------------
if output=$(awk -f "$tests/check_copyright.awk" "$prefix/share/doc/ksynth/copyright"); then
    ok "the copyright file is in Debian's machine-readable format"
else
    fail "$output"
fi

# --- Debian package ------------------------------------------------------------------------
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" > "$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; echo "FAIL: cpack -G DEB failed"; exit 1; }
# The program's version 1.1.1, packaging revision 1.
deb=$work/package/ksynth_1.1.1-1_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$work/package"; echo "FAIL: no $(basename "$deb")"; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ksynth ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = 1.1.1-1 ] || fail "Version is '$(field Version)'"
zcat "$prefix/share/doc/ksynth/changelog.Debian.gz" > "$work/changelog"
changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$changelog_version" = "$(field Version)" ] ||
    fail "the changelog's latest version is '$changelog_version', the package's '$(field Version)'"
[ "$(field Section)" = sound ] || fail "Section is '$(field Section)'"
depends=$(field Depends)
for needed in fonts-noto-cjk fonts-dejavu-extra libqt6widgets6 libsdl2-2.0-0 libc6; do
    [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done
# A second start reaches the running copy over a plain socket: Qt Network, with the dozen
# libraries it loads at every start, is not needed.
[[ "$depends" != *libqt6network* ]] || fail "Depends names Qt Network: $depends"
[[ "$depends" != *san* ]] || fail "Depends names a sanitizer runtime: $depends"
[ "$(field Recommends)" = qt6-translations-l10n ] || fail "Recommends is '$(field Recommends)'"
[ "$(field Description | wc -l)" -gt 1 ] || fail "the package has no long description"
# Only control and md5sums: no maintainer scripts.
dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||; /^$/d' | sort > "$work/control-files"
printf '%s\n' control md5sums | diff -u - "$work/control-files" ||
    fail "the package has control files besides control and md5sums"

# Regular files under /usr, owned by root, 0755 for the program and 0644 for the rest.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' > "$work/listing"
sed 's|.*\./usr/||' "$work/listing" | sort > "$work/packaged"
if diff -u "$work/layout" "$work/packaged"; then
    ok "dpkg-deb -c lists exactly the layout under /usr"
else
    fail "the package's listing differs from the layout (- missing, + unexpected)"
fi
awk '{ program = $3 == "./usr/bin/ksynth" || $3 == "./usr/libexec/ksynth/ksynth-windows" }
     program && $1 != "-rwxr-xr-x" || !program && $1 != "-rw-r--r--" || $2 != "root/root"' \
    "$work/listing" |
    grep . && fail "files with other modes or owners in the package"

# lintian, Debian's package checker: errors and warnings fail, informational tags are shown.
# The tags that do not apply to the package are overridden in packaging/debian/lintian-overrides,
# each with its reason (--show-overrides would count them as failures).
lintian_status=0
lintian --fail-on error,warning --display-info --tag-display-limit 0 \
    "$deb" > "$work/lintian" 2> "$work/lintian-errors" || lintian_status=$?
# lintian warns on standard error when it runs as root (./test often does); nothing else there.
grep -v 'running with root privileges is not recommended' "$work/lintian-errors" >&2 || true
sed 's/^/   /' "$work/lintian"
if [ "$lintian_status" -eq 0 ] && ! grep -q '^[EW]: ' "$work/lintian"; then
    ok "lintian reports no error and no warning"
else
    fail "lintian reports errors or warnings (E:, W: above; status $lintian_status)"
fi

ok "package $(basename "$deb"), $(stat -c %s "$deb") bytes, installed size $(field Installed-Size) KiB"
echo "   Depends: $depends"

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "ok: install and package checks passed"
