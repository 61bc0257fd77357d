#!/usr/bin/env bash
# Installs what is missing and runs every test through ctest, in three builds:
#   build       (RelWithDebInfo, gcc): every test, the host smoke tests, the editor tests, and the
#               benchmark built (not run)
#   build-asan  (clang, AddressSanitizer + UndefinedBehaviorSanitizer): every test and the fuzz
#               targets, each trying a fixed number of inputs, and the instrumented VST3 hosted; builds
#               the test programs only
#   build-tsan  (gcc, ThreadSanitizer, -O1): the tests that run several threads, and the VST3's
#               handler-swap loop and two-thread host; builds only the test sources that hold them
# Each pass builds the project's own code with warnings as errors (JUCE's keep their warnings).
# Set VORNEL_TEST_PASSES to a subset (e.g. "normal") to run fewer builds, JOBS to limit parallelism.
# A failing test fails the run: nothing is retried. A pass whose build fails, whose ctest dies or
# prints no summary counts as one failed test in the closing line, and the exit status is 1.
# A test that did not run (skipped or disabled) is counted as skipped, never as passed; so is each
# GoogleTest test skipped inside a ctest entry that runs many (the editor shards, the threaded run).
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$ROOT/scripts/install-deps.sh" --tests
passes=${VORNEL_TEST_PASSES:-"normal asan tsan"}
passed=0
failed=0
skipped=0

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

died() { # pass, reason
    echo "=== $1 pass died: $2"
    failed=$((failed + 1))
}

run_ctest() { # pass, folder, then ctest arguments
    local pass=$1 dir=$2; shift 2
    local log="$logs/$pass" status=0
    (cd "$ROOT/$dir" && ctest --output-on-failure --parallel "$JOBS" "$@") 2>&1 | tee "$log" || status=$?
    # "100% tests passed, 0 tests failed out of 356": ctest counts a skipped test among the passed.
    local line
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
    if [ -z "$line" ]; then
        died "$pass" "ctest ended with status $status and no summary"
        return
    fi
    local failures total
    failures=$(awk '{ print $4 }' <<<"$line")
    total=$(awk '{ print $NF }' <<<"$line")
    # "The following tests did not run:" then "  12 - name (Skipped)", one line each; a disabled
    # test is listed there too, but is not in ctest's total.
    local did_not_run not_run disabled
    did_not_run=$(awk '/^The following tests did not run:/ { on = 1; next } on && !/^[[:space:]]+[0-9]+ - / { on = 0 } on' "$log")
    not_run=$(grep -cE ' \((Skipped|Disabled)\)$' <<<"$did_not_run" || true)
    disabled=$(grep -cE ' \(Disabled\)$' <<<"$did_not_run" || true)
    # An entry that passed may have skipped some of its GoogleTest tests; ctest's full log holds each
    # entry's output, with GoogleTest's "[  SKIPPED ] 2 tests, listed below:".
    local inside=0
    if [ -f "$ROOT/$dir/Testing/Temporary/LastTest.log" ]; then
        inside=$(skipped_inside "$ROOT/$dir/Testing/Temporary/LastTest.log")
    fi
    passed=$((passed + total - failures - (not_run - disabled)))
    failed=$((failed + failures))
    skipped=$((skipped + not_run + inside))
    if [ "$status" -ne 0 ] && [ "$failures" -eq 0 ]; then
        died "$pass" "ctest ended with status $status"
    fi
}

skipped_inside() { # ctest's LastTest.log: prints the GoogleTest tests skipped in entries that passed
    awk '
        /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); count = 0; listed = "" }
        /^\[  SKIPPED \] [0-9]+ tests?, listed below:/ { count = $4; next }
        /^\[  SKIPPED \] / && count > 0 { listed = listed " " $4 }
        /^Test Passed\.$/ && count > 0 {
            printf "=== %s skipped %d of its GoogleTest tests:%s\n", name, count, listed > "/dev/stderr"
            total += count
        }
        END { print total + 0 }
    ' "$1"
}

# Sanitizer options take a quoted value, so the suppressions file may sit under a path with spaces.
quoted() {
    case $1 in
        *\'*) printf '"%s"' "$1" ;;
        *) printf "'%s'" "$1" ;;
    esac
}

for pass in $passes; do
    echo "=== $pass build"
    case $pass in
        normal)
            if targets="" configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNEL_BUILD_BENCHMARKS=ON \
                    -DVORNEL_WARNINGS_AS_ERRORS=ON; then
                run_ctest "$pass" build
            else
                died "$pass" "build failed"
            fi
            ;;
        asan)
            if targets=vornel_test_programs configure_and_build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVORNEL_WARNINGS_AS_ERRORS=ON \
                    -DVORNEL_SANITIZE=address -DVORNEL_BUILD_FUZZERS=ON -DVORNEL_BUILD_BENCHMARKS=OFF; then
                ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                    run_ctest "$pass" build-asan -LE host
            else
                died "$pass" "build failed"
            fi
            ;;
        tsan)
            if targets="vornel_threaded_tests vornel_host_component_handler" configure_and_build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                    -DVORNEL_SANITIZE=thread -DVORNEL_BUILD_BENCHMARKS=OFF -DVORNEL_WARNINGS_AS_ERRORS=ON; then
                TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(quoted "$ROOT/tests/tsan.supp")" \
                    run_ctest "$pass" build-tsan -L threaded
            else
                died "$pass" "build failed"
            fi
            ;;
        *) died "$pass" "unknown pass (passes are normal, asan and tsan)" ;;
    esac
done
# One closing line over every pass: ctest's own lines count each pass alone.
echo "total: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
