#!/usr/bin/env python3
"""Times one job of ours against its peers in interleaved rounds (A B C A B C ...).

Each round runs the preparation before every command, then the commands one after another,
so a busy machine slows all of them alike; the ratio of a round is our time over the peer's,
and the row shows the median of those ratios against each peer. The aim applies to the
fastest peer. Peak memory is the largest resident set of each command's process tree.

  interleave.py --name NAME --aim AIM --prepare CMD --ours CMD --peer LABEL=CMD [--peer ...]
                [--floor LABEL=CMD [--spread LABEL=N]] [--before CMD]
                [--rounds N] [--check CMD] [--aim-peer LABEL]

AIM is for the fastest peer, or the one --aim-peer names. It is a number (the ratio must be at
or under it) or "keep" with a number (the ratio we had, which must not grow by more than a
tenth). --check runs after the first round of ours (and of --before)
and must succeed: a job that did nothing would otherwise look fast.

A floor is the least the machine needs for the job (decoding alone, or writing the tree alone);
it runs in the same rounds, is never the peer of the aim, and the row shows ours as a share of
it. --spread divides a floor that runs on one core by the cores the job may use. With several
floors, the largest is the one that binds. --before is the same job through another build of
ours (the code before a change): its ratio to the same peer and its peak memory are shown
beside ours, measured in the same rounds.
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
    parser.add_argument("--floor", action="append", default=[])
    parser.add_argument("--spread", action="append", default=[], help="LABEL=N: a floor over N cores")
    parser.add_argument("--before", default="", help="the same job through the earlier build")
    parser.add_argument("--rounds", type=int, default=int(os.environ.get("PAIRS", "5")))
    parser.add_argument("--check", default="")
    parser.add_argument("--aim-peer", default="", help="the peer the aim is for (the fastest)")
    args = parser.parse_args()

    peers = [tuple(p.split("=", 1)) for p in args.peer]
    floors = [tuple(f.split("=", 1)) for f in args.floor]
    before = [("before", args.before)] if args.before else []
    commands = [("dorvane", args.ours)] + before + peers + floors
    spread = {label: int(n) for label, n in (s.split("=", 1) for s in args.spread)}
    times = {label: [] for label, _ in commands}
    peaks = {label: 0 for label, _ in commands}
    # One warm-up round fills the caches and is not counted.
    for round_number in range(args.rounds + 1):
        for label, command in commands:
            prepare(args.prepare)
            seconds, peak = run(command)
            if round_number == 0 and label in ("dorvane", "before") and args.check:
                prepare(args.check)
            if round_number > 0:
                times[label].append(seconds)
                peaks[label] = max(peaks[label], peak)
    prepare(args.prepare)

    for label, cores in spread.items():
        times[label] = [seconds / cores for seconds in times[label]]

    def median_ratio(mine, label):
        return statistics.median(a / b for a, b in zip(times[mine], times[label]))

    ratios = {label: median_ratio("dorvane", label) for label, _ in peers}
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
    if before:
        print(f"{'':28} before {median_ratio('before', fastest):5.2f} vs {fastest}, "
              f"ours {median_ratio('dorvane', 'before'):.2f} of before's time")
    if floors:
        shares = ", ".join(f"{label}{f' / {spread[label]}' if label in spread else ''} "
                           f"{statistics.median(times[label]):.3f} s"
                           for label, _ in floors)
        binding = max((label for label, _ in floors), key=lambda label: statistics.median(times[label]))
        line = f"{'':28} floor {shares}; ours {median_ratio('dorvane', binding):.2f} of {binding}"
        if before:
            line += f", before {median_ratio('before', binding):.2f}"
        print(line)
    details = "  ".join(f"{label} {statistics.median(times[label]):.3f} s {peaks[label] / 1024:.1f} MiB"
                        for label, _ in commands)
    print(f"{'':28} median of {args.rounds}: {details}")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
