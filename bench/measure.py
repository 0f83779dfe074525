"""Measures the real program and its peers under the X server named by DISPLAY.

Called by bench/run.sh:  measure.py BUILD_DIR RUNS
  1. start-up: process start until the window shows a picture, for the game and for the
     bare freeglut reference window (bench/programs/bare_window.cpp), interleaved; and
     the runtime's own start-up work before the window (bench/programs/startup_probe.cpp);
  2. rounds of sessions, one after the other so all see the same load: the game, the bare
     window, xterm (a shell prompt) and dosbox (its Z:\\> prompt, SDL surface output);
     - key to changed pixels: an XTEST key press until the window's pixels first differ
       (the game at the spell menu, the others typing at their prompt); for the game also
       the first key after start-up, once the menu is shown, in every session;
     - idle over 10 s (the game at the spell menu and at the battle screen): CPU of the
       whole process and wake-ups (voluntary context switches of all threads) per second;
     - peak resident memory;
  3. the micro-benchmarks;
and ends with a table of the programs side by side and the table "figure | median |
budget | met?". A peer that is not installed or does not start is reported and skipped.
"""
import atexit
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
from figures import load_average, median_text, now_ms  # noqa: E402

build = os.path.abspath(sys.argv[1])
runs = int(sys.argv[2])
idle_runs = int(os.environ.get("IDLE_RUNS", "3"))
presses = int(os.environ.get("PRESSES", "15"))
# Sessions that only time the first key after start-up, besides the idle sessions.
first_press_runs = int(os.environ.get("FIRST_PRESS_RUNS", "5"))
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
atexit.register(shutil.rmtree, scratch, True)  # also when a measurement fails
game_binary = os.path.join(scratch, "spellbattle")
bare_binary = os.path.join(scratch, "bare_window")
shutil.copy2(os.path.join(build, "spellbattle"), game_binary)
shutil.copy2(os.path.join(build, "bench", "bare_window"), bare_binary)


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

    def __init__(self, argv, title, env=None, prefix=False):
        self.title = title
        self.prefix = prefix  # dosbox puts its speed and program after a fixed start
        self.spawned = now_ms()
        self.process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, env=env, cwd=scratch)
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
                self.window = display.find_window(self.title, self.prefix)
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

    def grab_all(self):
        return display.grab(self.window, *self.rect)

    def screen_text(self):
        """The window decoded into 25 text lines (tools/screen_to_text.py)."""
        x, y, w, h = self.rect
        ppm = xwindow.to_ppm(self.grab_all(), w, h, x, y, WIDTH, HEIGHT)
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


# ---------------------------------------------------------------- key to changed pixels

