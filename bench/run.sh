#!/usr/bin/env bash
# Runs the benchmarks. The engine's: every scenario against its peers, small tree unless
# asked otherwise (bench/run.sh --preset default). Options: see bench/engine/bench.sh.
set -euo pipefail
exec "$(dirname "$0")/engine/bench.sh" "$@"
