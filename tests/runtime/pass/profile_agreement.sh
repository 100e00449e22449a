#!/usr/bin/env bash
# Builds loop_folds.ll as a profiling build, links it with the profiling runtime and
# profile_agreement.cpp, and runs it: its counters must account for every unit of fuel
# its flushes wrote, call by call and from four threads at once.
#   profile_agreement.sh OPT PASS CXX LL DRIVER ROOT WORKDIR
set -euo pipefail
opt=$1 pass=$2 cxx=$3 ll=$4 driver=$5 root=$6 work=$7
mkdir -p "$work"
"$opt" -load-pass-plugin="$pass" -passes='vek-accounting<profile>' "$ll" -o "$work/profiled.bc"
"$cxx" -O1 -std=c++20 -pthread -Wno-unused-command-line-argument -I"$root" "$driver" \
    "$root/runtime/profile.cpp" "$work/profiled.bc" -o "$work/profiled"
"$work/profiled"
