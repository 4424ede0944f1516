#!/usr/bin/env bash
# Builds the static Windows libraries the installer links (Qt's base modules, libcurl with
# Schannel, bzip2, liblzma) from Debian's source packages with mingw-w64, into a cache folder
# outside the checkout, and prints that folder on standard output (everything else goes to
# standard error). The folder's name carries a digest of the versions, the options, the
# compilers and this script, so a cache is only reused for the very same build; one that is
# complete (it holds .complete) is reused at once. zlib is Debian's libz-mingw-w64-dev.
#
#   VIRETH_WINDOWS_CACHE   where sysroots are kept (default ${XDG_CACHE_HOME:-~/.cache}/vireth)
#   VIRETH_WINDOWS_JOBS    parallel compile jobs (default: the number of processors)
#
# With --print-path it only prints the folder this build would have, built or not.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
exec 3>&1 1>&2

# Source package, pinned Debian version, upstream tarball and its SHA-256. When the pinned
# revision has left the archive (a security update replaced it), the current revision is
# taken, but only on the very same upstream tarball.
SOURCES=(
    "qt6-base 6.4.2+dfsg-10 qt6-base_6.4.2+dfsg.orig.tar.xz 4f14b89a9463a540fd84a6718b8519a2297119b454ef547721015a9e9019ae9e"
    "curl 7.88.1-10+deb12u15 curl_7.88.1.orig.tar.gz cdb38b72e36bc5d33d5b8810f8018ece1baa29a8f215b4495e495ded82bbf3c7"
    "bzip2 1.0.8-5 bzip2_1.0.8.orig.tar.gz ab5a03176ee106d3f0fa90e381da478ddae405918153cca248e682cd0c4a2269"
    "xz-utils 5.4.1-1+deb12u2 xz-utils_5.4.1.orig.tar.xz 5d9827aa1875b21c288f78864bb26d2650b436ea8d2cad364e4921eb6266a5a5"
)

TRIPLET=x86_64-w64-mingw32
CC=$TRIPLET-gcc-posix
TOOLCHAIN=$here/toolchain.cmake

# What Qt builds: Core, Gui and Widgets with the Windows platform plugin and the ICO and PNG
# readers. Everything else is left out, to keep the build short on a small machine.
QT_OPTIONS=(
    -release -static -static-runtime -optimize-size
    -nomake examples -nomake tests -no-pkg-config
    -no-opengl -no-dbus -no-icu -no-openssl -no-freetype -no-fontconfig
    -qt-pcre -qt-zlib -qt-libpng -no-libjpeg -no-gif -qt-harfbuzz
    -no-feature-network -no-feature-sql -no-feature-testlib -no-feature-xml
    -no-feature-concurrent -no-feature-printsupport -no-feature-vulkan
    -no-feature-tabletevent -no-feature-androiddeployqt
)
CURL_OPTIONS=(
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON
    -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF
    -DCURL_ZSTD=OFF -DCURL_ZLIB=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
)

need() {
    command -v "$1" >/dev/null || { echo "$1 is missing; run scripts/setup.sh" >&2; exit 1; }
}
need "$CC"
need dpkg-source
need apt-get

key=$( {
    printf '%s\n' "${SOURCES[@]}" "${QT_OPTIONS[@]}" "${CURL_OPTIONS[@]}"
    cat "$0" "$TOOLCHAIN"
    "$CC" --version | head -1
    dpkg-query -W -f='${Version}\n' libz-mingw-w64-dev qt6-base-dev-tools 2>/dev/null || true
} | sha256sum | cut -c1-16)
cache=${VIRETH_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vireth}
sysroot=$cache/windows-sysroot-$key
if [[ ${1:-} == --print-path || -f $sysroot/.complete ]]; then
    echo "$sysroot" >&3
    exit 0
fi

