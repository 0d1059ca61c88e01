#!/usr/bin/env bash
# Builds Tarvo and runs every test: first the include-order and format checks, then the
# Release build in build/ (GUI tests on a virtual X server), then one build under
# AddressSanitizer/UBSan in build-asan/ that holds the core, the programs and every test: the
# core's tests (a memory fault or a leak fails the run), then the window tests; then the
# threaded tests under ThreadSanitizer in build-tsan/ (the fuzz targets built beside it), then
# each fuzz target for TARVO_FUZZ_SECONDS (default 20). Each stage prints its time.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# A whole run keeps about 3 GB of builds here; a full disk fails it in odd places (a test that
# cannot write its file), so say so first.
free_mb=$(($(df -Pk . | awk 'NR == 2 { print $4 }') / 1024))
if [ "$free_mb" -lt 4096 ]; then
    echo "test: only $free_mb MB free in $(pwd); a whole run needs about 3 GB" >&2
fi

jobs=$(nproc)
status=0
started=$SECONDS
stage_start=$SECONDS
stage() { # name: ends the stage before, starts this one
    echo "test: $1 (the stage before took $((SECONDS - stage_start)) s)"
    stage_start=$SECONDS
}

# The tree's own rules before any build: includes only run downwards through src/'s folders,
# and every source file is formatted as .clang-format says.
stage "include order and format"
scripts/check-includes.py || status=1
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror || status=1

stage "Release build"
cmake --preset release
cmake --build --preset release -j "$jobs"
stage "Release tests"
# The look test runs with its pinned font; here a skip (another Qt) is a failure.
TARVO_REQUIRE_LOOK=1 xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset release -j "$jobs" ||
    status=1

stage "sanitizer build"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
stage "sanitizer tests"
# Every test but the window tests; on a virtual X server, as the window tests' programs list
# their tests there.
ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_stack_use_after_return=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset asan -j "$jobs" -LE gui || status=1

# The window tests under the same sanitizers, each program once, on a virtual X server. Qt,
# fontconfig and Mesa keep allocations until exit that are not ours, so leaks are not reported
# here; the core's tests above report them.
stage "window tests under sanitizers"
ASAN_OPTIONS=${ASAN_UI_OPTIONS:-abort_on_error=1:detect_leaks=0} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    xvfb-run -a -s "-screen 0 1280x1024x24" sh -c \
    'build-asan/tests/ui/ui_tests && build-asan/tests/ui/animation_page_test' || status=1

# The fuzz targets (libFuzzer with ASan/UBSan, built with clang in build-fuzz/) are built
# beside the ThreadSanitizer stage, whose configure, links and single long tests leave cores
# free; they run after it, on every core, so each gets as many runs as alone.
stage "thread sanitizer build and tests, fuzz targets built beside them"
mkdir -p build-fuzz
FUZZ_JOBS=$jobs tools/fuzz --build-only >build-fuzz/build.log 2>&1 &
fuzz=$!
trap 'kill "$fuzz" 2>/dev/null || true' EXIT # a failed build below ends the run

# The threaded code and its tests under ThreadSanitizer (build-tsan/): a data race fails the
# run. TARVO_TEST_TABLES=parallel: the long tables run the rows that reach the parallel paths
# (the Release run above checks every row's values).
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
TARVO_TEST_TABLES=parallel TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
    ctest --preset tsan -j "$jobs" || status=1

stage "fuzz targets"
if wait "$fuzz"; then
    FUZZ_JOBS=$jobs tools/fuzz "${TARVO_FUZZ_SECONDS:-20}" || status=1
else
    cat build-fuzz/build.log >&2
    echo "test: the fuzz targets did not build" >&2
    status=1
fi

stage "end"
echo "test: $((SECONDS - started)) s in all"
if [ "$status" -ne 0 ]; then
    echo "test: FAILED" >&2
else
    echo "test: all tests passed"
fi
exit "$status"
