#!/usr/bin/env bash
# Sets up, builds and runs every test: once in a normal build and once under
# AddressSanitizer and UndefinedBehaviorSanitizer, those with a second thread
# under ThreadSanitizer, then the fuzz targets for a short while. Ends with a summary line of passed, failed and skipped
# tests, after one line for each failure and each skip. With CI=true a stage
# that cannot run here (the fuzz targets without clang) fails, as the tests
# themselves do when something that scripts/setup.sh installs is missing.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
bash "$root/scripts/setup.sh" || { echo "set-up failed"; exit 1; }

passed=0
failed=0
skipped=0
status=0
failures=()
skips=()

fail() {  # what failed: counted, remembered for the end, and the status set
  failed=$((failed + 1)); status=1; failures+=("$1")
}

skip() {  # what did not run here, and why: counted and remembered; in CI a failure
  if [[ ${CI:-} == true ]]; then
    fail "$1 (CI=true: it must run)"
  else
    skipped=$((skipped + 1)); skips+=("$1")
  fi
}

# The skipped tests of a ctest run (its log and the build's LastTest.log),
# one line each: the name and the reason GoogleTest gave.
skipped_tests() {  # ctest log, build dir
  local t
  sed -n '/The following tests did not run:/,/^$/p' "$1" | grep -E '\(Skipped\)$' |
    sed -E 's/^[[:space:]]+[0-9]+ - (.*) \(Skipped\)$/\1/' | while IFS= read -r t; do
      local why
      why=$(awk -v t="$t" '$2 == "Testing:" && $3 == t {on = 1; next}
                           on && /^[0-9]+\/[0-9]+ Testing: / {exit}
                           on && /: Skipped$/ {getline; print; exit}' "$2/Testing/Temporary/LastTest.log" 2>/dev/null)
      echo "$t${why:+: $why}"
    done
}

run_suite() {  # name, build dir, cmake options...
  local name=$1 dir=$2
  shift 2
  echo "== $name build"
  if ! cmake -S "$root" -B "$dir" "$@" >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"; echo "$name: configure failed"; fail "$name: configure"; return
  fi
  if ! cmake --build "$dir" -j"$jobs" >"$dir.build.log" 2>&1; then
    tail -80 "$dir.build.log"; echo "$name: build failed"; fail "$name: build"; return
  fi
  echo "== $name tests"
  local log="$dir.ctest.log"
  (cd "$dir" && ctest -j"$jobs" --output-on-failure --timeout 600) >"$log" 2>&1
  local rc=$?
  grep -E "^[0-9]+% tests passed|^[[:space:]]+[0-9]+ - .*\(" "$log" | tail -40
  local line total bad t
  line=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$log" | tail -1)
  if [[ -n "$line" ]]; then
    bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* tests failed out of ([0-9]+).*/\1/' <<<"$line")
    # ctest counts a skipped test among those passed.
    local -a skipped_here=()
    mapfile -t skipped_here < <(skipped_tests "$log" "$dir")
    passed=$((passed + total - bad - ${#skipped_here[@]}))
    failed=$((failed + bad))
    skipped=$((skipped + ${#skipped_here[@]}))
    for t in "${skipped_here[@]}"; do skips+=("$name: $t"); done
  else
    tail -40 "$log"; failed=$((failed + 1)); failures+=("$name: ctest gave no summary")
  fi
  if ((rc != 0)); then
    # Each failed test's own output (ctest writes it after the test's result
    # line), then its name into the list repeated at the end.
    awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /{show = ($0 !~ / Passed |\*\*\*Skipped |\(Disabled\)/)}
         show && !/^ +Start +[0-9]+: /' "$log" | head -300
    while IFS= read -r t; do
      failures+=("$name: $t")
    done < <(sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' | sed -E 's/^[[:space:]]+//')
    status=1
  fi
}

mkdir -p "$root/build-tests"
run_suite "normal" "$root/build-tests/normal" -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite "sanitizers" "$root/build-tests/asan" -DCMAKE_BUILD_TYPE=Debug -DDOX_SANITIZE=ON -DDOX_BENCH=OFF

# The tests in which a search judges the text in a second thread, under
# ThreadSanitizer (one test program, built for them alone).
ts="$root/build-tests/tsan"
echo "== threads build"
if cmake -S "$root" -B "$ts" -DCMAKE_BUILD_TYPE=Debug -DDOX_BENCH=OFF -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1" \
     -DCMAKE_C_FLAGS="-fsanitize=thread -O1" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >"$ts.configure.log" 2>&1 &&
   cmake --build "$ts" -j"$jobs" --target test_fileview_named >"$ts.build.log" 2>&1; then
  echo "== threads tests"
  if TSAN_OPTIONS="halt_on_error=1" "$ts/bin/test_fileview_named" \
       --gtest_filter='InPlace.SearchComesToTheBreak:InPlace.ForerunnerJudgesAheadButDoesNotConvert:InPlace.SignalsAreTheViewersThreadsToTake:InPlace.LargeTextIsJudgedAsItIsRead' \
       >"$ts.log" 2>&1; then
    n=$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\.$/\1/p' "$ts.log" | tail -1)
    echo "threads: ${n:-0} tests passed"; passed=$((passed + ${n:-0}))
    ((${n:-0} > 0)) || fail "threads: no test ran"
  else
    tail -60 "$ts.log"; echo "threads: FAILED"; fail "threads: test_fileview_named under ThreadSanitizer"
  fi
else
  tail -40 "$ts.build.log" 2>/dev/null || cat "$ts.configure.log"
  echo "threads build failed"; fail "threads build"
fi

# Fuzz targets, where clang is there: every file of every corpus
# (fuzz/corpus/TARGET/) and of the inputs kept for faults once found
# (fuzz/regressions/TARGET/) is run once under the sanitizers, then each target
# fuzzes briefly, starting from its corpus. A longer campaign is
# scripts/fuzz.sh.
if command -v clang++ >/dev/null; then
  fz="$root/build-tests/fuzz"
  echo "== fuzz targets"
  if CC=clang CXX=clang++ cmake -S "$root" -B "$fz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOX_FUZZ=ON -DDOX_TESTS=OFF -DDOX_BENCH=OFF >"$fz.configure.log" 2>&1 &&
     cmake --build "$fz" -j"$jobs" >"$fz.build.log" 2>&1; then
    for f in "$fz"/bin/fuzz_*; do
      [[ -x "$f" ]] || continue
      t=$(basename "$f")
      seed="$root/fuzz/corpus/$t"
      mapfile -t files < <(find "$seed" "$root/fuzz/regressions/$t" -type f 2>/dev/null | sort)
      if ((${#files[@]} > 0)); then
        if "$f" -rss_limit_mb=2048 -timeout=30 "${files[@]}" >"$fz/$t.replay.log" 2>&1; then
          echo "replay $t: ${#files[@]} files ok"; passed=$((passed + 1))
        else
          tail -30 "$fz/$t.replay.log"; echo "replay $t: FAILED"; fail "replay $t"
        fi
      fi
      corpus="$fz/corpus-$t"
      mkdir -p "$corpus" "$fz/found-$t"
      dirs=("$corpus")
      [[ -d "$seed" ]] && dirs+=("$seed")
      if "$f" -max_total_time=20 -rss_limit_mb=2048 -artifact_prefix="$fz/found-$t/" "${dirs[@]}" >"$fz/$t.log" 2>&1; then
        echo "fuzz $t: ok"; passed=$((passed + 1))
      else
        tail -30 "$fz/$t.log"; echo "fuzz $t: FAILED"; fail "fuzz $t"
      fi
    done
  else
    tail -40 "$fz.build.log" 2>/dev/null || cat "$fz.configure.log"
    echo "fuzz build failed"; fail "fuzz build"
  fi
else
  echo "== fuzz targets: not run, clang++ is missing (scripts/setup.sh installs it)"
  skip "fuzz targets: clang++ is missing"
fi

for s in "${skips[@]}"; do echo "SKIPPED $s"; done
for f in "${failures[@]}"; do echo "FAILED $f"; done
echo "$passed passed, $failed failed, $skipped skipped"
exit $status
