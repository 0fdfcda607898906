#!/usr/bin/env python3
"""Runs a study's parts on a Dask cluster and merges them.

    dask_study.py --parts N --out OUT.csv [--scheduler ADDRESS | --workers W]
                  [--jobs J] -- INPUT... [tavrek-study options]

Each part is one task: tavrek-study INPUT... --shard K/N on a worker, which
writes OUT.parts/part-K.csv (the folder must be shared with the workers, as
on a cluster's common file system). The parts are then merged into OUT.csv,
the same table as one run. Without --scheduler the parts run on a
LocalCluster of W worker processes on this machine. TAVREK_STUDY names the
program (default: tavrek-study on PATH). Run it again to go on after a stop.
"""
import argparse
import os
import subprocess
import sys


def run_part(study, inputs, part, parts, jobs, folder):
    out = os.path.join(folder, f"part-{part}.csv")
    done = subprocess.run(
        [study, *inputs, "--shard", f"{part}/{parts}", "--jobs", str(jobs), "--out", out],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"part {part}/{parts}: {done.stderr.strip()}")
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--parts", type=int, required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--scheduler", help="address of a running scheduler")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                        help="worker processes of the local cluster")
    parser.add_argument("--jobs", type=int, default=1, help="threads of each part")
    parser.add_argument("study", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    inputs = args.study[1:] if args.study[:1] == ["--"] else args.study
    if args.parts < 1 or not inputs:
        parser.error("give --parts N (1 or more) and the study's inputs after --")
    study = os.environ.get("TAVREK_STUDY", "tavrek-study")
    # The workers may start in another folder: give them absolute paths.
    inputs = [os.path.abspath(a) if os.path.exists(a) else a for a in inputs]
    folder = os.path.abspath(os.path.splitext(args.out)[0] + ".parts")
    os.makedirs(folder, exist_ok=True)

    from distributed import Client, LocalCluster
    if args.scheduler:
        client = Client(args.scheduler)
        cluster = None
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               host="127.0.0.1", dashboard_address=None)
        client = Client(cluster)
    try:
        futures = [client.submit(run_part, study, inputs, k, args.parts, args.jobs, folder, pure=False)
                   for k in range(1, args.parts + 1)]
        paths = client.gather(futures)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    return subprocess.run([study, "merge", "--out", args.out, *paths]).returncode


if __name__ == "__main__":
    sys.exit(main())
