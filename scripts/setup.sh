#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing. Safe to run
# again: a machine that has everything installs nothing and asks no package server.
set -euo pipefail

PACKAGES=(
    # build
    cmake ninja-build g++ pkg-config
    # libraries
    qt6-base-dev qt6-svg-dev libqt6svg6 libcurl4-openssl-dev libbz2-dev liblzma-dev zlib1g-dev
    libssl-dev nlohmann-json3-dev libspdlog-dev libfmt-dev libgl-dev libcli11-dev
    # tests
    googletest libgtest-dev libgmock-dev python3 openssl xvfb xauth
    # Windows cross-build (scripts/build-windows.sh: the libraries are built from Debian's
    # source packages; zlib and libgcrypt are Debian's mingw builds, the icons' pictures come
    # from librsvg), and Wine for the registry, cmd and the cross-built tests
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
    libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev dpkg-dev
    librsvg2-bin wine wine64
    # the Windows window driven by the keyboard under Xvfb, and its screenshots
    xdotool imagemagick
    # what a screen reader gets: a D-Bus session, the accessibility bus, pyatspi and Orca
    dbus-daemon at-spi2-core python3-pyatspi orca
    # benchmarks (bench/): a local HTTPS server, GNU time for peak memory, hyperfine for the
    # timed runs, the extractors to compare with (unzip, libarchive's bsdtar, 7-Zip) and the
    # many-connection downloader (aria2)
    nginx time hyperfine unzip libarchive-tools p7zip-full aria2
    # fonts the style sheet asks for, and the emoji on two buttons
    fonts-inter fonts-noto-color-emoji
)

missing=()
for package in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