jobs=${VIRETH_WINDOWS_JOBS:-$(nproc)}
mkdir -p "$cache"
work=$(mktemp -d "$cache/work-XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/stage
mkdir -p "$stage/include" "$stage/lib" "$work/downloads"
started=$SECONDS
step() { printf '[windows sysroot %4ds] %s\n' $((SECONDS - started)) "$*"; }

# apt-get source needs a deb-src entry for the suites the machine installs from.
ensure_source_entries() {
    if apt-cache showsrc bzip2 2>/dev/null | grep -q '^Package:'; then
        return
    fi
    step "adding deb-src entries for the suites this machine installs from"
    local sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    local list=/etc/apt/sources.list.d/vireth-deb-src
    if compgen -G '/etc/apt/sources.list.d/*.sources' >/dev/null; then
        cat /etc/apt/sources.list.d/*.sources | sed -n '/^Types:/s/.*/Types: deb-src/;p' \
            | "${sudo_cmd[@]}" tee "$list.sources" >/dev/null
    fi
    if [[ -f /etc/apt/sources.list ]]; then
        sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list \
            | "${sudo_cmd[@]}" tee "$list.list" >/dev/null
    fi
    "${sudo_cmd[@]}" apt-get update -qq
}

# Fetches one source package (pinned revision, else the current one), checks the upstream
# tarball's digest, and unpacks it with Debian's patches applied into $work/NAME.
fetch_source() {
    local name=$1 version=$2 tarball=$3 digest=$4
    (
        cd "$work/downloads"
        if ! apt-get source --download-only "$name=$version" >"$work/$name.fetch.log" 2>&1; then
            step "$name $version is no longer in the archive; taking its current revision"
            apt-get source --download-only "$name" >>"$work/$name.fetch.log" 2>&1 \
                || { cat "$work/$name.fetch.log"; exit 1; }
        fi
        if ! echo "$digest  $tarball" | sha256sum --check --quiet -; then
            echo "$tarball does not have the pinned SHA-256 digest" >&2
            exit 1
        fi
        local dsc
        dsc=$(ls -t "${name}"_*.dsc | head -1)
        # dpkg-source checks every file against the digests of the .dsc and applies the
        # package's patches, as Debian's own build does.
        dpkg-source --no-check -x "$dsc" "$work/$name" >"$work/$name.unpack.log" 2>&1 \
            || { cat "$work/$name.unpack.log"; exit 1; }
        step "$name: $(sed -n 's/^Version: //p' "$dsc")"
    )
}

build_bzip2() {
    step "bzip2"
    local src=$work/bzip2
    local objects=()
    for unit in blocksort huffman crctable randtable compress decompress bzlib; do
        "$CC" -O2 -D_FILE_OFFSET_BITS=64 -c "$src/$unit.c" -o "$src/$unit.o"
        objects+=("$src/$unit.o")
    done
    $TRIPLET-ar rcs "$stage/lib/libbz2.a" "${objects[@]}"
    cp "$src/bzlib.h" "$stage/include/"
}

build_liblzma() {
    step "liblzma"
    (
        cd "$work/xz-utils"
        ./configure --host=$TRIPLET --prefix="$stage" CC="$CC" --disable-shared --enable-static \
            --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-scripts \
            --disable-lzma-links --disable-doc --disable-nls >"$work/xz.log" 2>&1 \
            || { cat "$work/xz.log"; exit 1; }
        make -j"$jobs" -C src/liblzma install >>"$work/xz.log" 2>&1 \
            || { tail -50 "$work/xz.log"; exit 1; }
    )
}

build_curl() {
    step "libcurl"
    cmake -S "$work/curl" -B "$work/curl-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage" "${CURL_OPTIONS[@]}" \
        -DZLIB_LIBRARY=/usr/$TRIPLET/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$TRIPLET/include \
        >"$work/curl.log" 2>&1 || { cat "$work/curl.log"; exit 1; }
    cmake --build "$work/curl-build" -j "$jobs" --target install >>"$work/curl.log" 2>&1 \
        || { tail -50 "$work/curl.log"; exit 1; }
}

build_qt() {
    step "Qt (the longest step)"
    mkdir -p "$work/qt-build"
    (
        cd "$work/qt-build"
        # Debian's native Qt of the same version supplies moc, rcc and uic.
        "$work/qt6-base/configure" -prefix "$stage" -qt-host-path /usr -xplatform win32-g++ \
            "${QT_OPTIONS[@]}" -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
            -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$work/qt.log" 2>&1 \
            || { tail -80 "$work/qt.log"; exit 1; }
        cmake --build . -j "$jobs" >>"$work/qt.log" 2>&1 || { grep -B5 -A20 'FAILED' "$work/qt.log" | head -80; exit 1; }
        cmake --install . >>"$work/qt.log" 2>&1 || { tail -50 "$work/qt.log"; exit 1; }
    )
    rm -rf "$work/qt-build"
}

ensure_source_entries
for source in "${SOURCES[@]}"; do
    # shellcheck disable=SC2086
    fetch_source $source
done
build_bzip2
build_liblzma
build_curl
build_qt

touch "$stage/.complete"
rm -rf "$sysroot"
mv "$stage" "$sysroot"
step "done: $sysroot"
echo "$sysroot" >&3
