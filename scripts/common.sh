# Shared by scripts/test and scripts/run: install what is missing, configure once, build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${EMBERHALL_BUILD_DIR:-$ROOT/build}"

ensure_deps() {
    local need=0
    for tool in cmake ninja; do
        command -v "$tool" >/dev/null 2>&1 || need=1
    done
    for pkg in qt6-base-dev qcoro-qt6-dev nlohmann-json3-dev libcpp-httplib-dev libsodium-dev \
               libqt6sql6-sqlite libsqlite3-dev libbenchmark-dev fonts-material-design-icons-iconfont xvfb; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || need=1
    done
    if [ "$need" -eq 1 ]; then
        "$ROOT/scripts/install-deps"
    fi
}

configure_and_build() {
    if [ ! -f "$BUILD_DIR/build.ninja" ]; then
        cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$BUILD_DIR" "$@"
}
