# Shared by scripts/test and scripts/run: install what is missing, configure once, build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${EMBERHALL_BUILD_DIR:-$ROOT/build}"

ensure_deps() {
    # install-deps checks every package it lists and installs only what is missing, so asking it
    # each time keeps one list of what the project needs.
    "$ROOT/scripts/install-deps"
}

configure_and_build() {
    if [ ! -f "$BUILD_DIR/build.ninja" ]; then
        cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$BUILD_DIR" "$@"
}
