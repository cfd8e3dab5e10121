#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing, and generates
# the locale that the tests run under a second time, when it is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
    qt6-base-dev qt6-base-private-dev qt6-translations-l10n libcups2-dev libgl-dev libicu-dev libchm-dev zlib1g-dev
    liblhasa-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    xorriso poppler-utils fp-utils fonts-dejavu-core locales
    dosfstools fusefat
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -ne 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests run a second time under a locale with a decimal comma and a grouping dot.
test_locale="hu_HU.UTF-8"
if ! locale -a 2>/dev/null | grep -qix 'hu_HU\.utf-\?8'; then
    echo "Generating the locale $test_locale"
    if grep -qs "^$test_locale UTF-8" /etc/locale.gen; then
        :
    elif grep -qs "^# *$test_locale UTF-8" /etc/locale.gen; then
        $sudo sed -i "s/^# *\($test_locale UTF-8\)/\1/" /etc/locale.gen
    else
        echo "$test_locale UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
    fi
    $sudo locale-gen
fi
