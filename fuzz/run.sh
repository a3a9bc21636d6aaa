#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs each for a bounded time on its
# seed corpus (fuzz/corpus/<target>, read only) plus a scratch corpus in build-fuzz/corpus/.
# A crash leaves its input as build-fuzz/crash-<target>-*; the script then fails.
#
#   fuzz/run.sh            30 seconds per target (CI)
#   fuzz/run.sh 900        the long run
#   fuzz/run.sh 60 ini_file char_code
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(backup_list system_settings filter_history ini_file file_list
    backup_data synchro_data char_code string_list outcome_file)

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVELV_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target fuzzers

failed=0
for t in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$t"
    log="build-fuzz/fuzz_$t.log"
    if ASAN_OPTIONS=detect_leaks=0 "build-fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -artifact_prefix="build-fuzz/crash-$t-" "build-fuzz/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1; then
        echo "fuzz_$t: $(grep -E '^#[0-9]+' "$log" | tail -1 | awk '{print $1, "runs,", $4, "edges"}')"
    else
        echo "fuzz_$t: FAILED, see $log"
        tail -40 "$log"
        failed=1
    fi
done
exit $failed
