"""Measures the real program under the X server named by DISPLAY and prints medians.

Called by bench/run.sh:  measure.py BUILD_DIR RUNS
  1. start-up: process start until the window shows a picture, for the game and for the
     bare freeglut reference window (bench/programs/bare_window.cpp), interleaved; and
     the runtime's own start-up work before the window (bench/programs/startup_probe.cpp);
  2. key-to-screen latency at the spell menu: a key press until the window's pixels of
     the "---spell selected:" line show the new spell;
  3. idle CPU over 10 s at the spell menu and at the battle screen, whole process and
     per thread;
  4. peak resident memory of the game (battle shown) and of the reference window;
  5. the micro-benchmarks;
and ends with the table "figure | median | budget | met?".
"""
import glob
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwindow  # noqa: E402

build = os.path.abspath(sys.argv[1])
runs = int(sys.argv[2])
idle_runs = int(os.environ.get("IDLE_RUNS", "3"))
presses = int(os.environ.get("PRESSES", "15"))
source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ticks = os.sysconf("SC_CLK_TCK")
display = xwindow.Display(os.environ["DISPLAY"])

GAME_TITLE, BARE_TITLE = "Untitled", "bare window"
WIDTH, HEIGHT, CELL_H = 640, 400, 16
SELECTED_ROW = 11  # 0-based text row of "---spell selected: ..." on the menu
IDLE_SECONDS = 10.0
TIMEOUT = 10.0

# The game creates HIWINS.DAT next to itself: run copies from a scratch folder.
scratch = tempfile.mkdtemp(prefix="sb_bench_")
game_binary = os.path.join(scratch, "spellbattle")
bare_binary = os.path.join(scratch, "bare_window")
shutil.copy2(os.path.join(build, "spellbattle"), game_binary)
shutil.copy2(os.path.join(build, "bench", "bare_window"), bare_binary)


def now_ms():
    return time.monotonic_ns() / 1e6


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def median_text(values, unit, digits=1):
    return (f"median {statistics.median(values):.{digits}f} {unit} (min {min(values):.{digits}f}, "
            f"max {max(values):.{digits}f}, n={len(values)})")


def stop(process):
    if process.poll() is None:
        process.terminate()
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


# ---------------------------------------------------------------- window watching

class Watched:
    """A started program and its window."""

    def __init__(self, binary, title):
        self.title = title
        self.spawned = now_ms()
        self.process = subprocess.Popen([binary], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = 0
        self.rect = None
        self.mapped_ms = None    # first time the window's pixels could be read
        self.picture_ms = None   # first time they were not all black

    def wait_for_picture(self):
        """Polls about every millisecond until the window shows a non-black pixel."""
        zero = None
        deadline = self.spawned + TIMEOUT * 1000
        while now_ms() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"{self.title}: exited with {self.process.returncode} before its first frame")
            if not self.window:
                self.window = display.find_window(self.title)
            if self.window:
                if self.rect is None:
                    self.rect = display.visible_rect(self.window)
                pixels = display.grab(self.window, *self.rect) if self.rect else None
                if pixels is not None:
                    t = now_ms()
                    if self.mapped_ms is None:
                        self.mapped_ms = t - self.spawned
                    if zero is None or len(zero) != len(pixels):
                        zero = bytes(len(pixels))
                    if pixels != zero:
                        self.picture_ms = t - self.spawned
                        return
            time.sleep(0.001)
        raise RuntimeError(f"{self.title}: no picture within {TIMEOUT} s")

    def screen_text(self):
        """The window decoded into 25 text lines (tools/screen_to_text.py)."""
        x, y, w, h = self.rect
        ppm = xwindow.to_ppm(display.grab(self.window, x, y, w, h), w, h, x, y, WIDTH, HEIGHT)
        path = os.path.join(scratch, "shot.ppm")
        with open(path, "wb") as f:
            f.write(ppm)
        out = subprocess.run([sys.executable, os.path.join(source, "tools", "screen_to_text.py"), path],
                             capture_output=True, text=True)
        return out.stdout

    def wait_for_text(self, text, seconds=5.0):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            shown = self.screen_text()
            if text in shown:
                return shown
            time.sleep(0.1)
        raise RuntimeError(f"{self.title}: {text!r} not shown; the screen reads:\n{shown}")

    def row_pixels(self, row):
        x, _, w, _ = self.rect
        return display.grab(self.window, x, row * CELL_H, w, CELL_H)


