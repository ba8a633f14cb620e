# Checked builds, each in a build folder of its own (scripts/check-sanitizers, scripts/fuzz):
#
#   EMBERHALL_SANITIZE  AddressSanitizer (leak checks included) and UndefinedBehaviorSanitizer over the
#                       program, the local backend and the tests. Any report ends the process with a
#                       failure, so a memory fault, a leak or undefined behaviour fails the test that hit it.
#   EMBERHALL_FUZZ      Also the libFuzzer harnesses of fuzz/ (clang only). Every target gets libFuzzer's
#                       coverage instrumentation, so one build folder serves both the sanitizer run of the
#                       suite and the harnesses: the libraries are compiled once for both.
#
# Included from the top level before the subdirectories, so that the flags reach every target.

option(EMBERHALL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(EMBERHALL_FUZZ "Build the libFuzzer harnesses in fuzz/ (clang; implies EMBERHALL_SANITIZE)" OFF)

if(EMBERHALL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "EMBERHALL_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    set(EMBERHALL_SANITIZE ON CACHE BOOL "" FORCE)
endif()

if(EMBERHALL_SANITIZE)
    if(MSVC)
        message(FATAL_ERROR "EMBERHALL_SANITIZE is written for GCC and clang")
    endif()
    # A sanitizer report is a failure, never a warning that scrolls by: nothing recovers.
    set(EMBERHALL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # clang 14 cannot emit the function sanitizer's prologue data for coroutines ("Cannot represent
        # a difference across sections"); that check is about calls through mistyped function pointers,
        # which the program does not make.
        list(APPEND EMBERHALL_SANITIZER_FLAGS -fno-sanitize=function)
    endif()
    add_compile_options(${EMBERHALL_SANITIZER_FLAGS})
    add_link_options(${EMBERHALL_SANITIZER_FLAGS})
    # -O1 keeps the instrumented build and its run short; line tables are all a report needs.
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
endif()

# The coverage counters libFuzzer steers by; tests/ takes them off its own code again.
set(EMBERHALL_FUZZ_COVERAGE_FLAGS "")
if(EMBERHALL_FUZZ)
    set(EMBERHALL_FUZZ_COVERAGE_FLAGS -fsanitize=fuzzer-no-link)
    add_compile_options(${EMBERHALL_FUZZ_COVERAGE_FLAGS})
endif()

# Seconds a test may run before ctest stops it. The instrumented build runs the widget and
# end-to-end tests several times slower, so it allows them three times as long.
if(EMBERHALL_SANITIZE)
    set(EMBERHALL_TEST_TIMEOUT 900 CACHE STRING "Seconds a test may run")
else()
    set(EMBERHALL_TEST_TIMEOUT 300 CACHE STRING "Seconds a test may run")
endif()
