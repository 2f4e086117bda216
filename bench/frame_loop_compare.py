#!/usr/bin/env python3
"""The headless frame loop of two builds, measured in turns in one run.

Usage: frame_loop_compare.py [--rounds R] BEFORE_BENCH AFTER_BENCH

Runs the frame_loop benchmarks (bench/frame_loop_bench.cpp: 20 000 frames of
seed 7 on the headless backend, without and with the trace) of two
lumivex-bench programs, one after the other, R times each (default 5), and
prints the median frames a second of each and their ratio. Taking turns lets
a busy machine slow both alike.
"""
import argparse
import json
import os
import statistics
import subprocess
import tempfile


def frames_per_second(bench):
    """{benchmark name: frames/s} from one run of bench."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "frame_loop.json")
        subprocess.run([bench, "--benchmark_filter=^frame_loop", f"--benchmark_out={out}",
                        "--benchmark_out_format=json"], check=True, capture_output=True, timeout=600)
        with open(out) as f:
            return {b["name"]: b["frames/s"] for b in json.load(f)["benchmarks"]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("before")
    parser.add_argument("after")
    args = parser.parse_args()
    runs = {"before": [], "after": []}
    for _ in range(args.rounds):
        for side in ("before", "after"):
            runs[side].append(frames_per_second(getattr(args, side)))
    print(f"Headless frame loop, frames a second (median of {args.rounds} turns):")
    print("        before        after  after/before  benchmark")
    for name in runs["after"][0]:
        before = statistics.median(r[name] for r in runs["before"])
        after = statistics.median(r[name] for r in runs["after"])
        print(f"{before:14,.0f} {after:12,.0f} {after / before:13.3f}  {name}")


if __name__ == "__main__":
    main()
