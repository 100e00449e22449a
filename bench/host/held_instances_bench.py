#!/usr/bin/env python3
"""The parent's cost of the instances a batch builds before the fork: wall time, the vek
process's own CPU time (not its children's) and its peak resident memory, for batches
whose solves are short next to building the instance, at several --jobs.

Each case runs REPEATS times for every build given, the builds' runs interleaved (their
order alternating from one repetition to the next), so that a machine shared with others
weighs on them alike; the table shows medians. Every run is pinned to --cores.

  wall   seconds from the start of vek batch until it was reaped
  cpu    seconds the vek process itself ran (its /proc schedstat, read while it is a
         zombie: the children's time is not in it)
  rss    the vek process's peak resident set (VmHWM, sampled every millisecond)

Usage: bench/host/held_instances_bench.py [--cores 10-13] [--repeats 5] NAME=DIR...
  each DIR is a build folder holding vek and libkelvane.so (build/release); the first is
  the baseline that the ratios are against.
"""

import argparse
import os
import statistics
import subprocess
import tempfile
import threading
import time

CASES = [
    ("1e5 vars x16, jobs 1", ["--variables", "100000", "--density", "4200", "--seeds", "0..15",
                              "--fuel", "1000000", "--jobs", "1"]),
    ("1e5 vars x16, jobs 4", ["--variables", "100000", "--density", "4200", "--seeds", "0..15",
                              "--fuel", "1000000", "--jobs", "4"]),
    ("1e5 vars x16, jobs 4, fuel 1e8", ["--variables", "100000", "--density", "4200", "--seeds",
                                        "0..15", "--fuel", "100000000", "--jobs", "4"]),
    ("1e6 vars x4, jobs 2", ["--variables", "1000000", "--density", "4200", "--seeds", "0..3",
                             "--fuel", "1000000", "--jobs", "2"]),
    # The same with more instances than are held at once, whose memory is reused.
    ("1e6 vars x12, jobs 2", ["--variables", "1000000", "--density", "4200", "--seeds", "0..11",
                              "--fuel", "1000000", "--jobs", "2"]),
]


def peak_rss_kib(pid, done, out):
    """Samples VmHWM of pid until done is set; keeps the highest in out[0]."""
    path = f"/proc/{pid}/status"
    while not done.is_set():
        try:
            with open(path) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        out[0] = max(out[0], int(line.split()[1]))
                        break
        except OSError:
            return
        time.sleep(0.001)


def run_once(build, args, cores, work):
    out = os.path.join(work, "r.jsonl")
    if os.path.exists(out):
        os.remove(out)
    command = ["taskset", "-c", cores, os.path.join(build, "vek"), "batch", "--plugin",
               os.path.join(build, "libkelvane.so"), "-q", *args, "--out", out]
    start = time.monotonic()
    # taskset execs vek, so the pid is vek's.
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    done = threading.Event()
    rss = [0]
    sampler = threading.Thread(target=peak_rss_kib, args=(process.pid, done, rss))
    sampler.start()
    os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT)
    wall = time.monotonic() - start
    done.set()
    sampler.join()
    with open(f"/proc/{process.pid}/schedstat") as f:
        cpu = int(f.read().split()[0]) / 1e9
    status = process.wait()
    if status != 0:
        raise SystemExit(f"{' '.join(command)} exited with {status}: "
                         f"{process.stderr.read().decode(errors='replace')}")
    process.stderr.close()
    return wall, cpu, rss[0] / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cores", default="10-13")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("builds", nargs="+", metavar="NAME=DIR")
    options = parser.parse_args()
    builds = [b.split("=", 1) for b in options.builds]
    results = {(case, name): [] for case, _ in CASES for name, _ in builds}
    with tempfile.TemporaryDirectory() as work:
        for repeat in range(options.repeats):
            for case, args in CASES:
                order = builds if repeat % 2 == 0 else list(reversed(builds))
                for name, folder in order:
                    results[(case, name)].append(run_once(folder, args, options.cores, work))
    print(f"medians of {options.repeats} runs, pinned to cores {options.cores}")
    print(f"{'case':34} {'build':10} {'wall s':>8} {'cpu s':>8} {'rss MiB':>8}  vs {builds[0][0]}")
    for case, _ in CASES:
        base = None
        for name, _ in builds:
            runs = results[(case, name)]
            medians = [statistics.median(r[i] for r in runs) for i in range(3)]
            base = base or medians
            ratios = " ".join(f"{m / b:.2f}x" for m, b in zip(medians, base))
            print(f"{case:34} {name:10} {medians[0]:8.3f} {medians[1]:8.3f} {medians[2]:8.0f}  "
                  f"{ratios}")


if __name__ == "__main__":
    main()
