# Installs the Debian packages named as arguments that are not installed yet, as root or
# through sudo. Sourced by ./run and ./test.
install_missing_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

# Makes the named UTF-8 locales (ja_JP.UTF-8 ...) that the system does not have yet: a new Debian
# machine has only C and POSIX, and a program started under a locale that is missing falls back
# to C, so the tests of either language would prove nothing. Needs the locales package.
generate_missing_locales() {
    local missing=()
    local name
    for name in "$@"; do
        # locale -a spells UTF-8 as utf8.
        if ! locale -a 2>/dev/null | grep -qx "${name%.UTF-8}.utf8"; then missing+=("$name"); fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Generating locales: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    for name in "${missing[@]}"; do
        if grep -q "^# *$name UTF-8" /etc/locale.gen; then
            "${sudo[@]}" sed -i "s/^# *$name UTF-8/$name UTF-8/" /etc/locale.gen
        elif ! grep -q "^$name UTF-8" /etc/locale.gen; then
            echo "$name UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
        fi
    done
    "${sudo[@]}" locale-gen >/dev/null
}

# What building and running the program needs (gettext: msgfmt compiles the message catalogs,
# xgettext finds the texts to translate for their check; qt6-translations-l10n: Qt's own texts
# in Japanese; libkissfft-dev: the sound view's spectrogram).
BUILD_PACKAGES=(cmake make g++ gettext qt6-base-dev libsdl2-dev libcli11-dev libgtest-dev
                libbenchmark-dev libkissfft-dev fonts-noto-cjk fonts-dejavu-core
                fonts-dejavu-extra qt6-translations-l10n)
# What the tests need besides: a real X server and a way to click in it and read window
# properties, the tools that validate the install and make, read and check the Debian package,
# the style checks of the sources, and the locales of both languages and man to read the manual
# page in each.
TEST_PACKAGES=(xvfb xauth xdotool x11-utils imagemagick locales man-db
               desktop-file-utils appstream libxml2-utils shared-mime-info groff-base file
               dpkg-dev lintian clang-format clang-tidy git)
# The locales the tests run the program under.
TEST_LOCALES=(ja_JP.UTF-8 en_US.UTF-8)
# What ./fuzz needs besides the build packages: clang with libFuzzer and the sanitizers'
# runtimes. The tests replay the fuzz inputs without them.
FUZZ_PACKAGES=(clang-14 libfuzzer-14-dev libclang-rt-14-dev)
