#!/usr/bin/env bash
# Builds Tarvo and runs every test: first the include-order and format checks, then the
# Release build in build/ (GUI tests on a virtual X server), then the core and its tests
# under AddressSanitizer/UBSan in build-asan/, so a memory fault fails the run, then the
# window tests under the same sanitizers in build-asan-ui/, then the threaded tests under
# ThreadSanitizer in build-tsan/, then each fuzz target for TARVO_FUZZ_SECONDS (default 20).
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
status=0

# The tree's own rules before any build: includes only run downwards through src/'s folders,
# and every source file is formatted as .clang-format says.
echo "test: include order and format"
scripts/check-includes.py || status=1
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror || status=1

cmake --preset release
cmake --build --preset release -j "$jobs"
echo "test: Release tests"
# The look test runs with its pinned font; here a skip (another Qt) is a failure.
TARVO_REQUIRE_LOOK=1 xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset release -j "$jobs" ||
    status=1

cmake --preset asan
cmake --build --preset asan -j "$jobs"
echo "test: sanitizer tests"
ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_stack_use_after_return=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    ctest --preset asan -j "$jobs" || status=1

# The window tests once under AddressSanitizer/UBSan (build-asan-ui/, the ui_tests program
# only), on a virtual X server. Qt, fontconfig and Mesa keep allocations until exit that are
# not ours, so leaks are not reported here; the core's tests above report them.
cmake --preset asan-ui
cmake --build --preset asan-ui -j "$jobs"
echo "test: window tests under sanitizers"
ASAN_OPTIONS=${ASAN_UI_OPTIONS:-abort_on_error=1:detect_leaks=0} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    xvfb-run -a -s "-screen 0 1280x1024x24" build-asan-ui/tests/ui/ui_tests || status=1

# The threaded code and its tests under ThreadSanitizer (build-tsan/): a data race fails the run.
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
echo "test: thread sanitizer tests"
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
    ctest --preset tsan -j "$jobs" || status=1

# Each fuzz target briefly (libFuzzer with ASan/UBSan, built with clang in build-fuzz/).
echo "test: fuzz targets"
FUZZ_JOBS=$jobs tools/fuzz "${TARVO_FUZZ_SECONDS:-20}" || status=1

if [ "$status" -ne 0 ]; then
    echo "test: FAILED" >&2
else
    echo "test: all tests passed"
fi
exit "$status"