def changed_lines(before, after, width):
    """Indexes of the pixel lines that differ between two grabs of the same size."""
    row = width * 4
    return {r for r in range(len(before) // row) if before[r * row:(r + 1) * row] != after[r * row:(r + 1) * row]}


def lines_changing_alone(w, seconds=1.5):
    """Window lines (in grab coordinates) that change with no key pressed, such as those
    of a blinking cursor: a press is told by the other lines."""
    width = w.rect[2]
    first = w.grab_all()
    alone = set()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        time.sleep(0.02)
        alone |= changed_lines(first, w.grab_all(), width)
    return alone


def key_latencies(w, keys, rng, band=None, targets=None):
    """Milliseconds from each of the presses (keys in turn, each after a random 100-150 ms
    pause) until the watched pixels first differ from just before the press. The watched
    band of window lines is the given one, or else the lines that a first, untimed press
    of keys[0] changed; lines that change on their own are left out. With targets (one
    picture of the band per key) each press must also settle on its key's picture."""
    x, y, width, height = w.rect
    alone = lines_changing_alone(w)
    if band is None:
        before = w.grab_all()
        display.key(keys[0])
        time.sleep(0.5)
        changed = changed_lines(before, w.grab_all(), width)
        pressed = changed - alone
        if not pressed:
            raise RuntimeError(f"{w.title}: a key press changed no line of the window "
                               f"({len(changed)} changed, all among the {len(alone)} that change on their own)")
        band = (y + min(pressed), y + max(pressed) + 1)
    top, bottom = band
    row = width * 4
    watched = [r - top for r in range(top, bottom) if r - y not in alone]
    if not watched:
        raise RuntimeError(f"{w.title}: every watched line changes on its own")

    def look():
        pixels = display.grab(w.window, x, top, width, bottom - top)
        if pixels is None:
            raise RuntimeError(f"{w.title}: window gone")
        return b"".join(pixels[r * row:(r + 1) * row] for r in watched)

    latencies = []
    for n in range(presses):
        key = keys[n % len(keys)]
        # A random pause spreads the presses over the phases of any timer in the program.
        time.sleep(0.1 + rng.random() * 0.05)
        before = look()
        t0 = now_ms()
        display.key(key)
        while look() == before:
            if now_ms() - t0 > 2000:
                raise RuntimeError(f"{w.title}: key {key!r} changed nothing within 2 s")
            time.sleep(0.0005)
        latencies.append(now_ms() - t0)
        if targets:
            target = b"".join(targets[key][r * row:(r + 1) * row] for r in watched)
            while look() != target:
                if now_ms() - t0 > 2000:
                    raise RuntimeError(f"{w.title}: key {key!r} did not show its picture within 2 s")
                time.sleep(0.001)
    return latencies


# ---------------------------------------------------------------- CPU and wake-ups

def thread_times(pid):
    """{tid: (comm, cpu seconds, voluntary switches, preemptions)} for every thread of the
    process. A voluntary context switch is the thread going to sleep, so between two
    readings it counts the thread's wake-ups."""
    result = {}
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            with open(f"{task}/stat") as f:
                stat = f.read()
            voluntary = preempted = 0
            with open(f"{task}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        voluntary = int(line.split()[1])
                    elif line.startswith("nonvoluntary_ctxt_switches:"):
                        preempted = int(line.split()[1])
        except OSError:
            continue
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat.rsplit(")", 1)[1].split()
        cpu = (int(fields[11]) + int(fields[12])) / ticks
        try:  # nanoseconds on the CPU: the 10 ms ticks of stat are 0.1 % of 10 s, too coarse
            with open(f"{task}/schedstat") as f:
                cpu = int(f.read().split()[0]) / 1e9
        except (OSError, ValueError, IndexError):
            pass
        result[int(os.path.basename(task))] = (comm, cpu, voluntary, preempted)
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


class Idle:
    """Figures of one idle interval: % of one core and wake-ups per second of the whole
    process (summed over its threads), the same per thread label, and the X server's %."""

    def __init__(self, cpu, wakes, split, server):
        self.cpu, self.wakes, self.split, self.server = cpu, wakes, split, server


def idle(pid, seconds, runtime_threads=False):
    x0 = process_cpu(xvfb_pid) if xvfb_pid else 0.0
    t0, w0 = thread_times(pid), time.monotonic()
    time.sleep(seconds)
    t1, w1 = thread_times(pid), time.monotonic()
    x1 = process_cpu(xvfb_pid) if xvfb_pid else 0.0
    span = w1 - w0
    labels = thread_labels(pid, t1.keys()) if runtime_threads else {}
    split, cpu_sum, wakes_sum = {}, 0.0, 0
    for tid, (comm, cpu, voluntary, preempted) in t1.items():
        _, cpu_before, voluntary_before, preempted_before = t0.get(tid, (comm, 0.0, 0, 0))
        cpu_sum += cpu - cpu_before
        wakes_sum += voluntary - voluntary_before
        entry = split.setdefault(labels.get(tid, comm), [0.0, 0.0, 0.0])
        entry[0] += 100.0 * (cpu - cpu_before) / span
        entry[1] += (voluntary - voluntary_before) / span
        entry[2] += (preempted - preempted_before) / span
    return Idle(100.0 * cpu_sum / span, wakes_sum / span, split, 100.0 * (x1 - x0) / span)


def add_split(total, split, runs_count):
    for k, values in split.items():
        entry = total.setdefault(k, [0.0, 0.0, 0.0])
        for i, v in enumerate(values):
            entry[i] += v / runs_count


def print_split(name, split, runs_count):
    print(f"  per thread, {name} (mean of {runs_count} runs: % of one core, wake-ups per s, preemptions per s):")
    for k, (cpu, wakes, preempted) in sorted(split.items(), key=lambda kv: (-kv[1][0], -kv[1][1])):
        print(f"    {k:<16} {cpu:6.3f} %  {wakes:7.1f}/s  {preempted:6.1f}/s")


# ---------------------------------------------------------------- measurements

print(f"machine: {os.cpu_count()} cores, load average {load_average()} at start")

# 1. Start-up to the first picture, game and reference interleaved so both see the same
#    load; the first pair warms the caches (shader cache, page cache) and is not counted.
game_first, game_mapped, bare_first, bare_mapped, bare_hwm = [], [], [], [], []
driver_threads = set()
for i in range(runs + 1):
    pair = [(game_binary, GAME_TITLE), (bare_binary, BARE_TITLE)]
    for binary, title in (pair if i % 2 == 0 else pair[::-1]):  # neither always goes first
        w = Watched([binary], title)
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

# 2. Rounds of sessions. Each program is alone on the screen while it is measured (no
#    window manager: windows would overlap at the top left and hide each other's pixels).
rng = random.Random(1)
game_latencies, game_settled, first_latencies = [], [], []
recorded_latencies = []  # the same presses with --record (side by side with game_latencies)
menu_idle, battle_idle, game_hwm = [], [], []
menu_split, battle_split = {}, {}


def first_press(w):
    """The first key after start-up, as soon as the menu can be read: "q" at the spell
    menu, timed until the selection line changes."""
    w.wait_for_text("---spell selected:")
    display.focus(w.window)
    before = w.row_pixels(SELECTED_ROW)
    t0 = now_ms()
    display.key("q")
    while w.row_pixels(SELECTED_ROW) == before:
        if now_ms() - t0 > 2000:
            raise RuntimeError("the first key changed nothing within 2 s")
        time.sleep(0.0005)
    first_latencies.append(now_ms() - t0)
    w.wait_for_text("---spell selected: HEAL-")


def first_press_session():
    w = Watched([game_binary], GAME_TITLE)
    try:
        w.wait_for_picture()
        first_press(w)
    finally:
        stop(w.process)


def game_session(first, record=None):
    w = Watched([game_binary] + (["--record", record] if record else []), GAME_TITLE)
    try:
        w.wait_for_picture()
        first_press(w)
        if first:
            # Settled pictures of the selection line for HEAL and HURT; each timed press
            # must end on the picture of the spell it selects.
            time.sleep(0.3)
            heal = w.row_pixels(SELECTED_ROW)
            display.key("e")
            w.wait_for_text("---spell selected: HURT-")
            time.sleep(0.3)
            hurt = w.row_pixels(SELECTED_ROW)
            if heal == hurt:
                raise RuntimeError("the selection line looks the same for HEAL and HURT")
            band = (SELECTED_ROW * CELL_H, (SELECTED_ROW + 1) * CELL_H)
            (recorded_latencies if record else game_latencies).extend(
                key_latencies(w, ["q", "e"], rng, band, {"q": heal, "e": hurt}))
        if record:
            return
        time.sleep(1.0)
        menu = idle(w.process.pid, IDLE_SECONDS, runtime_threads=True)
        menu_idle.append(menu)
        add_split(menu_split, menu.split, idle_runs)
        for key in ["q", "1", "t", "2", "x"]:
            display.key(key)
            time.sleep(0.3)
        w.wait_for_text("3 - attack")
        time.sleep(1.0)
        battle = idle(w.process.pid, IDLE_SECONDS, runtime_threads=True)
        battle_idle.append(battle)
        add_split(battle_split, battle.split, idle_runs)
        game_hwm.append(vm_hwm_kib(w.process.pid) / 1024)
    finally:
        stop(w.process)


def bare_idle_session(figures):
    w = Watched([bare_binary], BARE_TITLE)
    try:
        w.wait_for_picture()
        time.sleep(1.0)
        figures["idle"].append(idle(w.process.pid, IDLE_SECONDS))
    finally:
        stop(w.process)


DOSBOX_CONF = os.path.join(scratch, "dosbox.conf")
with open(DOSBOX_CONF, "w") as f:
    # SDL surface output (no OpenGL); no sound device under Xvfb; everything else default.
    f.write("[sdl]\noutput=surface\n[mixer]\nnosound=true\n")
peer_env = dict(os.environ, HOME=scratch)  # dosbox writes its own settings under HOME
peer_env.pop("ENV", None)
PEERS = [
    # name, command, window title, title is a prefix, environment, wait for the prompt
    ("xterm", ["xterm", "-geometry", "80x25", "-T", "bench xterm", "-e", "sh"], "bench xterm", False, peer_env, 1.0),
    ("dosbox", ["dosbox", "-conf", DOSBOX_CONF], "DOSBox", True, dict(peer_env, SDL_VIDEODRIVER="x11"), 2.0),
]


def peer_session(peer, figures, first):
    name, argv, title, prefix, env, settle = peer
    w = Watched(argv, title, env, prefix)
    try:
        w.wait_for_picture()
        time.sleep(settle)
        if w.process.poll() is not None:
            raise RuntimeError(f"exited with {w.process.returncode}")
        # Toolkits map a small window first and size it afterwards.
        w.rect = display.visible_rect(w.window)
        display.focus(w.window)
        if first:
            figures["latency"].extend(key_latencies(w, ["q", "e"], rng))
        time.sleep(1.0)
        figures["idle"].append(idle(w.process.pid, IDLE_SECONDS))
        figures["hwm"].append(vm_hwm_kib(w.process.pid) / 1024)
    finally:
        stop(w.process)


peer_figures = {name: {"latency": [], "idle": [], "hwm": [], "failed": None} for name, *_ in PEERS}
bare_figures = {"idle": []}
for peer in PEERS:
    if shutil.which(peer[1][0]) is None:
        peer_figures[peer[0]]["failed"] = "not installed"
        print(f"{peer[0]}: not installed, not measured")
for _ in range(first_press_runs):
    first_press_session()
for session in range(idle_runs):
    game_session(session == 0)
    if session == 0:
        game_session(True, os.path.join(scratch, "bench.replay"))
    bare_idle_session(bare_figures)
    for peer in PEERS:
        figures = peer_figures[peer[0]]
        if figures["failed"]:
            continue
        try:
            peer_session(peer, figures, session == 0)
        except (RuntimeError, OSError) as e:
            figures["failed"] = str(e)
            print(f"{peer[0]}: not measured further: {e}")


def idle_text(runs_list):
    cpu = [r.cpu for r in runs_list]
    wakes = [r.wakes for r in runs_list]
    return (f"CPU {median_text(cpu, '% of one core', 3)}; "
            f"wake-ups {median_text(wakes, '/s', 1)}")


print(f"key to changed pixels, game (menu)   : {median_text(game_latencies, 'ms')}")
print("  presses (ms): " + " ".join(f"{v:.1f}" for v in game_latencies))
print(f"key to changed pixels, with --record : {median_text(recorded_latencies, 'ms')}")
print("  presses (ms): " + " ".join(f"{v:.1f}" for v in recorded_latencies))
print(f"  first key after start-up           : {median_text(first_latencies, 'ms')}")
print("  first presses (ms): " + " ".join(f"{v:.1f}" for v in first_latencies))
print(f"idle at the spell menu               : {idle_text(menu_idle)}")
print(f"idle at the battle screen            : {idle_text(battle_idle)}")
for name, split, runs_list in (("spell menu", menu_split, menu_idle), ("battle screen", battle_split, battle_idle)):
    print_split(f"at the {name}", split, len(runs_list))
    if xvfb_pid:
        print(f"    (the X server meanwhile: median {statistics.median(r.server for r in runs_list):.2f} % of one core)")
print(f"peak resident memory, game (battle)  : {median_text(game_hwm, 'MiB')}")
print("  per session (the first one also ran the key presses): " + " ".join(f"{v:.1f}" for v in game_hwm))
print(f"peak resident memory, reference      : {median_text(bare_hwm, 'MiB')}")
print(f"idle, reference window               : {idle_text(bare_figures['idle'])}")
for name, figures in peer_figures.items():
    if figures["latency"]:
        print(f"key to changed pixels, {name:<14}: {median_text(figures['latency'], 'ms')}")
        print("  presses (ms): " + " ".join(f"{v:.1f}" for v in figures["latency"]))
    if figures["idle"]:
        print(f"idle, {name:<31}: {idle_text(figures['idle'])}")
        split = {}
        for r in figures["idle"]:
            add_split(split, r.split, len(figures["idle"]))
        print_split(name, split, len(figures["idle"]))
    if figures["hwm"]:
        print(f"peak resident memory, {name:<15}: {median_text(figures['hwm'], 'MiB')}")
    if figures["failed"]:
        print(f"{name}: {figures['failed']}")

# 3. Micro-benchmarks.
print("micro-benchmarks (Google Benchmark, --benchmark_min_time=0.1):")
for exe in sorted(glob.glob(os.path.join(build, "bench", "*_bench"))):
    out = subprocess.run([exe, "--benchmark_min_time=0.1"], capture_output=True, text=True)
    print(f"== {os.path.basename(exe)}")
    for line in out.stdout.splitlines():
        print("  " + line)
    if out.returncode != 0:
        print(f"  (exit code {out.returncode}) {out.stderr.strip()}")

print(f"load average {load_average()} at the end")


# Side by side: medians over the sessions; "-" where a figure does not apply or failed.
def cell(values, fmt):
    return fmt.format(statistics.median(values)) if values else "-"


def latency_cell(values):
    if not values:
        return "-"
    return f"{statistics.median(values):.1f} ({min(values):.1f}-{max(values):.1f})"


print()
print("| program | key to changed pixels, ms: median (min-max) | idle CPU, % of a core | idle wake-ups/s "
      "| start-up to first picture | peak RSS |")
print("|---|---|---|---|---|---|")
print(f"| spellbattle, spell menu | {latency_cell(game_latencies)} | {cell([r.cpu for r in menu_idle], '{:.3f}')} "
      f"| {cell([r.wakes for r in menu_idle], '{:.1f}')} | {cell(game_first, '{:.1f} ms')} "
      f"| {cell(game_hwm, '{:.1f} MiB')} |")
print(f"| spellbattle, battle screen | - | {cell([r.cpu for r in battle_idle], '{:.3f}')} "
      f"| {cell([r.wakes for r in battle_idle], '{:.1f}')} | - | - |")
print(f"| bare freeglut window | - | {cell([r.cpu for r in bare_figures['idle']], '{:.3f}')} "
      f"| {cell([r.wakes for r in bare_figures['idle']], '{:.1f}')} | {cell(bare_first, '{:.1f} ms')} "
      f"| {cell(bare_hwm, '{:.1f} MiB')} |")
for name, figures in peer_figures.items():
    if figures["failed"] and not figures["idle"]:
        print(f"| {name} | not measured: {figures['failed']} | | | | |")
        continue
    print(f"| {name} | {latency_cell(figures['latency'])} | {cell([r.cpu for r in figures['idle']], '{:.3f}')} "
          f"| {cell([r.wakes for r in figures['idle']], '{:.1f}')} | - | {cell(figures['hwm'], '{:.1f} MiB')} |")

g, b = statistics.median(game_first), statistics.median(bare_first)
ratios = [f"start-up game/bare window {g / b:.2f}",
          f"peak RSS game/bare window {statistics.median(game_hwm) / statistics.median(bare_hwm):.2f}"]
for name, figures in peer_figures.items():
    if figures["latency"]:
        ratios.append(f"key to changed pixels game/{name} "
                      f"{statistics.median(game_latencies) / statistics.median(figures['latency']):.2f}")
print("ratios of the medians: " + ", ".join(ratios))

# Budgets. The worst press counts the first keys after start-up too.
latency_median, latency_worst = statistics.median(game_latencies), max(game_latencies + first_latencies)
rows = [
    ("start-up to first picture (game)", f"{g:.1f} ms", f"<= {1.1 * b:.1f} ms (reference + 10%)", g <= 1.1 * b),
    ("start-up to first picture (reference)", f"{b:.1f} ms", "-", None),
    ("runtime start-up work before window", f"{statistics.median(probe_own):.2f} ms", "< 30 ms",
     statistics.median(probe_own) < 30),
    ("key to changed pixels (menu)", f"{latency_median:.1f} ms", "<= 5 ms", latency_median <= 5),
    ("key to changed pixels, first after start-up", f"{statistics.median(first_latencies):.1f} ms "
     f"(max {max(first_latencies):.1f})", "-", None),
    (f"key to changed pixels, worst of {len(game_latencies) + len(first_latencies)} (first keys included)",
     f"{latency_worst:.1f} ms (max)", "<= 15 ms", latency_worst <= 15),
]
for name, runs_list in (("spell menu", menu_idle), ("battle screen", battle_idle)):
    cpu = statistics.median(r.cpu for r in runs_list)
    wakes = statistics.median(r.wakes for r in runs_list)
    rows.append((f"idle CPU, {name}", f"{cpu:.3f} %", "<= 0.1 %", cpu <= 0.1))
    rows.append((f"idle wake-ups, {name}", f"{wakes:.1f}/s", "<= 5/s", wakes <= 5))
rows += [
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