def vm_hwm_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


# ---------------------------------------------------------------- CPU per thread

def thread_times(pid):
    """{tid: (comm, cpu seconds, context switches)} for every thread of the process; the
    switches count the thread's wake-ups (voluntary) and preemptions. The whole-process
    figure comes from /proc/PID/stat (utime + stime) in process_cpu."""
    result = {}
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            with open(f"{task}/stat") as f:
                stat = f.read()
            with open(f"{task}/status") as f:
                switches = sum(int(line.split()[1]) for line in f if "ctxt_switches" in line)
        except OSError:
            continue
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat.rsplit(")", 1)[1].split()
        cpu = (int(fields[11]) + int(fields[12])) / ticks
        try:  # nanoseconds on the CPU: finer than the 10 ms ticks of stat
            with open(f"{task}/schedstat") as f:
                cpu = int(f.read().split()[0]) / 1e9
        except (OSError, ValueError, IndexError):
            pass
        result[int(os.path.basename(task))] = (comm, cpu, switches)
    return result


def thread_labels(pid, tids):
    """The runtime's threads are unnamed; they are told apart by creation order: the
    first thread runs the window, then come game, event timer and frame thread."""
    labels = {}
    runtime_names = ["game", "event timer", "frame"]
    for tid in sorted(tids):
        if tid == pid:
            labels[tid] = "window (main)"
        elif runtime_names:
            labels[tid] = runtime_names.pop(0)
    return labels


