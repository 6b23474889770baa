# Sourced by scripts/test, scripts/cross-test and .ci/run: the configure line
# and the test run they share.  Expects $root, the repository root.

# vorlane_configure <build dir> [cmake options...]: configures <build dir>
# with Ninja and warnings as errors; later options win over earlier ones.
vorlane_configure() {
  local build=$1
  shift
  cmake -S "$root" -B "$build" -G Ninja -DVORLANE_WERROR=ON "$@"
}

# vorlane_build <build dir> [targets...]: builds on every core.
vorlane_build() {
  local build=$1
  shift
  local targets=()
  local t
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$build" -j "$(nproc)" "${targets[@]}"
}

# vorlane_run_tests <build dir> [ctest options...]: runs the tests of the
# build (or of the folders the options name) and ends with one line of
# passed, failed and skipped counts and each skip's reason.  The counts line
# is kept in <build dir>/test-summary.txt for CI's closing table.  The status
# is ctest's.
vorlane_run_tests() {
  local build=$1
  shift
  local junit="$build/test-results.xml"
  local status=0
  rm -f "$junit" "$build/test-summary.txt"
  ctest --test-dir "$build" -j "$(nproc)" --output-on-failure --timeout 300 \
    --no-tests=error --output-junit "$junit" "$@" || status=$?
  if [ -f "$junit" ]; then
    python3 "$root/scripts/lib/ctest-summary" "$junit" "$build/test-summary.txt" || status=1
  else
    echo "ctest wrote no results"
    status=1
  fi
  return "$status"
}
