#!/usr/bin/env bash
# Builds the Windows program on Debian with MinGW-w64: Qt 6 and the libraries from Debian's own
# source packages (once, kept in a cache outside the repository), then the program and its
# portable zip. Stages already built are skipped.
#
#   scripts/windows/build.sh            everything
#   scripts/windows/build.sh qt         only the cached Qt for Windows
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
cache="${FUMIDORI_WIN_CACHE:-$HOME/.cache/fumidori-win}"
prefix="$cache/prefix"        # Qt and the libraries for Windows
sources="$cache/src"
logs="$cache/logs"
# The program's own build belongs to this checkout (CMake ties a build folder to one source
# folder); only Qt, the libraries and the Wine prefix are shared through the cache.
program_build="$repo/build-windows"
mkdir -p "$prefix" "$sources" "$logs"
jobs="$(nproc 2>/dev/null || echo 2)"
toolchain="$here/mingw-toolchain.cmake"

say() { printf "\n== %s\n" "$*" >&2; }

# Runs a long build step with its output in a log, printing the build tool's progress every minute.
with_progress() {
  local log="$1"
  shift
  "$@" >"$log" 2>&1 &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    for _ in $(seq 1 60); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 1
    done
    kill -0 "$pid" 2>/dev/null || break
    local step
    step="$(grep -o '^\[[0-9]*/[0-9]*\]' "$log" | tail -n1 || true)"
    printf '   %s %s\n' "$(date +%H:%M)" "${step:-(starting)}" >&2
  done
  wait "$pid"
}

# Debian's wine64 keeps its programs out of PATH.
export PATH="/usr/lib/wine:$PATH"
wine=/usr/lib/wine/wine64
winepath() { "$wine" winepath "$@" 2>/dev/null | tr -d '\r'; }

