#!/usr/bin/env python3
"""250,000 non-graphical cycles, this tree against an earlier commit.

Builds both in Release (the earlier one in a temporary git worktree), runs
each scenario of the table in the headless host with each program in turn,
and prints the least CPU and wall time of the repeats and the ratios. The
two programs' run files must agree to the digit, else the script fails.

    bench/program/compare_cycles.py [--base COMMIT] [--repeats N] [--cycles N]
    bench/program/compare_cycles.py --threads 1,2,4,8,15 [--only QP6]

The default base is the program before the cycles' speed work. Both run on
one thread; --threads sweeps this tree's program over the thread counts
given (TAVREK_THREADS) and prints the median wall time of the repeats beside
the base's, with the speed-up over one thread and the ratio to the base.
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BEFORE_SPEED_WORK = "0784bc6"

# The standard scenario of program_bench: 3 history and 12 plotted periods.
HISTORY = [("4", "1"), ("10", "1"), ("25", "1")]
PLOTTED = [("4", "1"), ("10", "1"), ("25", "1"), ("40", "1.2"), ("6", "1.2"), ("12", "0.8"),
           ("4", "1.5"), ("10", "1.5"), ("25", "1.5"), ("40", "2"), ("6", "1"), ("12", "1")]
# method, distribution, width, target ratio
CASES = [("Q", "P", "6", 0.6), ("Q", "P", "12", 0.6), ("W", "P", "6", 0.6),
         ("W", "P", "12", 0.6), ("Q", "G", "6", 0.9), ("W", "G", "6", 0.9),
         ("Q", "G", "12", 0.9), ("W", "G", "12", 0.9)]


def answer(text, field_length):
    # A field that fills up ends by itself.
    return ("type " if len(text) >= field_length else "line ") + text + "\n"


def key_script(method, distribution, width, cycles):
    s = "key k\nline\nline\nline\nkey Space\n"
    s += f"line {method}\nline {distribution}\n"
    s += answer("1", 6) + answer(width, 2) + answer("1", 8) + answer("0", 8)
    s += answer(str(len(HISTORY)), 2)
    for e, t in HISTORY:
        s += answer(e, 8) + answer(t, 8)
    s += "key Space\n"
    for e, t in PLOTTED:
        s += answer(e, 10) + answer(t, 10)
    return s + f"key Space\nkey Space\nline {cycles}\nkey Space\n"


def build(source, build_dir):
    if not os.path.exists(os.path.join(build_dir, "build.ninja")):
        subprocess.run(["cmake", "-S", source, "-B", build_dir, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DTAVREK_BENCH=OFF"],
                       check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", "tavrek"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "app", "tavrek")


def base_program(commit, work):
    """The earlier commit's program, built once and kept by its hash."""
    full = subprocess.run(["git", "-C", REPO, "rev-parse", "--verify", commit + "^{commit}"],
                          check=True, capture_output=True, text=True).stdout.strip()
    kept = os.path.join(REPO, "build", "compare", "base-" + full, "tavrek")
    if os.path.exists(kept):
        return kept
    tree = os.path.join(work, "base")
    subprocess.run(["git", "-C", REPO, "worktree", "add", "--detach", tree, full], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        binary = build(tree, os.path.join(work, "base-build"))
        os.makedirs(os.path.dirname(kept), exist_ok=True)
        shutil.copy2(binary, kept)
    finally:
        subprocess.run(["git", "-C", REPO, "worktree", "remove", "--force", tree],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return kept


def run_once(binary, script, folder, threads=1):
    """CPU and wall seconds of one run, and its output file without the stamp."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "snap"))
    with open(os.path.join(folder, "snap", "script.txt"), "w") as f:
        f.write(script)
    env = dict(os.environ, TAVREK_HOST="headless", TAVREK_SCRIPT="snap/script.txt",
               TAVREK_SNAPSHOTS="snap", TAVREK_PRINTER="lpt1.prn", TAVREK_THREADS=str(threads))
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run([binary], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit(f"{binary} ended with status {done.returncode}: {done.stderr.decode()}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    with open(os.path.join(folder, "tavrek.out")) as f:
        out = [line for line in f if not line.startswith("Date/Time Stamp")]
    return cpu, wall, out


def sweep(args, base, new, work):
    counts = [int(n) for n in args.threads.split(",")]
    print(f"base {args.base} on one thread, {args.cycles} cycles, median wall of {args.repeats} "
          f"runs; load average {os.getloadavg()[0]:.1f}")
    print(f"{'case':8} {'base':>7} " + " ".join(f"{'t=' + str(n):>16}" for n in counts))
    failed = False
    for method, distribution, width, _ in CASES:
        name = f"{method}{distribution}{width}"
        if (args.only and args.only not in name) or distribution != "P":
            continue
        script = key_script(method, distribution, width, args.cycles)
        walls = {"base": []}
        outs = {}
        for repeat in range(args.repeats):
            for n in ["base"] + counts:
                binary = base if n == "base" else new
                _, wall, out = run_once(binary, script, os.path.join(work, "run"),
                                        1 if n == "base" else n)
                walls.setdefault(n, []).append(wall)
                outs[n] = out
        if any(outs[n] != outs["base"] for n in counts):
            print(f"{name}: the output files differ")
            failed = True
        median = {n: statistics.median(w) for n, w in walls.items()}
        one = median.get(1, median[counts[0]])
        cells = " ".join(f"{median[n]:6.3f} {one / median[n]:4.1f}x {median[n] / median['base']:4.2f}"
                         for n in counts)
        print(f"{name:8} {median['base']:7.3f} {cells}")
    print("each thread count: median wall s, speed-up over one thread, ratio to the base")
    if failed:
        sys.exit(1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--base", default=BEFORE_SPEED_WORK)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--cycles", type=int, default=250000)
    parser.add_argument("--only", help="run only the cases whose name contains this")
    parser.add_argument("--threads", help="sweep these thread counts (comma-separated)")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="tavrek-compare-")
    try:
        base = base_program(args.base, work)
        new = build(REPO, os.path.join(REPO, "build", "compare", "new"))
        if args.threads:
            sweep(args, base, new, work)
            return
        print(f"base {args.base}, {args.cycles} cycles, least of {args.repeats} runs")
        print(f"{'case':8} {'base cpu':>9} {'new cpu':>9} {'ratio':>6} "
              f"{'base wall':>9} {'new wall':>9} {'ratio':>6} {'target':>6}")
        failed = False
        for method, distribution, width, target in CASES:
            name = f"{method}{distribution}{width}"
            if args.only and args.only not in name:
                continue
            script = key_script(method, distribution, width, args.cycles)
            best = {"base": [1e9, 1e9], "new": [1e9, 1e9]}
            outs = {}
            for repeat in range(args.repeats):
                order = ["base", "new"] if repeat % 2 == 0 else ["new", "base"]
                for which in order:
                    binary = base if which == "base" else new
                    cpu, wall, out = run_once(binary, script, os.path.join(work, "run"))
                    best[which][0] = min(best[which][0], cpu)
                    best[which][1] = min(best[which][1], wall)
                    outs[which] = out
            if outs["base"] != outs["new"]:
                print(f"{name}: the output files differ")
                failed = True
            ratio_cpu = best["new"][0] / best["base"][0]
            ratio_wall = best["new"][1] / best["base"][1]
            print(f"{name:8} {best['base'][0]:9.3f} {best['new'][0]:9.3f} {ratio_cpu:6.2f} "
                  f"{best['base'][1]:9.3f} {best['new'][1]:9.3f} {ratio_wall:6.2f} "
                  f"{target:6.2f}")
        if failed:
            sys.exit(1)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
