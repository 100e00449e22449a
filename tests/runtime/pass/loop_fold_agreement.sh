#!/usr/bin/env bash
# Builds loop_folds.ll with the accounting pass with and without its loop folds, links
# each with loop_fold_agreement.cpp, runs both and requires the same output: every
# result, fuel total and signature of every call.
#   loop_fold_agreement.sh OPT PASS CXX LL DRIVER WORKDIR
set -euo pipefail
opt=$1 pass=$2 cxx=$3 ll=$4 driver=$5 work=$6
mkdir -p "$work"
for variant in folded reference; do
    passes=vek-accounting
    [[ $variant == reference ]] && passes='vek-accounting<no-loop-folds>'
    "$opt" -load-pass-plugin="$pass" -passes="$passes" "$ll" -o "$work/$variant.bc"
    "$cxx" -O1 -std=c++20 -Wno-unused-command-line-argument "$driver" "$work/$variant.bc" \
        -o "$work/$variant"
    "$work/$variant" >"$work/$variant.txt"
done
# The folded build must differ in its code, or the comparison shows nothing.
if cmp -s "$work/folded.bc" "$work/reference.bc"; then
    echo "the loop folds changed nothing in $ll" >&2
    exit 1
fi
lines=$(wc -l <"$work/folded.txt")
if ((lines < 1000)); then
    echo "only $lines calls ran" >&2
    exit 1
fi
if ! diff "$work/reference.txt" "$work/folded.txt" >"$work/difference.txt"; then
    echo "folded and reference builds disagree (first differences):" >&2
    head -20 "$work/difference.txt" >&2
    exit 1
fi
echo "$lines calls agree"
