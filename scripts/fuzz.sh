#!/usr/bin/env bash
# Builds the fuzz harnesses of fuzz/ with clang in build-fuzz/ and runs each
# for a bounded time, starting from its seed corpus in fuzz/corpus/<name>/.
# Fails when any harness finds a crash, a hang, a leak, undefined behaviour
# or a broken property; the input that did it is kept in build-fuzz/findings/.
#
#   scripts/fuzz.sh                     every harness, 30 s each
#   scripts/fuzz.sh 5 tokenize check    those two, 5 s each
#   FUZZ_SECONDS=60 scripts/fuzz.sh     the time from the environment
#   scripts/fuzz.sh --coverage          lines of each reader the corpus reaches
#                                       (the seeds and what earlier runs added)
#
# FUZZ_JOBS sets the build's parallel jobs (default 3).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(clang-14 libclang-rt-14-dev llvm-14 cmake make libfmt-dev nlohmann-json3-dev libfreetype-dev
  fonts-open-sans)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

coverage=0
if [ "${1:-}" = "--coverage" ]; then
  coverage=1
  shift
fi
seconds=${FUZZ_SECONDS:-30}
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
jobs=${FUZZ_JOBS:-3}

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do
    n=$(basename "$f" .cpp)
    names+=("${n%_fuzz}")
  done
fi

build=$PWD/build-fuzz
# The corpus each run grows; the checked-in seeds stay as they are.
work=$build/corpus

if [ $coverage -eq 1 ]; then
  cov=$PWD/build-fuzz-coverage
  cmake -S fuzz -B $cov -DCMAKE_CXX_COMPILER=clang++-14 -DTOLVANEK_FUZZ_COVERAGE=ON >/dev/null
  cmake --build $cov -j "$jobs" >/dev/null
  objects=()
  rm -f $cov/*.profraw
  for n in "${names[@]}"; do
    dirs=("$PWD/fuzz/corpus/$n")
    [ -d "$work/$n" ] && dirs+=("$work/$n")
    LLVM_PROFILE_FILE="$cov/$n.profraw" "$cov/fuzz_$n" "${dirs[@]}" >/dev/null
    [ "$n" = "${names[0]}" ] || objects+=(-object "$cov/fuzz_$n")
  done
  llvm-profdata-14 merge -sparse $cov/*.profraw -o $cov/all.profdata
  # The readers themselves, not the harnesses or the rest of the program.
  readers=(src/base/json_reader.cpp src/base/text.cpp src/base/utf8.cpp src/base/lower_case.cpp
    src/engine/media/probe.cpp src/engine/framing/framing.cpp src/engine/audio/settings_json.cpp
    src/engine/preflight/tokenize.cpp src/engine/preflight/invocation.cpp src/engine/preflight/check.cpp
    src/engine/preflight/streams.cpp src/engine/preflight/rules.cpp src/engine/runner/progress.cpp
    src/engine/overlay/overlay.cpp src/app/settings/app_config.cpp src/app/settings/config_mapping.cpp
    src/engine/ffmpeg/filter_text.cpp src/engine/ffmpeg/command.cpp src/engine/media/tools.cpp
    src/engine/media/reports.cpp src/app/windows/notices.cpp)
  llvm-cov-14 report "$cov/fuzz_${names[0]}" "${objects[@]}" -instr-profile=$cov/all.profdata "${readers[@]/#/$PWD/}"
  exit 0
fi

cmake -S fuzz -B $build -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build $build -j "$jobs" >/dev/null

mkdir -p $build/findings
# The harnesses run side by side, one process each; each keeps its own log.
run_one() {
  local n=$1 log=$build/findings/$1.log dict=()
  mkdir -p "$work/$n"
  [ -f "fuzz/dict/$n.dict" ] && dict=(-dict="$PWD/fuzz/dict/$n.dict")
  # -timeout: one input running this long is a hang; -rss_limit_mb: runaway memory.
  "$build/fuzz_$n" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "${dict[@]}" \
    -artifact_prefix="$build/findings/$n-" "$work/$n" "$PWD/fuzz/corpus/$n" >"$log" 2>&1
}
echo "== ${#names[@]} harnesses for ${seconds} s each"
pids=()
for n in "${names[@]}"; do
  run_one "$n" &
  pids+=($!)
done
failed=()
summary=()
for i in "${!names[@]}"; do
  n=${names[$i]}
  log=$build/findings/$n.log
  if ! wait "${pids[$i]}"; then
    failed+=("$n")
    grep -E "property broken|ERROR|SUMMARY|runtime error|Test unit written" "$log" | head -20 || true
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  edges=$(grep -Eo 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
  summary+=("$(printf '%-12s %10s executions  %6s edges' "$n" "${runs:-?}" "${edges:-?}")")
done

echo "== summary (${seconds} s each)"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "findings in: ${failed[*]} (inputs and logs in $build/findings/)"
  exit 1
fi