install_packages() {
  local packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
                  mingw-w64-tools libz-mingw-w64-dev cmake ninja-build dpkg-dev pkg-config
                  qt6-base-dev qt6-base-dev-tools qt6-tools-dev-tools qt6-translations-l10n
                  zip unzip wine64 xvfb x11-apps imagemagick fonts-morisawa-bizud-gothic
                  fonts-morisawa-bizud-mincho
                  fonts-noto-color-emoji tcl autoconf automake libtool x11-utils xauth
                  mecab-ipadic-utf8)
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  # Source packages come from the same Debian release as the binaries.
  local list=/etc/apt/sources.list.d/fumidori-deb-src.sources
  local update=0
  if [ ! -f "$list" ]; then
    say "Adding Debian's source entries ($list)"
    cat > "$list" <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    update=1
  fi
  if [ ${#missing[@]} -gt 0 ] || [ $update -eq 1 ]; then
    say "Installing: ${missing[*]:-(source lists only)}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    [ ${#missing[@]} -gt 0 ] && apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
  return 0
}

# The unpacked Debian source of a package, fetched once.
debian_source() {
  local package="$1"
  local dir
  dir="$(find "$sources" -maxdepth 1 -type d -name "${package}-*" | head -n1)"
  if [ -z "$dir" ]; then
    say "Fetching Debian's source of $package"
    (cd "$sources" && apt-get source -q "$package" >"$logs/source-$package.log" 2>&1)
    dir="$(find "$sources" -maxdepth 1 -type d -name "${package}-*" | head -n1)"
  fi
  echo "$dir"
}

build_qt() {
  if [ -f "$prefix/.qt-done" ]; then say "Qt for Windows: cached in $prefix"; return; fi
  local src build
  src="$(debian_source qt6-base)"
  build="$cache/build-qt"
  mkdir -p "$build"
  say "Configuring Qt for Windows (log: $logs/qt-configure.log)"
  (cd "$build" && "$src/configure" -prefix "$prefix" -release -opensource -confirm-license \
      -no-opengl -no-dbus -no-feature-sql -schannel -no-openssl -no-feature-tabletevent \
      -nomake examples -nomake tests \
      -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz \
      -qt-host-path /usr \
      -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$logs/qt-configure.log" 2>&1)
  say "Building Qt for Windows at low priority: about 45 minutes on 2 cores (log: $logs/qt-build.log)"
  with_progress "$logs/qt-build.log" nice -n 19 cmake --build "$build" --parallel "$jobs"
  (cd "$build" && cmake --install . >"$logs/qt-install.log" 2>&1)
  touch "$prefix/.qt-done"
  say "Qt for Windows installed in $prefix"
}

# SQLite as one static library from the amalgamation its source package generates.
build_sqlite() {
  if [ -f "$prefix/.sqlite-done" ]; then say "SQLite for Windows: cached"; return; fi
  local src build
  src="$(debian_source sqlite3)"
  build="$cache/build-sqlite"
  rm -rf "$build" && mkdir -p "$build"
  say "Building SQLite for Windows (log: $logs/sqlite.log)"
  {
    cd "$build"
    # The amalgamation is generated with this machine's tools, then compiled for Windows.
    "$src/configure" --disable-tcl --disable-readline
    make sqlite3.c
    x86_64-w64-mingw32-gcc-posix -O2 -c sqlite3.c -o sqlite3.o \
        -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5=0
    x86_64-w64-mingw32-ar rcs libsqlite3.a sqlite3.o
    mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
    cp libsqlite3.a "$prefix/lib/"
    cp sqlite3.h sqlite3ext.h "$prefix/include/"
  } >"$logs/sqlite.log" 2>&1
  local version
  version="$(grep -m1 '#define SQLITE_VERSION ' "$prefix/include/sqlite3.h" | cut -d'"' -f2)"
  cat > "$prefix/lib/pkgconfig/sqlite3.pc" <<PC
prefix=$prefix
Name: SQLite
Description: SQL database engine
Version: $version
Libs: -L\${prefix}/lib -lsqlite3
Cflags: -I\${prefix}/include
PC
  touch "$prefix/.sqlite-done"
}

# A CMake project of a Debian source package, built static for Windows into the prefix.
build_cmake_library() {
  local package="$1" marker="$prefix/.$1-done"
  shift
  if [ -f "$marker" ]; then say "$package for Windows: cached"; return; fi
  local src build
  src="$(debian_source "$package")"
  build="$cache/build-$package"
  rm -rf "$build" && mkdir -p "$build"
  say "Building $package for Windows (log: $logs/$package.log)"
  {
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DFUMIDORI_WIN_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@"
    cmake --build "$build" --parallel "$jobs"
    cmake --install "$build"
  } >"$logs/$package.log" 2>&1
  touch "$marker"
}

# MeCab as one static library, compiled from its source with the defines of its own Windows build
# (src/Makefile.msvc.in): DLL_EXPORT, so that its header declares no function as imported from a
# DLL (the program defines it too), and 64-bit sizes for its string buffer.
build_mecab() {
  if [ -f "$prefix/.mecab-done" ]; then say "MeCab for Windows: cached"; return; fi
  local src
  src="$(debian_source mecab)"
  if [ -z "$src" ]; then
    # The Debian part of the source may be missing from the mirror; the upstream tarball the
    # package is made from is all the library needs.
    local orig
    orig="$(find "$sources" -maxdepth 1 -name 'mecab_*.orig.tar.gz' | head -n1)"
    if [ -n "$orig" ]; then (cd "$sources" && tar xzf "$orig"); fi
    src="$(find "$sources" -maxdepth 1 -type d -name 'mecab-*' | head -n1)"
  fi
  if [ -z "$src" ]; then echo "MeCab: no source (see $logs/source-mecab.log)" >&2; exit 1; fi
  local build="$cache/build-mecab"
  rm -rf "$build" && mkdir -p "$build"
  say "Building MeCab for Windows (log: $logs/mecab.log)"
  {
    local objects=()
    for name in feature_index param learner string_buffer char_property learner_tagger tagger \
                connector tokenizer context_id dictionary utils dictionary_compiler viterbi \
                dictionary_generator writer iconv_utils dictionary_rewriter lbfgs eval \
                nbest_generator libmecab; do
      x86_64-w64-mingw32-g++-posix -O2 -w -c "$src/src/$name.cpp" -o "$build/$name.o" \
          -I"$src/src" -I"$src" -DDLL_EXPORT -DMECAB_USE_THREAD -DHAVE_GETENV -DHAVE_WINDOWS_H \
          -DHAVE_UNSIGNED_LONG_LONG_INT -DDIC_VERSION=102 -DVERSION='"0.996"' -DPACKAGE='"mecab"' \
          -DUNICODE -D_UNICODE -DMECAB_DEFAULT_RC='"mecabrc"'
      objects+=("$build/$name.o")
    done
    x86_64-w64-mingw32-ar rcs "$build/libmecab.a" "${objects[@]}"
    mkdir -p "$prefix/lib" "$prefix/include"
    cp "$build/libmecab.a" "$prefix/lib/"
    cp "$src/src/mecab.h" "$prefix/include/"
  } >"$logs/mecab.log" 2>&1
  touch "$prefix/.mecab-done"
}

# The analyser's dictionary (Debian's IPA dictionary in UTF-8; its files are the same on Windows)
# in a "dic" folder beside a program.
copy_dictionary() {
  mkdir -p "$1/dic"
  cp /var/lib/mecab/dic/ipadic-utf8/{sys.dic,matrix.bin,char.bin,unk.dic,dicrc} "$1/dic/"
}

build_libraries() {
  build_mecab
  build_sqlite
  # Reading workbooks: no encryption, no bzip2 (rosters use plain deflate).
  build_cmake_library libzip -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
      -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
      -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  # Writing workbooks, with its own minizip. Built for MinGW as it is, it opens the workbook through
  # the ANSI code page: a Japanese file name became another, garbled file and the chosen one stayed
  # empty. Its Windows code takes UTF-8 names to the wide-character API; MinGW gets that code too.
  if [ ! -f "$prefix/.libxlsxwriter-wide-names" ]; then
    rm -f "$prefix/.libxlsxwriter-done"
    local src
    src="$(debian_source libxlsxwriter)"
    sed -i '/^#ifdef __MINGW32__$/{N;N;s/^#ifdef __MINGW32__\n#undef _WIN32\n#endif$//}' \
        "$src/src/packager.c" "$src/src/utility.c"
    sed -i 's/^    if(MSVC)$/    if(WIN32)/' "$src/CMakeLists.txt"
    if grep -q '^#undef _WIN32' "$src/src/packager.c" "$src/src/utility.c"; then
      echo "libxlsxwriter: the MinGW change did not apply" >&2
      exit 1
    fi
  fi
  build_cmake_library libxlsxwriter -DUSE_SYSTEM_MINIZIP=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
  touch "$prefix/.libxlsxwriter-wide-names"
}

# A fresh Wine prefix in the cache, with the fonts the program and its tests draw with. Wine also
# offers this machine's own fonts; the colour emoji font among them crashes Qt's GDI font engine,
# and a Windows PC has none of them, so Wine sees only the Japanese fonts.
prepare_wine() {
  export WINEPREFIX="$cache/wine"
  export WINEDEBUG=-all
  export FONTCONFIG_FILE="$cache/fonts.conf"
  cat > "$FONTCONFIG_FILE" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/bizud-gothic</dir>
  <dir>/usr/share/fonts/truetype/bizud-mincho</dir>
  <cachedir>$cache/fontconfig</cachedir>
</fontconfig>
CONF
  if [ ! -f "$WINEPREFIX/.ready" ]; then
    say "Preparing a Wine prefix in $WINEPREFIX"
    "$wine" wineboot -i >"$logs/wineboot.log" 2>&1 || true
    wineserver -w || true
    local fonts="$WINEPREFIX/drive_c/windows/Fonts"
    mkdir -p "$fonts"
    cp /usr/share/fonts/truetype/bizud-gothic/*.ttf "$fonts/" 2>/dev/null || true
    # Windows has "MS Gothic"; the prefix gets it as BIZ UDGothic, the way the Linux build does.
    "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
        /v 'MS Gothic' /t REG_SZ /d 'BIZ UDGothic' /f >>"$logs/wineboot.log" 2>&1 || true
    "$wine" wineserver -w 2>/dev/null || wineserver -w || true
    touch "$WINEPREFIX/.ready"
  fi
  # The school's forms print in BIZ UDMincho, which Windows ships; a prefix made before it was
  # needed gets it too.
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp -n /usr/share/fonts/truetype/bizud-mincho/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" \
      2>/dev/null || true
}

# The program and its tests, built with the cached Qt for Windows.
build_program() {
  local build="$program_build"
  mkdir -p "$build"
  prepare_wine
  local mingw_bin="/usr/lib/gcc/x86_64-w64-mingw32/$(x86_64-w64-mingw32-gcc-posix -dumpversion)"
  local wine_path
  wine_path="$(winepath -w "$prefix/bin");$(winepath -w "$mingw_bin");$(winepath -w /usr/x86_64-w64-mingw32/lib)"
  say "Configuring Fumidori for Windows (log: $program_build/configure.log)"
  PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_SYSROOT_DIR="" \
  "$prefix/bin/qt-cmake" -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" -DFUMIDORI_WIN_PREFIX="$prefix" \
      -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" \
      -DFUMIDORI_WINE_PATH="$wine_path" -DFUMIDORI_WINE_PLUGINS="$(winepath -w "$prefix/plugins")" \
      -DFUMIDORI_WINE_FONTCONFIG="$FONTCONFIG_FILE" \
      >"$program_build/configure.log" 2>&1
  say "Building Fumidori for Windows (log: $program_build/build.log)"
  PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" cmake --build "$build" --parallel "$jobs" \
      >"$program_build/build.log" 2>&1
  copy_dictionary "$build"
  copy_dictionary "$build/tests"
  say "Built: $build/fumidori.exe"
}

# The portable zip: the program, the Qt DLLs and plug-ins it needs, the MinGW runtime, Qt's Japanese
# translation and a short guide. Nothing else is needed on the PC.
package() {
  local build="$program_build"
  local version
  version="$(sed -n 's/^project(fumidori VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")"
  local name="Fumidori-$version-win64"
  local stage="$program_build/package/$name"
  rm -rf "$program_build/package" && mkdir -p "$stage"/{platforms,styles,tls,translations,imageformats,examples}
  say "Packaging $name"
  cp "$build/fumidori.exe" "$stage/"
  for dll in Qt6Core Qt6Gui Qt6Widgets Qt6Network Qt6PrintSupport; do cp "$prefix/bin/$dll.dll" "$stage/"; done
  cp "$prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
  cp "$prefix/plugins/styles/"*.dll "$stage/styles/"
  cp "$prefix/plugins/tls/qschannelbackend.dll" "$stage/tls/"
  # A school's scanned card may be a JPEG.
  cp "$prefix/plugins/imageformats/qjpeg.dll" "$stage/imageformats/"
  # The example forms and phrase lists, to read in or to start from.
  cp "$repo/examples/"* "$stage/examples/"
  cp /usr/share/qt6/translations/qtbase_ja.qm "$stage/translations/"
  local gcc_dir="/usr/lib/gcc/x86_64-w64-mingw32/$(x86_64-w64-mingw32-gcc-posix -dumpversion)"
  cp "$gcc_dir/libstdc++-6.dll" "$gcc_dir/libgcc_s_seh-1.dll" "$stage/"
  cp /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll /usr/x86_64-w64-mingw32/lib/zlib1.dll "$stage/"
  # Qt finds its plug-ins and translations beside the program, wherever the folder is unpacked.
  printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' > "$stage/qt.conf"
  cp "$here/はじめにお読みください.txt" "$stage/"
  copy_dictionary "$stage"
  mkdir -p "$repo/dist"
  rm -f "$repo/dist/$name.zip"
  (cd "$program_build/package" && zip -q -r "$repo/dist/$name.zip" "$name")
  say "Written: dist/$name.zip"
}

install_packages
case "${1:-all}" in
  qt) build_qt ;;
  libraries) build_libraries ;;
  program) build_program ;;
  package) package ;;
  all) build_qt; build_libraries; build_program; package ;;
  *) echo "usage: $0 [qt|libraries|program|package|all]" >&2; exit 2 ;;
esac
