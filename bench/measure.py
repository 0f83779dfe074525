"""Runs the probes and prints medians; called by bench/run.sh with DISPLAY set."""
import os
import statistics
import subprocess
import sys
import time

build, runs = sys.argv[1], int(sys.argv[2])
ticks = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks


def start_probe():
    t0 = time.monotonic_ns()
    p = subprocess.Popen([f"{build}/bench/startup_probe"], stdout=subprocess.PIPE, text=True)
    main_ns, done_ns, first_ns = map(int, p.stdout.readline().split())
    return p, t0, main_ns, done_ns, first_ns


def stop(p):
    p.terminate()
    p.wait(timeout=5)


first, own = [], []
for _ in range(runs):
    p, t0, main_ns, done_ns, first_ns = start_probe()
    first.append((first_ns - t0) / 1e6)
    own.append((done_ns - main_ns) / 1e6)
    stop(p)
print(f"start-up to first statement : median {statistics.median(first):7.2f} ms "
      f"(min {min(first):.2f}, max {max(first):.2f}, {runs} runs)")
print(f"runtime start-up work       : median {statistics.median(own):7.2f} ms "
      f"(min {min(own):.2f}, max {max(own):.2f}) budget 30 ms")

idle = []
for _ in range(max(1, runs // 3)):
    p, *_ = start_probe()
    time.sleep(1.0)  # let the window settle
    c0, w0 = cpu_seconds(p.pid), time.monotonic()
    time.sleep(10.0)
    c1, w1 = cpu_seconds(p.pid), time.monotonic()
    idle.append(100.0 * (c1 - c0) / (w1 - w0))
    stop(p)
print(f"idle CPU at a key loop      : median {statistics.median(idle):7.2f} % of one core "
      f"(over 10 s, {len(idle)} runs) budget 1 %")
