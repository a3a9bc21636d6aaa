#!/usr/bin/env bash
# The engine against rsync, unison and cp on a generated "CAD work" tree.
# Usage: bench/engine/bench.sh [--preset small|default|large] [--runs N] [--dir DIR]
#                              [--only a,b,c,d,e] [--no-build]
# Prints one table: median seconds and peak memory of every tool in every scenario, and
# the ratio ours/peer. Trees live under DIR (default /var/tmp/velv-bench-PRESET), never in
# the repository.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
preset=small
runs=3
only=a,b,c,d,e
build=1
dir=""
while [ $# -gt 0 ]; do
    case $1 in
    --preset) preset=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    -h | --help) sed -n '2,7p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
done
case $preset in small | default | large) ;; *) echo "preset must be small, default or large" >&2; exit 2 ;; esac
dir=${dir:-/var/tmp/velv-bench-$preset}
wants() { [[ ",$only," == *",$1,"* ]]; }

# --- tools -------------------------------------------------------------------------------
cd "$repo"
source scripts/setup.sh
extra=(rsync unison time)
command -v python3 >/dev/null || extra+=(python3)
velv_install_packages "${extra[@]}"
tree() { python3 "$here/tree.py" "$@"; }

engine="" velvane=""
if [ $build = 1 ]; then
    cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    if cmake --build build-bench --target help | grep -q '^velv_bench_engine:'; then
        cmake --build build-bench --target velv_bench_engine velvane --parallel 2
    fi
fi
[ -x build-bench/velv_bench_engine ] && engine=$repo/build-bench/velv_bench_engine
[ -n "$engine" ] || echo "note: the engine front end is not built (engine sources missing); only the peers run"
[ -n "$engine" ] && [ -x build-bench/velvane ] && velvane=$repo/build-bench/velvane

