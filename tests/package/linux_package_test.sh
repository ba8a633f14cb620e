#!/usr/bin/env bash
# The Linux desktop package, from a built tree:
#  - `cmake --install` into a temporary root lays out exactly the expected files; the desktop entry
#    and the AppStream metadata pass their validators; the icon is the emblem; the installed program
#    answers --version from there, with no display;
#  - `cpack -G DEB` builds a package with the same files, the program's name and version, and
#    dependencies on the Debian packages of the libraries the programs load; unpacked, the packaged
#    program answers --version too.
# usage: linux_package_test.sh <build folder> <source folder> <application id> <version text>
set -euo pipefail

BUILD="$1"
SOURCE="$2"
APP_ID="$3"
VERSION="$4"

WORK="$(mktemp -d "$BUILD/package-test.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=1
}

EXPECTED_FILES="usr/bin/emberhall
usr/bin/emberhall-devserver
usr/share/applications/$APP_ID.desktop
usr/share/icons/hicolor/scalable/apps/$APP_ID.svg
usr/share/metainfo/$APP_ID.metainfo.xml"

# Files and links under $1, relative to it, one a line, sorted.
files_under() {
    (cd "$1" && find . -type f -o -type l) | sed 's|^\./||' | LC_ALL=C sort
}

compare_files() {
    local what="$1" actual="$2"
    if [ "$actual" != "$EXPECTED_FILES" ]; then
        fail "$what holds other files than expected:"
        diff <(echo "$EXPECTED_FILES") <(echo "$actual") >&2 || true
    fi
}

# Runs an installed program's --version as the desktop would without a display.
check_version() {
    local program="$1" out
    if ! out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version 2>&1)"; then
        fail "$program --version failed: $out"
    elif [ "$out" != "$VERSION" ]; then
        fail "$program --version printed '$out', expected '$VERSION'"
    fi
}

echo "== cmake --install"
ROOT="$WORK/root"
DESTDIR="$ROOT" cmake --install "$BUILD" --prefix /usr >/dev/null
compare_files "the installed tree" "$(files_under "$ROOT")"
desktop-file-validate "$ROOT/usr/share/applications/$APP_ID.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$ROOT/usr/share/metainfo/$APP_ID.metainfo.xml" || fail "appstreamcli validate"
cmp -s "$ROOT/usr/share/icons/hicolor/scalable/apps/$APP_ID.svg" "$SOURCE/assets/app/emberhall.svg" ||
    fail "the installed icon is not the emblem"
grep -qx "Icon=$APP_ID" "$ROOT/usr/share/applications/$APP_ID.desktop" || fail "the desktop entry names another icon"
grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$ROOT/usr/share/metainfo/$APP_ID.metainfo.xml" ||
    fail "the AppStream file launches another desktop entry"
check_version "$ROOT/usr/bin/emberhall"

echo "== cpack -G DEB"
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/package" >/dev/null
shopt -s nullglob
debs=("$WORK"/package/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
    fail "cpack made ${#debs[@]} packages, expected one"
    exit 1
fi
deb="${debs[0]}"
compare_files "the package" "$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort)"
[ "$(dpkg-deb -f "$deb" Package)" = "emberhall" ] || fail "package name $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$VERSION" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "package architecture"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
# The names alone, one a line ("libc6 (>= 2.34), libssl3" gives "libc6" and "libssl3").
depends_names="$(sed -e 's/ *([^)]*)//g' -e 's/, */\n/g' <<<"$depends")"
# The libraries the two programs load, by their Debian packages (libssl3: Qt's TLS back end opens it).
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6svg6 \
    libqcoro6core0 libqcoro6network0 libsodium23 libsqlite3-0 libssl3; do
    grep -Fqx "$package" <<<"$depends_names" || fail "the package does not depend on $package"
done
UNPACKED="$WORK/unpacked"
dpkg-deb -x "$deb" "$UNPACKED"
check_version "$UNPACKED/usr/bin/emberhall"

exit "$failures"
