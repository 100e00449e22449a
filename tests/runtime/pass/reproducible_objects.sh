#!/usr/bin/env bash
# Compiles the solver's source with the accounting pass three times, each from a folder of
# its own, and requires the same object file every time. The compiler's heap lies
# differently from one process to the next, so a pass whose choices follow where a block
# sits in memory (an order of pointers) gives different machine code on each run; its
# choices must follow the code alone.
#   reproducible_objects.sh CXX PASS ROOT SOURCE WORKDIR
set -euo pipefail
cxx=$1 pass=$2 root=$3 source=$4 work=$5
rm -rf "$work"
folders=(a bb/ccc dddd/eeeee/ffffff)
for folder in "${folders[@]}"; do
    mkdir -p "$work/$folder"
    (cd "$work/$folder" &&
        "$cxx" -O3 -DNDEBUG -std=c++20 -fPIC -I"$root" -fpass-plugin="$pass" \
            -c "$source" -o object.o)
done
first=$work/${folders[0]}/object.o
# The object must carry the accounting, or the comparison shows nothing.
if ! nm -u "$first" | grep -q '__thread_local_runtime_signature'; then
    echo "the pass left no accounting in $source" >&2
    exit 1
fi
for folder in "${folders[@]:1}"; do
    if ! cmp "$first" "$work/$folder/object.o"; then
        echo "two compilations of $source with the accounting pass differ" >&2
        exit 1
    fi
done
echo "three compilations of $(basename "$source") gave the same object"
