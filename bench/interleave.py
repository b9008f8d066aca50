#!/usr/bin/env python3
"""Times one job of ours against its peers in interleaved rounds (A B C A B C ...).

Each round runs the preparation before every command, then the commands one after another,
so a busy machine slows all of them alike; the ratio of a round is our time over the peer's,
and the row shows the median of those ratios against each peer. The aim applies to the
fastest peer. Peak memory is the largest resident set of each command's process tree.

  interleave.py --name NAME --aim AIM --prepare CMD --ours CMD --peer LABEL=CMD [--peer ...]
                [--rounds N] [--check CMD] [--aim-peer LABEL]

AIM is for the fastest peer, or the one --aim-peer names. It is a number (the ratio must be at
or under it) or "keep" with a number (the ratio we had, which must not grow by more than a
tenth). --check runs after the first round of ours
and must succeed: a job that did nothing would otherwise look fast.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def run(command):
    """Runs a shell command; answers (seconds, peak KiB) and raises when it fails."""
    # GNU time measures the peak: a process forked from this one would start out with the
    # interpreter's memory in its count.
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name, "bash", "-c", command],
                                stdout=subprocess.DEVNULL).returncode
        elapsed = time.perf_counter() - start
        if status != 0:
            raise SystemExit(f"failed ({status}): {command}")
        return elapsed, int(peak.read().split()[-1])


def prepare(command):
    if command:
        subprocess.run(["bash", "-c", command], check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--name", required=True)
    parser.add_argument("--aim", required=True)
    parser.add_argument("--prepare", default="")
    parser.add_argument("--ours", required=True)
    parser.add_argument("--peer", action="append", required=True)
    parser.add_argument("--rounds", type=int, default=int(os.environ.get("PAIRS", "5")))
    parser.add_argument("--check", default="")
    parser.add_argument("--aim-peer", default="", help="the peer the aim is for (the fastest)")
    args = parser.parse_args()

    commands = [("dorvane", args.ours)] + [tuple(p.split("=", 1)) for p in args.peer]
    times = {label: [] for label, _ in commands}
    peaks = {label: 0 for label, _ in commands}
    # One warm-up round fills the caches and is not counted.
    for round_number in range(args.rounds + 1):
        for label, command in commands:
            prepare(args.prepare)
            seconds, peak = run(command)
            if round_number == 0 and label == "dorvane" and args.check:
                prepare(args.check)
            if round_number > 0:
                times[label].append(seconds)
                peaks[label] = max(peaks[label], peak)
    prepare(args.prepare)

    ours = times["dorvane"]
    ratios = {}
    for label, _ in commands[1:]:
        ratios[label] = statistics.median(a / b for a, b in zip(ours, times[label]))
    fastest = args.aim_peer or min(ratios, key=lambda label: statistics.median(times[label]))
    ratio = ratios[fastest]
    aim_words = args.aim.split()
    if aim_words[0] == "keep":
        had = float(aim_words[1])
        verdict = "kept" if ratio <= had * 1.1 else "WORSE"
        aim_text = f"keep {had:.2f}"
    else:
        verdict = "met" if ratio <= float(aim_words[0]) else "MISSED"
        aim_text = f"<= {float(aim_words[0]):.2f}"
    others = ", ".join(f"{label} {ratios[label]:.2f}" for label in ratios if label != fastest)
    print(f"{args.name:28} {ratio:5.2f} vs {fastest:14} aim {aim_text:10} {verdict:6}"
          + (f"  ({others})" if others else ""))
    details = "  ".join(f"{label} {statistics.median(times[label]):.3f} s {peaks[label] / 1024:.1f} MiB"
                        for label, _ in commands)
    print(f"{'':28} median of {args.rounds}: {details}")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