# Cold runs need the page cache dropped; that needs root and a kernel that allows it.
cold=cold
if ! (sync && echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then
    cold=warm
    echo "note: cannot drop the page cache here (need root); 'cold' runs are warm runs"
fi
drop() { sync; [ $cold = warm ] || echo 3 >/proc/sys/vm/drop_caches; }

# --- trees -------------------------------------------------------------------------------
mkdir -p "$dir"
stamp="$preset $(md5sum <"$here/tree.py" | cut -c1-12)"
if [ "$(cat "$dir/stamp" 2>/dev/null)" != "$stamp" ]; then
    echo "generating the $preset tree in $dir ..."
    rm -rf "$dir"/*
    tree generate "$dir/src" --preset "$preset"
    cp -a "$dir/src" "$dir/mut" && tree mutate "$dir/mut" --seed 1
    # Two sides of a two-way sync, each changed on its own files; nothing deleted, since a
    # two-way copy that deletes nothing and tools that propagate deletions would then end
    # in different states.
    cp -a "$dir/src" "$dir/side1" && tree mutate "$dir/side1" --seed 2 --part 0/2 --no-delete --no-rename
    cp -a "$dir/src" "$dir/side2" && tree mutate "$dir/side2" --seed 3 --part 1/2 --no-delete --no-rename
    echo "$stamp" >"$dir/stamp"
fi
src=$dir/src dst=$dir/dst
results=$dir/results.tsv
: >"$results"
export UNISON=$dir/unison-state

# add TOOL MODE SETUP -- COMMAND...: one line of the current scenario. SETUP runs untimed
# before every run; MODE cold drops the page cache after it, warm runs COMMAND once untimed.
tools=()
add() {
    local tool=$1 mode=$2 setup=$3
    shift 4
    [ "$mode" = cold ] && mode=$cold
    tools+=("$tool|$mode|$setup|$(printf '%q ' "$@")")
}

# measure SCENARIO: runs every line added since the last call $runs times, taking the
# lines in turn within each round so that a change in the machine's load falls on all of
# them alike.
measure() {
    local scen=$1 i entry tool mode setup cmd t0 t1 out=$dir/time.out
    for ((i = 1; i <= runs; i++)); do
        for entry in "${tools[@]}"; do
            IFS='|' read -r tool mode setup cmd <<<"$entry"
            $setup
            if [ "$mode" = cold ]; then drop; else eval "$cmd" >/dev/null 2>&1 || true; fi
            # GNU time gives the peak memory; its clock has only 10 ms steps, so the wall
            # time is taken here in nanoseconds.
            t0=$(date +%s%N)
            if ! eval "/usr/bin/time -f '%M' -o '$out' $cmd" >"$dir/last.log" 2>&1; then
                echo "FAILED: $scen $tool: $cmd" >&2
                tail -5 "$dir/last.log" >&2
                continue
            fi
            t1=$(date +%s%N)
            printf '%s\t%s\t%s\t%s\t%s\n' "$scen" "$tool" "$mode" \
                "$(awk -v d=$((t1 - t0)) 'BEGIN { printf "%.4f", d / 1e9 }')" "$(tail -1 "$out")" >>"$results"
        done
    done
    for entry in "${tools[@]}"; do
        IFS='|' read -r tool mode _ <<<"$entry"
        printf '  %-28s %-5s %s\n' "$scen / $tool" "$mode" \
            "$(awk -F'\t' -v s="$scen" -v t="$tool" -v m="$mode" '$1 == s && $2 == t && $3 == m { printf "%s ", $4 }' "$results")"
    done
    tools=()
}

mirror_of() { rsync -a --delete "$1/" "$2/"; } # untimed set-up step
fresh_dst() { rm -rf "$dst"; mkdir -p "$dst"; }
synced_dst() { mirror_of "$src" "$dst"; }
# The mirror of the unchanged tree, to be brought up to the mutated one.
old_dst() { mirror_of "$src" "$dst"; }
fresh_rev() {
    rm -rf "$dir/revout"
    find "$dir/revtree" -name BackUpData.dat -delete
}
nothing() { :; }
sides() {
    mirror_of "$dir/side1" "$dir/s1"
    mirror_of "$dir/side2" "$dir/s2"
    rm -rf "$UNISON" && cp -a "$dir/unison-base" "$UNISON"
}

# The program itself, as a scheduled run on a machine without a display: "velvane /t" with
# a settings folder of its own (below $dir/home-NAME) that mirrors SOURCE into $dst.
task_home() { # NAME SOURCE
    local home=$dir/home-$1
    rm -rf "$home" && mkdir -p "$home/run" && chmod 700 "$home/run"
    "$engine" task-settings "$home" "$2" "$dst" >/dev/null
}
task() { # NAME: the command line of one run
    local home=$dir/home-$1
    echo env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen \
        "$velvane" /t
}
if [ -n "$velvane" ]; then
    task_home src "$src"
    task_home mut "$dir/mut"
fi

echo "preset $preset, $runs runs each, page cache: $cold; trees in $dir"

if wants a; then
    echo "(a) first mirror into an empty destination"
    [ -n "$engine" ] && add ours cold fresh_dst -- "$engine" mirror "$src" "$dst"
    [ -n "$velvane" ] && add "velvane /t" cold fresh_dst -- $(task src)
    add "cp -a" cold fresh_dst -- cp -a "$src/." "$dst/"
    add rsync cold fresh_dst -- rsync -a --delete "$src/" "$dst/"
    measure a
fi
if wants b; then
    echo "(b) rescan of a mirror with nothing changed"
    for mode in cold warm; do
        [ -n "$engine" ] && add ours $mode synced_dst -- "$engine" mirror "$src" "$dst"
        [ -n "$velvane" ] && add "velvane /t" $mode synced_dst -- $(task src)
        add rsync $mode synced_dst -- rsync -a --delete "$src/" "$dst/"
        add find $mode synced_dst -- find "$src" "$dst" -printf '%T@ %s\n'
        measure b
    done
fi
if wants c; then
    echo "(c) mirror after the 1 % mutation"
    [ -n "$engine" ] && add ours cold old_dst -- "$engine" mirror "$dir/mut" "$dst"
    [ -n "$velvane" ] && add "velvane /t" cold old_dst -- $(task mut)
    add rsync cold old_dst -- rsync -a --delete "$dir/mut/" "$dst/"
    measure c
fi
if wants d; then
    echo "(d) revision copy"
    # The revision copy writes its per-folder records into the tree it watches: give it a
    # copy of its own so that the other scenarios' trees stay clean.
    mirror_of "$src" "$dir/revtree"
    [ -n "$engine" ] && add ours cold fresh_rev -- "$engine" revision "$dir/revtree" "$dir/revout"
    add "cp -a" cold fresh_dst -- cp -a "$src/." "$dst/"
    measure d1
    [ -n "$engine" ] && add ours cold nothing -- "$engine" revision "$dir/revtree" "$dir/revout"
    add find cold nothing -- find "$dir/revtree" -printf '%T@ %s\n'
    measure d2
fi
if wants e; then
    echo "(e) two-way sync with changes on both sides"
    # unison compares against the state of its last sync: record it once for the two
    # unchanged sides, as a user's previous sync would have.
    if [ ! -d "$dir/unison-base" ]; then
        mirror_of "$src" "$dir/s1" && mirror_of "$src" "$dir/s2" && rm -rf "$UNISON"
        unison "$dir/s1" "$dir/s2" -batch -times -perms 0 -silent >/dev/null
        cp -a "$UNISON" "$dir/unison-base"
    fi
    [ -n "$engine" ] && add ours cold sides -- "$engine" sync "$dir/s1" "$dir/s2"
    add unison cold sides -- unison "$dir/s1" "$dir/s2" -batch -times -perms 0 -silent
    add "rsync -au x2" cold sides -- sh -c "rsync -au '$dir/s1/' '$dir/s2/' && rsync -au '$dir/s2/' '$dir/s1/'"
    measure e
fi

echo
# The large tree is compared with the default tree's last results, when there are any.
other=""
[ "$preset" = large ] && [ -f "${dir%-large}-default/results.tsv" ] && other=${dir%-large}-default/results.tsv
python3 "$here/table.py" "$results" $other | tee "$dir/table.txt"
