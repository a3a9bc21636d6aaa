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
    backup_data synchro_data char_code string_list outcome_file places_file mount_info
    listing_names temp_names hand_over schedule uri_list drives_file thinning_file)

# Each target's longest input (bytes) and the seconds one input may take. The settings
# files may be as large as a sound one of many backups, with 5 MB values, and must still read
# in a moment: an input over the time is a failure (a slow path, such as quadratic reading).
limits() {
    case $1 in
    places_file | outcome_file | drives_file | thinning_file | ini_file | system_settings) echo "6000000 10" ;;
    backup_list | file_list | filter_history | string_list | char_code) echo "2000000 10" ;;
    backup_data) echo "2000000 10" ;;
    mount_info) echo "1000000 5" ;;
    synchro_data | hand_over | schedule | uri_list) echo "100000 5" ;;
    listing_names | temp_names) echo "4096 5" ;;
    *) echo "1000000 10" ;;
    esac
}

# Seeds too large for the repository, made here: files of the size where a reader that is
# quadratic, or copies a value per look-up, takes seconds instead of a moment.
make_large_seeds() {
    local dir=build-fuzz/corpus
    mkdir -p "$dir/places_file" "$dir/outcome_file" "$dir/mount_info"
    python3 - "$dir" <<'PY'
import sys
d = sys.argv[1]
with open(d + "/places_file/many", "w") as f:
    for n in range(1, 10001):
        f.write(f"[Folder{n}]\nPath=/srv/nas/{n}/\nMountPoint=/srv/nas\nSource=nas:/cad\nType=nfs\n")
with open(d + "/places_file/long", "w") as f:
    f.write("[Folder1]\nPath=/x/\nMountPoint=" + "m" * 3000000 + "\n")
with open(d + "/places_file/large", "w") as f:
    f.write("[Folder1]\nPath=/x/\nMountPoint=" + "m" * 5000000 + "\n")
with open(d + "/outcome_file/many", "w") as f:
    for n in range(1, 8001):
        f.write(f"[BackUp{n}]\nName=b{n}\nOutcome=errors\nErrors=1\nFirstError=Error:x\n"
                f"Notified=2026-03-02 failed\n")
with open(d + "/outcome_file/long", "w") as f:
    f.write("[BackUp1]\nName=図面\nFirstError=" + "e" * 3000000 + "\nNotified=" +
            "2026-03-02 failed;" * 50000 + "\n")
with open(d + "/mount_info/large", "w") as f:
    for n in range(20000):
        f.write(f"{n} 1 0:{n} / /mnt/m{n} rw - tmpfs t{n} rw\n")
PY
}

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVELV_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target fuzzers

make_large_seeds
failed=0
for t in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$t"
    log="build-fuzz/fuzz_$t.log"
    read -r max_len timeout < <(limits "$t")
    if ASAN_OPTIONS=detect_leaks=0 "build-fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -max_len="$max_len" -timeout="$timeout" \
        -artifact_prefix="build-fuzz/crash-$t-" "build-fuzz/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1; then
        echo "fuzz_$t: $(grep -E '^#[0-9]+' "$log" | tail -1 | awk '{print $1, "runs,", $4, "edges"}')"
    else
        echo "fuzz_$t: FAILED, see $log"
        tail -40 "$log"
        failed=1
    fi
done
exit $failed
