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

# The checked build (scripts/check-sanitizers, scripts/fuzz): clang with AddressSanitizer,
# UndefinedBehaviorSanitizer and the libFuzzer harnesses, in a build folder of its own.
CHECK_BUILD_DIR="${EMBERHALL_CHECK_BUILD_DIR:-$ROOT/build-checks}"

configure_and_build_checked() {
    if [ ! -f "$CHECK_BUILD_DIR/build.ninja" ]; then
        CC=clang CXX=clang++ cmake -S "$ROOT" -B "$CHECK_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DEMBERHALL_FUZZ=ON >/dev/null
    fi
    cmake --build "$CHECK_BUILD_DIR" "$@"
}

# Sanitizer settings of every checked run: reports name source lines, a leak fails the process,
# and third-party leaks listed in scripts/sanitizers/ are not reported.
export_sanitizer_options() {
    local dir="$ROOT/scripts/sanitizers"
    export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    export LSAN_OPTIONS="suppressions=$dir/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
    if command -v llvm-symbolizer >/dev/null; then
        export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer)}"
    fi
}
