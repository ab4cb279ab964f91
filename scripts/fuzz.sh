#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each of them.
#
#   scripts/fuzz.sh          every input of the committed corpus (tests/fuzz/corpus/TARGET) and
#                            of the seeds (tests/fuzz-seeds/TARGET) once, then fuzzing for
#                            FUZZ_SECONDS (default 10) from there; what it finds is thrown away.
#   scripts/fuzz.sh --long   fuzzing for FUZZ_SECONDS (default 600) from the corpus, which is
#                            then minimised (libFuzzer's set cover merge) and written back to
#                            tests/fuzz/corpus/TARGET, for committing.
#
# Either way one line per target: TARGET execs=N cov=N corpus=N seconds=S. FUZZ_PARALLEL
# targets run at once (default: 1 with --long, else the number of cores), each on one core;
# FUZZ_TARGETS names some of them (blank-separated) instead of all. An input that runs longer
# than 10 s counts as a hang. Crashes are kept in build-fuzz/artifacts/ and end the run with
# status 1, after every target has had its turn.
set -euo pipefail
cd "$(dirname "$0")/.."
long=0
[[ ${1:-} == --long ]] && long=1
if ((long)); then
  secs=${FUZZ_SECONDS:-600}
  parallel=${FUZZ_PARALLEL:-1}
else
  secs=${FUZZ_SECONDS:-10}
  parallel=${FUZZ_PARALLEL:-$(nproc)}
fi
if ! command -v clang++ >/dev/null; then
  echo "clang++ not found: install clang (it is in scripts/packages.txt)" >&2
  exit 1
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DWB_FUZZ=ON -DWB_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-fuzz -j "$(nproc)"

out=build-fuzz/runs
rm -rf "$out"
mkdir -p "$out" build-fuzz/artifacts build-fuzz/corpus
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

targets=()
for f in build-fuzz/fuzz/*; do
  [[ -x $f ]] || continue
  name=$(basename "$f")
  if [[ -n ${FUZZ_TARGETS:-} && " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  targets+=("$name")
done

# One target: fuzz, then (with --long) minimise the corpus; the summary line goes to $out/NAME.
run_target() {
  local name=$1 bin=build-fuzz/fuzz/$1 committed=tests/fuzz/corpus/$1 seeds=tests/fuzz-seeds/$1
  local work log=$out/$1.log dirs=() status=0 start end
  mkdir -p "$committed"
  if ((long)); then
    work=build-fuzz/corpus/$name  # kept between long runs
  else
    work=$out/$name.new  # thrown away
  fi
  mkdir -p "$work"
  dirs=("$work" "$committed")
  [[ -d $seeds ]] && dirs+=("$seeds")
  start=$(date +%s)
  "$bin" -max_total_time="$secs" -timeout=10 -print_final_stats=1 \
    -artifact_prefix=build-fuzz/artifacts/"$name"- "${dirs[@]}" >"$log" 2>&1 || status=$?
  end=$(date +%s)
  local execs cov
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
  if ((long && status == 0)); then
    # The minimised corpus: what adds to the seeds, which stay under tests/fuzz-seeds only.
    local merged=$out/$name.merged
    rm -rf "$merged"
    mkdir -p "$merged"
    [[ -d $seeds ]] && cp "$seeds"/* "$merged"/
    "$bin" -set_cover_merge=1 -timeout=10 "$merged" "$committed" "$work" >"$out/$name.merge.log" 2>&1 ||
      status=$?
    if ((status == 0)); then
      if [[ -d $seeds ]]; then
        for s in "$seeds"/*; do rm -f "$merged/$(basename "$s")"; done
      fi
      rm -rf "$committed"
      mv "$merged" "$committed"
    fi
  fi
  local corpus
  corpus=$(find "$committed" -type f | wc -l)
  echo "$name execs=${execs:-0} cov=${cov:-0} corpus=$corpus seconds=$((end - start))" >"$out/$name"
  if ((status != 0)); then
    echo "$name FAILED (status $status): see $log and build-fuzz/artifacts/" >>"$out/$name"
    tail -40 "$log" >&2
  fi
  return 0
}

running=0
for name in "${targets[@]}"; do
  if ((running >= parallel)); then
    wait -n
    running=$((running - 1))
  fi
  echo "== fuzz $name for ${secs}s" >&2
  run_target "$name" &
  running=$((running + 1))
done
wait

failed=0
for name in "${targets[@]}"; do
  cat "$out/$name"
  grep -q FAILED "$out/$name" && failed=1
done
exit $failed
