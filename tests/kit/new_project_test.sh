#!/bin/bash
# A new plug-in project, built and tested against the installed kit exactly as its README
# says: cmake --install into a scratch prefix, `vek new` there, then every command of the
# project's README run as written from its folder, with the installed vek on PATH. Then
# what the kit promises beyond the README: the profiling build is built beside the plug-in
# and `vek profile` runs it, exactly; a batch names the plug-in's own failure line,
# a symbol that no source defines fails the build with its name, vek new refuses what it
# must, and a vek run from its build tree points the project at the build tree's kit.
#
# Usage: new_project_test.sh CMAKE BUILD_DIR
set -u
cmake_command=$1
build=$(realpath "$2")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vek-new-project.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

"$cmake_command" --install "$build" --prefix "$prefix" > "$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log"; echo "FAIL: cmake --install" >&2; exit 1; }
export PATH=$prefix/bin:$PATH
cd "$scratch" || exit 1

# vek new writes the project, and says what to run.
vek new walker project > new.out 2>&1 || { cat new.out; echo "FAIL: vek new" >&2; exit 1; }
grep -qF -- "-Dvek_DIR=$prefix/lib/cmake/vek" new.out || fail "vek new does not name the kit: $(cat new.out)"
for file in CMakeLists.txt README.md mod.hpp mod.cpp options.hpp; do
    test -s "project/$file" || fail "vek new did not write $file"
done

# The README's commands, as written, from the project's folder.
mapfile -t commands < <(awk '/^```sh$/ {inside = 1; next} inside && /^```$/ {exit} inside' project/README.md)
test "${#commands[@]}" -eq 3 || fail "the README has ${#commands[@]} commands, not 3"
for command in "${commands[@]}"; do
    echo "+ $command"
    (cd project && bash -c "$command") > command.log 2>&1
    status=$?
    if [ "$status" -ne 0 ]; then
        cat command.log
        fail "'$command' exited with $status"
    fi
done
(cd project && ctest --test-dir build -N) > tests.log 2>&1
for check in exports imports load help baseline memory; do
    grep -q " walker\.$check\$" tests.log || fail "no boundary test walker.$check: $(cat tests.log)"
done
test "$(wc -l < project/compare/compare.jsonl 2> /dev/null)" = 20 ||
    fail "vek compare did not record 20 instances"

# The profiling build lies beside the plug-in, and vek profile runs it: each solve's profile
# adds up to the fuel it used, exactly, and that fuel and signature are the plug-in's own.
test -s project/build/libwalker_profile.so || fail "the project has no libwalker_profile.so"
vek profile --top 3 --plugin project/build/libwalker.so --variables 100 --seeds 0..1 \
    > profile.out 2>&1 || fail "vek profile exited with $?: $(cat profile.out)"
exact='fuel used ([0-9]+), signature ([0-9]+); profile total \1 \(exact\)'
test "$(grep -cE "$exact" profile.out)" = 2 || fail "the profile is not exact for both solves: $(cat profile.out)"
grep -q 'vek::walker::' profile.out || fail "the profile names none of the walker's functions: $(cat profile.out)"
vek solve --plugin project/build/libwalker.so --variables 100 --seed 0 > solve.out 2>&1
fuel=$(sed -nE 's/^ *fuel +([0-9]+) used.*/\1/p' solve.out)
signature=$(sed -nE 's/^ *signature +([0-9]+).*/\1/p' solve.out)
grep -qE "solve  [^ ]*: returned, .*; fuel used $fuel, signature $signature; profile total" profile.out ||
    fail "the profile's first solve is not the plug-in's (fuel '$fuel', signature '$signature'): $(cat solve.out profile.out)"

# The plug-in prints its options table as its help, and a batch record's error is the
# plug-in's failure line, not only the panic text.
vek plugin-help --plugin project/build/libwalker.so > help.out 2>&1
grep -q '^  start_true  *a real number from 0 to 1, default 0.5: ' help.out ||
    fail "the help text lacks the options table: $(cat help.out)"
vek batch -q --plugin project/build/libwalker.so --hyperparameters '{"start_true":2}' \
    --variables 20 --seeds 0..1 --out bad.jsonl > batch.out 2>&1
expected='"error":"failure: hyperparameters: \"start_true\" is 2; expected a real number from 0 to 1"'
test "$(grep -cF -- "$expected" bad.jsonl)" = 2 || fail "batch records lack the failure line: $(cat bad.jsonl)"

# A symbol that no source defines fails the build, with its name, and not the load.
cp -r project missing
rm -rf missing/build missing/compare
cat >> missing/mod.cpp <<'CPP'
namespace vek::walker {
int defined_nowhere();
int use_it() { return defined_nowhere(); }
} // namespace vek::walker
CPP
sed -i 's|^void help() {|int use_it();\nvoid help() {\n    std::printf("%d", use_it());|' missing/mod.cpp
sed -i 's|#include <cstdint>|#include <cstdint>\n#include <cstdio>|' missing/mod.cpp
(cd missing && cmake -S . -B build "-Dvek_DIR=$prefix/lib/cmake/vek" && cmake --build build --parallel) \
    > missing.log 2>&1 && fail "a plug-in with an undefined symbol was built"
grep -q "undefined reference to .vek::walker::defined_nowhere()" missing.log ||
    { tail -20 missing.log; fail "the failed build does not name the missing symbol"; }

# What vek new refuses, with exit 2 and a message saying why.
check_refused() { # expected-text, arguments...
    local expected=$1
    shift
    vek new "$@" > refused.out 2>&1
    local status=$?
    test "$status" = 2 || fail "vek new $* exited with $status, not 2"
    grep -qF -- "$expected" refused.out || fail "vek new $*: $(cat refused.out)"
}
check_refused "project/CMakeLists.txt exists already" walker project
check_refused "'Walker' does not start with a lower-case letter" Walker other
check_refused "'new' is a C++ keyword" new other
test -e other && fail "a refused vek new wrote something"

# A vek run from its build tree points the project at the build tree's kit.
"$build/vek" new walker from_build > from_build.out 2>&1 || fail "vek new from the build tree"
grep -qF -- "-Dvek_DIR=$build/kit" from_build/README.md ||
    fail "from the build tree, the README does not name $build/kit: $(cat from_build.out)"
test -s "$build/kit/vekConfig.cmake" || fail "the build tree has no kit"

test "$failures" -eq 0
