#!/usr/bin/env python3
"""A whole recorded game (tests/replays/whole_game.replay, to GAME OVER) replayed headless:
wall time of the whole process, median of RUNS, without and with --screens (a PNG and the
text of every screen). Usage: bench/replay.py BUILD_DIR RUNS"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

build, runs = os.path.abspath(sys.argv[1]), int(sys.argv[2])
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
recording = os.path.join(root, "tests", "replays", "whole_game.replay")
program = os.path.join(build, "spellbattle")


def timed(extra):
    times = []
    for _ in range(runs):
        scratch = tempfile.mkdtemp(prefix="sb_bench_replay_")
        args = [program, "--replay", recording, "--headless"] + [a.replace("@", scratch) for a in extra]
        start = time.perf_counter()
        run = subprocess.run(args, capture_output=True)
        times.append((time.perf_counter() - start) * 1000)
        shutil.rmtree(scratch, ignore_errors=True)
        if run.returncode != 0:
            raise SystemExit("replay failed: %r" % run.stderr)
    return times


plain = timed([])
screens = timed(["--screens", "@/screens"])
steps = sum(1 for line in open(recording) if line[:1] in "ckwde")
print(f"whole game replayed headless ({steps} steps): {statistics.median(plain):.0f} ms "
      f"(min {min(plain):.0f}, max {max(plain):.0f}, {runs} runs)")
print(f"  with --screens (PNG and text of every screen): {statistics.median(screens):.0f} ms "
      f"(min {min(screens):.0f}, max {max(screens):.0f})")
