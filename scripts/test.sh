#!/usr/bin/env bash
# Installs what is needed, builds the test build (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole suite with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Asan -DKV_BUILD_TESTS=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-test -j "$(nproc)"

# Private servers for the data and printing tests: a PostgreSQL cluster and a CUPS scheduler in a
# scratch folder (under /tmp, which the postgres and lp accounts can reach), stopped on exit.
root=$PWD
servers=$(mktemp -d /tmp/kv-test-servers.XXXXXX)
chmod 0755 "$servers"
stop_servers() {
  bash "$root/scripts/cups-test-server.sh" stop "$servers/cups" || true
  bash "$root/scripts/pg-test-server.sh" stop "$servers/pg" || true
  rm -rf "$servers"
}
trap stop_servers EXIT
# `eval "$(...)"` would carry on after a server that did not start: stop here with its error.
start_server() {
  local what=$1 script=$2 folder=$3 environment
  if ! environment=$(bash "$script" start "$folder"); then
    echo "$0: the private $what server did not start (its error is above); no test was run" >&2
    exit 1
  fi
  eval "$environment"
}
start_server PostgreSQL scripts/pg-test-server.sh "$servers/pg"
start_server CUPS scripts/cups-test-server.sh "$servers/cups"
# Tests that need a server fail rather than skip when it is missing here.
export KV_TEST_REQUIRE_SERVERS=1

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-test
ctest --output-on-failure -j "$(nproc)" --timeout 600
