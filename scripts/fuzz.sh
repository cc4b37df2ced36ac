#!/usr/bin/env bash
# A fuzzing campaign: every fuzz target (or the ones named) in turn, each for
# a given time with a given number of jobs, starting from its corpus in
# fuzz/corpus/TARGET/. Prints one line per target with the executions and
# the outcome, and ends with status 1 when any target found something.
#
#   scripts/fuzz.sh [-t SECONDS] [-j JOBS] [-r RUNS] [-B BUILD] [-n] [-m] [TARGET...]
#
#   -t SECONDS  time per target (default 60)
#   -j JOBS     parallel jobs per target (default 1)
#   -r RUNS     stop a job after RUNS executions (default: no limit)
#   -B BUILD    the fuzz build folder (default build-fuzz in the tree)
#   -n          use the build as it is; otherwise it is configured and built
#   -m          merge what was found into fuzz/corpus/TARGET/, minimised
#
# What a run finds (crash-*, leak-*, timeout-*, oom-* files) and its logs
# stay in BUILD/campaign/TARGET/.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=60
jobs=1
runs=""
build="$root/build-fuzz"
do_build=1
merge=0
while getopts "t:j:r:B:nm" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    r) runs=$OPTARG ;;
    B) build=$(realpath -m "$OPTARG") ;;
    n) do_build=0 ;;
    m) merge=1 ;;
    *) sed -n '2,17p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

if ((do_build)); then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOX_FUZZ=ON \
    -DDOX_TESTS=OFF -DDOX_BENCH=OFF >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 2; }
  cmake --build "$build" -j"$(nproc)" >"$build.build.log" 2>&1 || { tail -40 "$build.build.log"; exit 2; }
fi

targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in "$build"/bin/fuzz_*; do [[ -x "$f" ]] && targets+=("$(basename "$f")"); done
fi

status=0
for t in "${targets[@]}"; do
  bin="$build/bin/$t"
  [[ -x "$bin" ]] || { echo "$t: no such target in $build/bin"; status=1; continue; }
  work="$build/campaign/$t"
  seed="$root/fuzz/corpus/$t"
  mkdir -p "$work/corpus" "$work/found" "$seed"
  rm -f "$work"/fuzz-*.log
  # What an earlier campaign in this build found stays, but is not this
  # run's finding: only files newer than this mark count.
  touch "$work/start"
  args=(-max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 -timeout=30
        -artifact_prefix="$work/found/")
  [[ -n "$runs" ]] && args+=(-runs="$runs")
  start=$(date +%s)
  if ((jobs > 1)); then
    # Each job writes its own fuzz-N.log; the parent's run.log repeats the
    # log of each job that ended, so the figures are read from the jobs' own.
    (cd "$work" && "$bin" "${args[@]}" -jobs="$jobs" -workers="$jobs" "$work/corpus" "$seed" >"$work/run.log" 2>&1)
    rc=$?
    logs=("$work"/fuzz-*.log)
    scan=("$work/run.log" "${logs[@]}")
  else
    (cd "$work" && "$bin" "${args[@]}" "$work/corpus" "$seed" >"$work/run.log" 2>&1)
    rc=$?
    logs=("$work/run.log")
    scan=("${logs[@]}")
  fi
  took=$(($(date +%s) - start))
  execs=$(cat "${logs[@]}" 2>/dev/null | grep -Eo 'stat::number_of_executed_units: [0-9]+' | awk '{s += $2} END {print s + 0}')
  found=$(find "$work/found" -type f -newer "$work/start")
  findings=$(grep -c . <<<"$found")
  if ((rc == 0 && findings == 0)); then
    echo "$t: $execs executions in ${took}s, jobs $jobs, nothing found"
  elif ((findings == 0)) && cat "${scan[@]}" 2>/dev/null | grep -q "libFuzzer: run interrupted"; then
    # Stopped from outside (SIGINT): what ran found nothing.
    echo "$t: $execs executions in ${took}s, jobs $jobs, interrupted, nothing found"
  else
    echo "$t: $execs executions in ${took}s, jobs $jobs, FOUND (exit $rc): $(head -3 <<<"$found" | tr '\n' ' ')"
    cat "${scan[@]}" 2>/dev/null | grep -m3 -E "ERROR: |runtime error|SUMMARY" | sed 's/^/    /'
    status=1
  fi
  if ((merge)); then
    fresh=$(mktemp -d)
    if "$bin" -merge=1 -rss_limit_mb=2048 -timeout=30 "$fresh" "$seed" "$work/corpus" >"$work/merge.log" 2>&1; then
      find "$seed" -type f -delete
      cp "$fresh"/* "$seed"/ 2>/dev/null
      echo "    corpus: $(find "$seed" -type f | wc -l) files"
    else
      echo "    merge failed, see $work/merge.log"; status=1
    fi
    rm -rf "$fresh"
  fi
done
exit $status
