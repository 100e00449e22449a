#!/bin/bash
# Runs every vek command of the README and of the pages of docs/ as written and checks what
# the text says of it.
#
# Usage: readme_test.sh README VEK_FOLDER DATA_FOLDER [DOCS_FOLDER]
#   README       the README.md to read the commands from
#   VEK_FOLDER   the build folder holding the built vek (put first on PATH)
#   DATA_FOLDER  tests/data, for the instance that stands in for FILE.cnf
#   DOCS_FOLDER  docs/, whose every *.md page is read as well
#
# The table below holds one row per command (its text, the exit status it must end with
# and a check of what the text claims). The test fails when the README or a page has a
# command without a row or a row names a command that none of them has any more, so
# neither can drift from the other. Rows run in table order in one scratch folder, so a chain
# (generate, then solve --solution-out, then verify) sees the files of the rows before it.
set -u

readme=$(realpath "$1")
vek_folder=$(realpath "$2")
data=$(realpath "$3")
pages=()
if [ -n "${4:-}" ]; then
    pages=("$(realpath "$4")"/*.md)
fi
here=$(cd "$(dirname "$0")" && pwd)

commands=()
statuses=()
checks=()
givens=()

# row COMMAND STATUS CHECK [NAME=VALUE]: CHECK is a shell condition run in the scratch
# folder after the command, with its standard output in `out` and standard error in
# `err`. NAME=VALUE replaces the README's placeholder word NAME (such as the `i` of
# `--seed i`) by VALUE when the command runs.
row() {
    commands+=("$1")
    statuses+=("$2")
    checks+=("$3")
    givens+=("${4:-}")
}

says() { grep -qF -- "$1" out; }

# Set-up: the main job, and the verdicts of the default family.
row 'vek batch' 0 'says "6 instances, 6 run now" && grep -q "^solved fraction *33.3%" out'
row 'vek solve --seed 4' 0 'says "solved: the last report satisfies every clause"'
row 'vek solve' 1 'says "not solved"'
row 'vek solve --seed i' 0 'says "generated (seed 4, density 4200): 10000 variables"' i=4
row 'vek generate --seed i' 0 'grep -q "^p cnf 10000 42000$" out' i=4
# Using vek.
row 'vek solve FILE.cnf' 0 'says "solved: the last report satisfies every clause"'
row 'vek solve --seed 7 --variables 500 --density 4260 --fuel 1000000' 3 'says "fuel ran out"'
row 'vek generate --seed 1 --variables 500 --density 4260 -o f.cnf' 0 \
    'grep -q "^p cnf 500 2130$" f.cnf'
row 'vek solve --solution-out s.txt f.cnf' 0 'says "solved:" && test -s s.txt'
row 'vek verify f.cnf s.txt' 0 true
row 'vek solve --solution-out m.sol f.cnf' 0 'grep -qx "s SATISFIABLE" m.sol && grep -q "^v .* 0$" m.sol'
row 'vek verify f.cnf m.sol' 0 true
row 'vek solve FILE.cnf.xz' 0 'says "solved: the last report satisfies every clause"'
row 'vek generate --seed 1 --variables 500 --density 4260 | vek solve -' 0 \
    'says "solved: the last report satisfies every clause"'
row 'vek solve --seed 7 FILE.cnf' 0 'says "solved: the last report satisfies every clause"'
row 'vek solve --competition FILE.cnf' 10 'grep -qx "s SATISFIABLE" out && grep -q "^v .* 0$" out'
row 'vek batch --help' 0 'says "--seeds" && says "--out"'
row 'vek plugin-help' 0 'grep -qx "No help information available." out'
row 'vek --version' 0 'grep -q "^vek [0-9]" out && says "libkelvane.so"'
row 'vek frobnicate' 2 'grep -qF "vek: unknown command '"'"'frobnicate'"'"' (see vek --help)" err'
row 'vek --help' 0 'says "solve" && says "batch" && says "sweep"'
row 'vek solve --help' 0 'says "--fuel" && says "--timeout"'
# Batches and sweeps.
row 'vek batch --variables 500 --density 4260 --seeds 0..7 --jobs 8 --fuel 100000000 --timeout 60 --out results.jsonl' \
    0 'test "$(wc -l < results.jsonl)" -eq 8 && grep -q "^  solved *4 " out &&
       grep -q "^  fuel-exhausted *4 " out'
row 'vek summarize results.jsonl' 0 'grep -q "^  solved *4 " out && grep -q "^  fuel-exhausted *4 " out'
row 'vek summarize --format csv results.jsonl' 0 \
    'head -1 out | grep -q "^variables,density," && test "$(wc -l < out)" -eq 2'
row 'vek sweep --variables 100 --densities 3000:5000:250 --instances 20 --fuel 10000000 --out sweep.svg' \
    0 'test -s sweep.svg && test "$(wc -l < sweep.jsonl)" -eq 180 &&
       grep -q "^3000,20,20,1," sweep.csv && grep -q "^5000,20,0,0," sweep.csv'
# Comparing plug-ins: the README's plug-in paths hold copies of the built plug-in.
row 'vek compare libkelvane.so build/new/libkelvane.so --seeds 0..199 --variables 200 --density 4260 --fuel 100000000 --jobs 8 --out cmp' \
    0 'says "B: same behaviour on 200/200" && test "$(wc -l < cmp/compare.jsonl)" -eq 200 &&
       test -s cmp/summary.json && test -s cmp/cactus.svg && test -s cmp/scatter.svg'
row "vek compare libkelvane.so libkelvane.so --hyperparameters-b '{\"x\":1}' --seeds 0..99 --variables 200 --fuel 100000000 --out cmp2" \
    0 'says "B: same behaviour on 100/100"'
row 'vek compare baseline/libkelvane.so build/release/libkelvane.so --seeds 0..199 --variables 200 --density 4260 --fuel 100000000 --quiet --expect-same-behaviour --out regress' \
    0 'says "same behaviour on 200/200"'
# docs/architecture.md: the batch whose record it follows through the files.
row 'vek batch --seeds 0..9 --variables 500 --out r.jsonl' 0 \
    'test "$(wc -l < r.jsonl)" -eq 10 && grep -q "^instances *10$" out'
# Reports of the batch, the sweep and the comparison above.
row 'vek report results.jsonl -o report.html' 0 \
    'says "report.html: 8 instances" && grep -q "id=\"report-data\"" report.html'
row 'vek report sweep.jsonl -o sweep.html' 0 'says "sweep.html: 180 instances"'
row 'vek report cmp -o cmp.html' 0 \
    'says "cmp.html: 200 instances" && grep -q "<p id=\"verdict\" class=\"verdict\">B: same behaviour on 200/200" cmp.html'
# Replaying the batch's records, and the fuel's profile.
row "vek batch --solver 'picosat=picosat {file}' --seeds 0..9 --variables 100 --density 4000 --out ext.jsonl" \
    0 'test "$(wc -l < ext.jsonl)" -eq 10 && grep -q "\"solver\":\"picosat\"" ext.jsonl'
row 'vek replay results.jsonl' 0 'says "reproduced 8 of 8"'
row 'vek replay results.jsonl --sample 3 --jobs 4' 0 'says "reproduced 3 of 3"'
row 'vek profile --seeds 0..1 --variables 500 --density 4260 --fuel 100000000' 0 \
    'test "$(grep -c exact out)" -ge 2'
# The kit: a new plug-in project (its own README's commands run in Kit.NewProject...).
row 'vek new walker' 0 'test -f walker/CMakeLists.txt && test -f walker/mod.cpp && test -f walker/README.md'
# A Slurm cluster: the dry run here; the others need running Slurm daemons, and
# tests/host/cluster runs them against a real single-node Slurm.
row 'vek submit --tasks 4 --dir runs/d --variables 500 --seeds 0..79 --dry-run' 0 \
    'test -s runs/d/job.sbatch && test -s runs/d/job.json && grep -q -- "--array=1-4" runs/d/job.sbatch'
row 'vek submit --tasks 100 --dir runs/a --seeds 0..99999 --cpus-per-task 8 --time 2:00:00' cluster true
row 'vek status runs/a' cluster true
row 'vek submit --resume runs/a' cluster true
row 'vek summarize runs/a' cluster true
# The GNU parallel example's merge, after its four shards run here, one after the other.
row 'vek summarize shard-*.jsonl' 0 'grep -q "^instances *8$" out'

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The commands of the README and the pages, and the table's, each once, must be the same.
readme_commands=$(awk -f "$here/readme_commands.awk" "$readme" | sort -u)
if [ -z "$readme_commands" ]; then
    fail "no vek command found in $readme"
fi
if ((${#pages[@]} > 0)); then
    [ -e "${pages[0]}" ] || fail "no page found in $4"
    readme_commands=$( (echo "$readme_commands"
        awk -v headings=1 -f "$here/readme_commands.awk" "${pages[@]}") | sort -u)
fi
table_commands=$(printf '%s\n' "${commands[@]}" | sort -u)
while IFS= read -r command; do
    fail "a command of the README or docs/ has no row in $0: $command"
done < <(comm -23 <(echo "$readme_commands") <(echo "$table_commands"))
while IFS= read -r command; do
    fail "a row's command is in neither the README nor docs/ (update the row or the text): $command"
done < <(comm -13 <(echo "$readme_commands") <(echo "$table_commands"))
if [ "$(printf '%s\n' "${commands[@]}" | sort | uniq -d)" != "" ]; then
    fail "a command has more than one row"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
export PATH="$vek_folder:$PATH"
unset SLURM_ARRAY_TASK_ID SLURM_ARRAY_TASK_COUNT SLURM_ARRAY_TASK_MIN

# The placeholder FILE.cnf: a small satisfiable DIMACS file.
cp "$data/satlib/uf20-91/uf20-01.cnf" FILE.cnf
xz -k FILE.cnf
# The plug-ins that the comparison examples name by path.
mkdir -p baseline build/new build/release
for folder in baseline build/new build/release; do
    cp "$vek_folder/libkelvane.so" "$folder/"
done

for i in "${!commands[@]}"; do
    command=${commands[$i]}
    if [ "$command" = 'vek summarize shard-*.jsonl' ]; then
        # What the parallel line runs on four machines, run here with small sizes.
        for shard in 1 2 3 4; do
            vek batch --variables 100 --density 4260 --seeds 0..7 --shard "$shard/4" --quiet \
                --out "shard-$shard.jsonl" > /dev/null ||
                fail "shard $shard of the parallel example did not run"
        done
    fi
    run=$command
    if [ -n "${givens[$i]}" ]; then
        name=${givens[$i]%%=*}
        value=${givens[$i]#*=}
        words=()
        for word in $command; do
            [ "$word" = "$name" ] && word=$value
            words+=("$word")
        done
        run="${words[*]}"
    fi
    if [ "${statuses[$i]}" = cluster ]; then
        echo "== (needs a Slurm cluster; tests/host/cluster runs it) $run"
        continue
    fi
    echo "== $run"
    bash -c "$run" > out 2> err < /dev/null
    status=$?
    if [ "$status" != "${statuses[$i]}" ]; then
        fail "'$run' exited $status, the README says ${statuses[$i]}"
        sed 's/^/    /' out err | tail -20
        continue
    fi
    if ! (eval "${checks[$i]}"); then
        fail "'$run' does not show what the README says (${checks[$i]})"
        sed 's/^/    /' out err | tail -20
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "every README command ran as documented"
