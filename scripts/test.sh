#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a normal build, then a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, then one with ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
run_suite() {
  local dir=$1
  shift
  echo "== build $dir"
  scripts/build.sh "$dir" "$@"
  echo "== test $dir"
  ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 600
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp \
  run_suite build-sanitize -DCMAKE_BUILD_TYPE=Debug -DGLYPHWISE_SANITIZE=ON -DGLYPHWISE_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1 \
  run_suite build-tsan -DCMAKE_BUILD_TYPE=Debug -DGLYPHWISE_SANITIZE=thread -DGLYPHWISE_BENCH=OFF
echo "All tests passed."
