"""Helpers the bench scripts share: the clock, the load average, a median line and a
process's CPU and wake-ups from /proc."""
import glob
import statistics
import time


def now_ms():
    return time.monotonic_ns() / 1e6


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def median_text(values, unit, digits=1):
    return (f"median {statistics.median(values):.{digits}f} {unit} (min {min(values):.{digits}f}, "
            f"max {max(values):.{digits}f}, n={len(values)})")


def process_figures(pid):
    """(CPU seconds, voluntary context switches) summed over the process's threads; CPU
    from schedstat in nanoseconds (10 ms ticks are as coarse as the budgets)."""
    cpu, voluntary = 0.0, 0
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            with open(f"{task}/schedstat") as f:
                cpu += int(f.read().split()[0]) / 1e9
            with open(f"{task}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        voluntary += int(line.split()[1])
        except (OSError, ValueError, IndexError):
            continue
    return cpu, voluntary