def process_cpu(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks


xvfb_pid = int(os.environ.get("XVFB_PID", "0"))


def idle_cpu(pid, seconds):
    """Whole-process % of one core over the interval, {label: [%, switches per s]} per
    thread, and the X server's % over the same interval."""
    x0 = process_cpu(xvfb_pid) if xvfb_pid else 0.0
    t0, c0, w0 = thread_times(pid), process_cpu(pid), time.monotonic()
    time.sleep(seconds)
    t1, c1, w1 = thread_times(pid), process_cpu(pid), time.monotonic()
    x1 = process_cpu(xvfb_pid) if xvfb_pid else 0.0
    span = w1 - w0
    labels = thread_labels(pid, t1.keys())
    split = {}
    for tid, (comm, cpu, switches) in t1.items():
        label = labels.get(tid, comm)
        _, cpu_before, switches_before = t0.get(tid, (comm, 0.0, 0))
        entry = split.setdefault(label, [0.0, 0.0])
        entry[0] += 100.0 * (cpu - cpu_before) / span
        entry[1] += (switches - switches_before) / span
    return 100.0 * (c1 - c0) / span, split, 100.0 * (x1 - x0) / span


# ---------------------------------------------------------------- measurements

print(f"machine: {os.cpu_count()} cores, load average {load_average()} at start")

# 1. Start-up to the first picture, game and reference interleaved so both see the same
#    load; the first pair warms the caches (shader cache, page cache) and is not counted.
game_first, game_mapped, bare_first, bare_mapped, bare_hwm = [], [], [], [], []
driver_threads = set()
for i in range(runs + 1):
    pair = [(game_binary, GAME_TITLE), (bare_binary, BARE_TITLE)]
    for binary, title in (pair if i % 2 == 0 else pair[::-1]):  # neither always goes first
        w = Watched(binary, title)
        try:
            w.wait_for_picture()
            if title == BARE_TITLE:
                time.sleep(0.3)
                if i > 0:
                    bare_hwm.append(vm_hwm_kib(w.process.pid) / 1024)
            else:
                driver_threads.update(t[0] for t in thread_times(w.process.pid).values() if "llvmpipe" in t[0])
        finally:
            stop(w.process)
        if i > 0:
            (game_first if title == GAME_TITLE else bare_first).append(w.picture_ms)
            (game_mapped if title == GAME_TITLE else bare_mapped).append(w.mapped_ms)
        time.sleep(0.2)
print(f"GL driver threads seen: {', '.join(sorted(driver_threads)) or 'none'}")
for name, first, mapped in (("game     ", game_first, game_mapped), ("reference", bare_first, bare_mapped)):
    print(f"start-up to first picture, {name} : {median_text(first, 'ms')}")
    print(f"  until the window is mapped         : {median_text(mapped, 'ms')}")
    print(f"  from mapped to first picture       : {median_text([f - m for f, m in zip(first, mapped)], 'ms')}")

# The runtime's own start-up work before the window, from the probe's clock readings.
probe_first, probe_own = [], []
for _ in range(runs):
    t0 = time.monotonic_ns()
    p = subprocess.Popen([os.path.join(build, "bench", "startup_probe")], stdout=subprocess.PIPE, text=True)
    try:
        main_ns, done_ns, first_ns = map(int, p.stdout.readline().split())
    finally:
        stop(p)
    probe_first.append((first_ns - t0) / 1e6)
    probe_own.append((done_ns - main_ns) / 1e6)
print(f"start-up to first game statement     : {median_text(probe_first, 'ms', 2)}")
print(f"runtime start-up work before window  : {median_text(probe_own, 'ms', 2)}")

# 2.-4. Sessions of the real game: latency (first session), idle at the menu and at the
#       battle screen, peak memory with the battle shown.
latencies, menu_idle, battle_idle, game_hwm, menu_x, battle_x = [], [], [], [], [], []
menu_split, battle_split = {}, {}
rng = random.Random(1)
for session in range(idle_runs):
    w = Watched(game_binary, GAME_TITLE)
    try:
        w.wait_for_picture()
        w.wait_for_text("---spell selected:")
        display.focus(w.window)
        if session == 0:
            # Two settled pictures of the selection line, HEAL and HURT; then each press
            # is timed until the line matches the picture of the spell it selects.
            display.key("q")
            w.wait_for_text("---spell selected: HEAL-")
            time.sleep(0.3)
            heal = w.row_pixels(SELECTED_ROW)
            display.key("e")
            w.wait_for_text("---spell selected: HURT-")
            time.sleep(0.3)
            hurt = w.row_pixels(SELECTED_ROW)
            if heal == hurt:
                raise RuntimeError("the selection line looks the same for HEAL and HURT")
            for n in range(presses):
                key, target = ("q", heal) if n % 2 == 0 else ("e", hurt)
                # A random pause spreads the presses over the phases of the frame cadence.
                time.sleep(0.1 + rng.random() * 0.05)
                t0 = now_ms()
                display.key(key)
                while w.row_pixels(SELECTED_ROW) != target:
                    if now_ms() - t0 > 2000:
                        raise RuntimeError(f"key {key!r} not shown within 2 s")
                    time.sleep(0.0005)
                latencies.append(now_ms() - t0)
        time.sleep(1.0)
        total, split, server = idle_cpu(w.process.pid, IDLE_SECONDS)
        menu_idle.append(total)
        menu_x.append(server)
        for k, (cpu, wakes) in split.items():
            entry = menu_split.setdefault(k, [0.0, 0.0])
            entry[0] += cpu / idle_runs
            entry[1] += wakes / idle_runs
        for key in ["q", "1", "t", "2", "x"]:
            display.key(key)
            time.sleep(0.3)
        w.wait_for_text("3 - attack")
        time.sleep(1.0)
        total, split, server = idle_cpu(w.process.pid, IDLE_SECONDS)
        battle_idle.append(total)
        battle_x.append(server)
        for k, (cpu, wakes) in split.items():
            entry = battle_split.setdefault(k, [0.0, 0.0])
            entry[0] += cpu / idle_runs
            entry[1] += wakes / idle_runs
        game_hwm.append(vm_hwm_kib(w.process.pid) / 1024)
    finally:
        stop(w.process)

print(f"key-to-screen latency at the menu    : {median_text(latencies, 'ms')}")
print("  presses (ms): " + " ".join(f"{v:.1f}" for v in latencies))
print(f"idle CPU at the spell menu           : {median_text(menu_idle, '% of one core', 2)}")
print(f"idle CPU at the battle screen        : {median_text(battle_idle, '% of one core', 2)}")
for name, split, server in (("spell menu", menu_split, menu_x), ("battle screen", battle_split, battle_x)):
    print(f"  per thread at the {name} (mean of {idle_runs} runs: % of one core, context switches per s):")
    for k, (cpu, wakes) in sorted(split.items(), key=lambda kv: (-kv[1][0], -kv[1][1])):
        print(f"    {k:<16} {cpu:5.2f} %  {wakes:6.1f}/s")
    if xvfb_pid:
        print(f"    (the X server meanwhile: median {statistics.median(server):.2f} % of one core)")
print(f"peak resident memory, game (battle)  : {median_text(game_hwm, 'MiB')}")
print("  per session (the first one also ran the key presses): " + " ".join(f"{v:.1f}" for v in game_hwm))
print(f"peak resident memory, reference      : {median_text(bare_hwm, 'MiB')}")

# 5. Micro-benchmarks.
print("micro-benchmarks (Google Benchmark, --benchmark_min_time=0.1):")
for exe in sorted(glob.glob(os.path.join(build, "bench", "*_bench"))):
    out = subprocess.run([exe, "--benchmark_min_time=0.1"], capture_output=True, text=True)
    print(f"== {os.path.basename(exe)}")
    for line in out.stdout.splitlines():
        print("  " + line)
    if out.returncode != 0:
        print(f"  (exit code {out.returncode}) {out.stderr.strip()}")

print(f"load average {load_average()} at the end")

# Final table.
g, b = statistics.median(game_first), statistics.median(bare_first)
rows = [
    ("start-up to first picture (game)", f"{g:.1f} ms", f"<= {1.1 * b:.1f} ms (reference + 10%)", g <= 1.1 * b),
    ("start-up to first picture (reference)", f"{b:.1f} ms", "-", None),
    ("runtime start-up work before window", f"{statistics.median(probe_own):.2f} ms", "< 30 ms",
     statistics.median(probe_own) < 30),
    ("key-to-screen latency (menu)", f"{statistics.median(latencies):.1f} ms", "< 40 ms",
     statistics.median(latencies) < 40),
    ("idle CPU, spell menu", f"{statistics.median(menu_idle):.2f} %", "< 1 %", statistics.median(menu_idle) < 1),
    ("idle CPU, battle screen", f"{statistics.median(battle_idle):.2f} %", "< 1 %",
     statistics.median(battle_idle) < 1),
    ("peak RSS (game, battle shown)", f"{statistics.median(game_hwm):.1f} MiB",
     f"<= {statistics.median(bare_hwm) + 32:.1f} MiB (reference + 32)",
     statistics.median(game_hwm) <= statistics.median(bare_hwm) + 32),
    ("peak RSS (reference)", f"{statistics.median(bare_hwm):.1f} MiB", "-", None),
]
print()
print("| figure | median | budget | met? |")
print("|---|---|---|---|")
for name, value, budget, met in rows:
    print(f"| {name} | {value} | {budget} | {'-' if met is None else ('yes' if met else 'NO')} |")
shutil.rmtree(scratch, ignore_errors=True)
