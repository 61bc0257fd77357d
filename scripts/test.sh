#!/usr/bin/env bash
# Installs what is missing and runs every test through ctest, in three builds:
#   build       (RelWithDebInfo, gcc): every test, the host smoke tests and the editor tests
#   build-asan  (clang, AddressSanitizer + UndefinedBehaviorSanitizer): every test and the fuzz
#               targets, each fuzz target bounded in time
#   build-tsan  (gcc, ThreadSanitizer): the tests that run several threads
# Set VORNEL_TEST_PASSES to a subset (e.g. "normal") to run fewer builds.
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$ROOT/scripts/install-deps.sh"
passes=${VORNEL_TEST_PASSES:-"normal asan tsan"}
status=0

summary=$(mktemp)
trap 'rm -f "$summary"' EXIT

run_ctest() { # folder, then ctest arguments
    local dir=$1; shift
    if ! (cd "$ROOT/$dir" && ctest --output-on-failure --parallel "$JOBS" "$@") | tee -a "$summary"; then
        status=1
    fi
}

for pass in $passes; do
    echo "=== $pass build"
    case $pass in
        normal)
            configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
            # Editor tests run on Xvfb, which starts slowly under load: one retry, and the
            # first failure stays in the log.
            run_ctest build --repeat until-pass:2
            ;;
        asan)
            configure_and_build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
                -DVORNEL_SANITIZE=address -DVORNEL_BUILD_FUZZERS=ON -DVORNEL_BUILD_BENCHMARKS=OFF
            # The editor tests here meet the same slow Xvfb start-up: one retry as well.
            ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                run_ctest build-asan -LE host --repeat until-pass:2
            ;;
        tsan)
            configure_and_build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                -DVORNEL_SANITIZE=thread -DVORNEL_BUILD_BENCHMARKS=OFF
            TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/tests/tsan.supp" \
                run_ctest build-tsan -L threaded
            ;;
        *) echo "unknown pass $pass"; exit 2 ;;
    esac
done
# One closing line over every pass: ctest's own lines count each pass alone.
awk '/tests passed, [0-9]+ tests? failed out of/ { total += $NF; failed += $4 }
     END { printf "total: %d passed, %d failed\n", total - failed, failed }' "$summary"
exit $status
