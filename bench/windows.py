"""Measures the Windows build under wine next to a bare WGL window under wine.

Called by bench/run.sh:  windows.py BENCH_BUILD_DIR RUNS
(the Windows build in BENCH_BUILD_DIR/windows with spellbattle.exe and bench/bare_wgl_window.exe;
the wine prefix BENCH_BUILD_DIR/wine-prefix, made on first use and kept across runs).

On an X server of its own (Xvfb -br, display :150-:199 or WINE_BENCH_DISPLAY) with openbox
(wine's windows get keys only from a window manager), and with the prefix's wine server
kept running (`wineserver -p`), so that starting a program is not starting wine:
  1. start-up: process start until the window shows a picture (its pixels are no longer all
     one colour), the game and bench/programs/bare_wgl_window.cpp in turn, RUNS each after
     one warm-up pair;
  2. rounds of sessions, game then bare window:
     - key to changed pixels: an XTEST press until the watched pixel lines first differ
       (the game: "q" and "e" in turn at the spell menu, watching the "---spell selected:"
       line, each press settling on HEAL or HURT; the bare window: any key, watching the
       same lines, each press settling on the other of its two pictures);
     - idle 10 s (the game at the spell menu, the bare window after its picture): CPU and
       wake-ups (voluntary context switches of all its threads) per second of the program's
       own Linux process, with the wine server and wine's other processes beside it;
and ends with the table "figure | median | budget | met?" and the ratios.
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
from figures import load_average, median_text, now_ms, process_figures  # noqa: E402

bench_build = os.path.abspath(sys.argv[1])
runs = int(sys.argv[2])
idle_runs = int(os.environ.get("IDLE_RUNS", "3"))
presses = int(os.environ.get("PRESSES", "15"))
source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
windows_build = os.path.join(bench_build, "windows")
prefix = os.path.join(bench_build, "wine-prefix")

GAME_TITLE, BARE_TITLE = "Untitled", "bare wgl window"
GAME_EXE, BARE_EXE = "spellbattle.exe", "bare_wgl_window.exe"
WIDTH, HEIGHT, CELL_H = 640, 400, 16
SELECTED_ROW = 11  # 0-based text row of "---spell selected: ..." on the menu
BAND = (SELECTED_ROW * CELL_H, (SELECTED_ROW + 1) * CELL_H)
IDLE_SECONDS = 10.0
TIMEOUT = 30.0


# ---------------------------------------------------------------- X server, window manager, wine

def free_display():
    asked = os.environ.get("WINE_BENCH_DISPLAY")
    if asked:
        return asked
    for n in range(150, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return f":{n}"
    raise RuntimeError("no free X display number in 150-199")


display_name = free_display()
# -br: a black root, so nothing but the program's own picture counts as one.
xvfb = subprocess.Popen(["Xvfb", display_name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-br"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
started = []  # our own processes, ended at exit in reverse order


def end_started():
    for process in reversed(started):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


atexit.register(end_started)
started.append(xvfb)
for _ in range(100):
    if os.path.exists(f"/tmp/.X11-unix/X{display_name[1:]}"):
        break
    time.sleep(0.05)
time.sleep(0.2)
if xvfb.poll() is not None:  # the display is another's: never measure on it
    raise SystemExit(f"windows: Xvfb {display_name} did not start (exit code {xvfb.returncode})")
env = dict(os.environ, DISPLAY=display_name, WINEPREFIX=prefix, WINEDEBUG="-all",
           WINEDLLOVERRIDES="mscoree,mshtml=")
# openbox gets no WINEPREFIX: the processes of the prefix are found by it.
started.append(subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=display_name),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
display = xwindow.Display(display_name)


def wine_tool(*argv):
    subprocess.run(list(argv), env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


if not os.path.exists(os.path.join(prefix, "system.reg")):
    print(f"making the wine prefix {prefix} (once, about 20 s)")
    # A message about syswow64\rundll32.exe is harmless: no 32-bit wine is installed.
    wine_tool("wineboot", "-i")
    wine_tool("wineserver", "-w")
# A server left from an earlier run may hold a desktop without this X display: a new one,
# kept running until the end, so that each program start is only the program's.
wine_tool("wineserver", "-k")
wine_tool("wineserver", "-w")
wine_tool("wineserver", "-p")
atexit.register(wine_tool, "wineserver", "-k")

# The game creates HIWINS.DAT next to itself: run copies from a scratch folder.
scratch = tempfile.mkdtemp(prefix="sb_bench_wine_")
atexit.register(shutil.rmtree, scratch, True)
for exe, built in ((GAME_EXE, GAME_EXE), (BARE_EXE, os.path.join("bench", BARE_EXE))):
    shutil.copy2(os.path.join(windows_build, built), os.path.join(scratch, exe))


# ---------------------------------------------------------------- processes

def read_environ(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            return f.read().split(b"\0")
    except OSError:
        return []


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def prefix_processes():
    """{pid: comm} of every process running in this wine prefix (by its WINEPREFIX), the
    wine server included."""
    mark = f"WINEPREFIX={prefix}".encode()
    found = {}
    for entry in glob.glob("/proc/[0-9]*"):
        pid = int(os.path.basename(entry))
        if mark in read_environ(pid):
            found[pid] = comm(pid)
    return found


def program_pid(process, exe):
    """The Linux process that runs the .exe. `wine` is a script that execs the loader,
    which execs the program in the same process, whose name then is the .exe's (the
    kernel keeps 15 characters); where that chain differs, the prefix's process with
    that name."""
    name = exe[:15]
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        if comm(process.pid) == name:
            return process.pid
        for pid, shown in prefix_processes().items():
            if shown == name:
                return pid
        time.sleep(0.01)
    raise RuntimeError(f"no process named {name}")


def stop(process):
    if process.poll() is None:
        process.kill()
        process.wait()


# ---------------------------------------------------------------- window watching

class Watched:
    """A program started under wine and its window."""

    def __init__(self, exe, title, extra_env=None):
        self.exe, self.title = exe, title
        self.spawned = now_ms()
        self.process = subprocess.Popen(["wine", os.path.join(scratch, exe)], cwd=scratch,
                                        env=dict(env, **(extra_env or {})),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.window = 0
        self.found_ms = None    # first time the window was seen on the X server (named)
        self.mapped_ms = None   # first time the window's pixels could be read
        self.picture_ms = None  # first time they were not all of one colour

    def wait_for_picture(self):
        """Polls about every millisecond, once the window is found, until it shows more
        than one colour (an unpainted window, black or filled with a background, does not
        count)."""
        deadline = self.spawned + TIMEOUT * 1000
        next_search = 0.0
        while now_ms() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"{self.title}: exited with {self.process.returncode} before its first frame")
            if not self.window and now_ms() >= next_search:
                # openbox puts the program's window inside a frame of its own. A search of the
                # whole tree costs the X server dozens of requests, which wine's start-up
                # needs too: one every 10 ms (the picture comes hundreds of ms later).
                self.window = display.find_window(self.title, deep=True)
                next_search = now_ms() + 10
                if self.window:
                    self.found_ms = now_ms() - self.spawned
            if self.window:
                pixels = display.grab(self.window, 0, 0, WIDTH, HEIGHT)
                if pixels is not None:
                    t = now_ms()
                    if self.mapped_ms is None:
                        self.mapped_ms = t - self.spawned
                    if pixels.count(pixels[:4]) != len(pixels) // 4:
                        self.picture_ms = t - self.spawned
                        return
            time.sleep(0.001)
        raise RuntimeError(f"{self.title}: no picture within {TIMEOUT} s")

    def activate(self):
        subprocess.run(["xdotool", "windowactivate", "--sync", str(self.window)], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)

    def band(self):
        pixels = display.grab(self.window, 0, BAND[0], WIDTH, BAND[1] - BAND[0])
        if pixels is None:
            raise RuntimeError(f"{self.title}: window gone")
        return pixels

    def screen_text(self):
        """The window decoded into 25 text lines (tools/screen_to_text.py)."""
        path = os.path.join(scratch, "shot.ppm")
        with open(path, "wb") as f:
            f.write(xwindow.to_ppm(display.grab(self.window, 0, 0, WIDTH, HEIGHT), WIDTH, HEIGHT))
        return subprocess.run([sys.executable, os.path.join(source, "tools", "screen_to_text.py"), path],
                              capture_output=True, text=True).stdout

    def wait_for_text(self, text, seconds=10.0):
        deadline = time.monotonic() + seconds
        while True:
            shown = self.screen_text()
            if text in shown:
                return
            if time.monotonic() > deadline:
                raise RuntimeError(f"{self.title}: {text!r} not shown; the screen reads:\n{shown}")
            time.sleep(0.1)

    def wait_for_band(self, target, what, seconds=5.0):
        deadline = time.monotonic() + seconds
        while self.band() != target:
            if time.monotonic() > deadline:
                raise RuntimeError(f"{self.title}: {what} not shown within {seconds} s")
            time.sleep(0.005)


def key_latencies(w, pid, keys, targets, rng, label):
    """Milliseconds from each press (keys[n % 2], after a random 100-150 ms pause) until
    the watched band first differs from just before it; press n must then settle on
    targets[n % 2]. Also notes the program's CPU time and wake-ups per press."""
    latencies = []
    cpu0, wakes0 = process_figures(pid)
    for n in range(presses):
        key, target = keys[n % len(keys)], targets[n % len(targets)]
        time.sleep(0.1 + rng.random() * 0.05)
        before = w.band()
        t0 = now_ms()
        display.key(key)
        while w.band() == before:
            if now_ms() - t0 > 2000:
                raise RuntimeError(f"{w.title}: key {key!r} changed nothing within 2 s")
            time.sleep(0.0005)
        latencies.append(now_ms() - t0)
        w.wait_for_band(target, f"the picture after key {key!r}", 2.0)
    cpu1, wakes1 = process_figures(pid)
    per_press[label] = (1000.0 * (cpu1 - cpu0) / presses, (wakes1 - wakes0) / presses)
    return latencies


# ---------------------------------------------------------------- CPU and wake-ups

class Idle:
    """% of one core and wake-ups per second: the program's own process, the wine server,
    wine's other processes of the prefix (explorer's desktop, services, devices) and the
    X server."""

    def __init__(self, program, server, others, xserver, by_name):
        self.cpu, self.wakes = program
        self.server_cpu, self.server_wakes = server
        self.others_cpu, self.others_wakes = others
        self.xserver_cpu = xserver
        self.by_name = by_name  # {name: (% of a core, wake-ups/s)} of wine's other processes


def idle(pid, seconds):
    others = {p: name for p, name in prefix_processes().items() if p != pid}
    server = [p for p, name in others.items() if name.startswith("wineserver")]
    rest = [p for p in others if p not in server]
    groups = [[pid], server, rest, [xvfb.pid]]
    before = [[process_figures(p) for p in g] for g in groups]
    w0 = time.monotonic()
    time.sleep(seconds)
    span = time.monotonic() - w0
    after = [[process_figures(p) for p in g] for g in groups]
    rates = []
    for b, a in zip(before, after):
        cpu = sum(x[0] - y[0] for x, y in zip(a, b))
        wakes = sum(x[1] - y[1] for x, y in zip(a, b))
        rates.append((100.0 * cpu / span, wakes / span))
    by_name = {}
    for p, b, a in zip(rest, before[2], after[2]):
        cpu, wakes = by_name.get(others[p], (0.0, 0.0))
        by_name[others[p]] = (cpu + 100.0 * (a[0] - b[0]) / span, wakes + (a[1] - b[1]) / span)
    return Idle(rates[0], rates[1], rates[2], rates[3][0], by_name)


# ---------------------------------------------------------------- measurements

print(f"windows: {os.cpu_count()} cores, load average {load_average()} at start; "
      f"{subprocess.run(['wine', '--version'], capture_output=True, text=True, env=env).stdout.strip()}, "
      f"Xvfb {display_name} with openbox, prefix {prefix}")

# 1. Start-up, game and bare window in turn; the first pair (which also starts wine's
#    desktop and services in the prefix) is not counted.
first = {GAME_TITLE: [], BARE_TITLE: []}
found = {GAME_TITLE: [], BARE_TITLE: []}
mapped = {GAME_TITLE: [], BARE_TITLE: []}
pair = [(GAME_EXE, GAME_TITLE), (BARE_EXE, BARE_TITLE)]
for i in range(runs + 1):
    for exe, title in (pair if i % 2 == 0 else pair[::-1]):
        w = Watched(exe, title)
        try:
            w.wait_for_picture()
        finally:
            stop(w.process)
        if i > 0:
            first[title].append(w.picture_ms)
            found[title].append(w.found_ms)
            mapped[title].append(w.mapped_ms)
        time.sleep(0.3)
for name, title in (("game      ", GAME_TITLE), ("bare WGL  ", BARE_TITLE)):
    print(f"start-up to first picture, {name}: {median_text(first[title], 'ms')}")
    print(f"  until the X window is there        : {median_text(found[title], 'ms')}")
    print(f"  from then until it can be read     : "
          f"{median_text([m - f for f, m in zip(found[title], mapped[title])], 'ms')}")
    print(f"  from then to first picture         : "
          f"{median_text([f - m for f, m in zip(first[title], mapped[title])], 'ms')}")

# 2. Rounds of sessions: keys in the first, idle in all.
rng = random.Random(1)
GDI_TITLE = "game drawing with GDI"
latencies = {GAME_TITLE: [], BARE_TITLE: [], GDI_TITLE: []}
idles = {GAME_TITLE: [], BARE_TITLE: []}
pids_seen = set()
per_press = {}  # title: (CPU ms, wake-ups) of the program per timed key press


def game_session(with_keys, gdi=False):
    """A game session: the timed keys (with_keys) and the idle interval; with gdi, only the
    keys, with the frames drawn through GDI (SB_WIN32_GDI=1) instead of GL."""
    w = Watched(GAME_EXE, GAME_TITLE, {"SB_WIN32_GDI": "1"} if gdi else None)
    title = GDI_TITLE if gdi else GAME_TITLE
    try:
        w.wait_for_picture()
        pid = program_pid(w.process, GAME_EXE)
        pids_seen.add(("game", pid, w.process.pid))
        w.activate()
        w.wait_for_text("---spell selected:")
        if with_keys:
            # Settled pictures of the selection line for HEAL and HURT.
            display.key("q")
            w.wait_for_text("---spell selected: HEAL-")
            time.sleep(0.3)
            heal = w.band()
            display.key("e")
            w.wait_for_text("---spell selected: HURT-")
            time.sleep(0.3)
            hurt = w.band()
            if heal == hurt:
                raise RuntimeError("the selection line looks the same for HEAL and HURT")
            latencies[title].extend(key_latencies(w, pid, ["q", "e"], [heal, hurt], rng, title))
        if gdi:
            return
        time.sleep(1.0)
        idles[GAME_TITLE].append(idle(pid, IDLE_SECONDS))
        w.wait_for_text("---spell selected:")  # still at the spell menu
    finally:
        stop(w.process)


def bare_session(with_keys):
    w = Watched(BARE_EXE, BARE_TITLE)
    try:
        w.wait_for_picture()
        pid = program_pid(w.process, BARE_EXE)
        pids_seen.add(("bare", pid, w.process.pid))
        w.activate()
        if with_keys:
            time.sleep(0.3)
            plain = w.band()
            display.key("q")
            time.sleep(0.3)
            other = w.band()
            if plain == other:
                raise RuntimeError("the bare window's picture did not change on a key")
            display.key("q")
            w.wait_for_band(plain, "the first picture again")
            latencies[BARE_TITLE].extend(key_latencies(w, pid, ["q", "e"], [other, plain], rng, BARE_TITLE))
        time.sleep(1.0)
        idles[BARE_TITLE].append(idle(pid, IDLE_SECONDS))
    finally:
        stop(w.process)


for session in range(idle_runs):
    game_session(session == 0)
    bare_session(session == 0)
    if session == 0:
        game_session(True, gdi=True)

for who, pid, spawned in sorted({who: (who, pid, spawned) for who, pid, spawned in pids_seen}.values()):
    print(f"{who}: the .exe ran as Linux process {pid} ({'the spawned wine process itself' if pid == spawned else f'not the spawned {spawned}'})")
for name, title in (("game (menu)", GAME_TITLE), ("bare WGL   ", BARE_TITLE),
                    ("game with GDI (SB_WIN32_GDI=1, menu)", GDI_TITLE)):
    print(f"key to changed pixels, {name}: {median_text(latencies[title], 'ms')}")
    print("  presses (ms): " + " ".join(f"{v:.1f}" for v in latencies[title]))
    print(f"  per press, the program's process: {per_press[title][0]:.2f} ms of CPU, "
          f"{per_press[title][1]:.1f} wake-ups (all its threads)")
for name, title in (("game at the spell menu", GAME_TITLE), ("bare WGL window", BARE_TITLE)):
    rows = idles[title]
    print(f"idle, {name}: program CPU {median_text([r.cpu for r in rows], '%', 3)}; "
          f"wake-ups {median_text([r.wakes for r in rows], '/s')}")
    print(f"  meanwhile wine server: CPU {statistics.median(r.server_cpu for r in rows):.3f} %, "
          f"{statistics.median(r.server_wakes for r in rows):.1f} wake-ups/s; wine's other processes: "
          f"CPU {statistics.median(r.others_cpu for r in rows):.3f} %, "
          f"{statistics.median(r.others_wakes for r in rows):.1f}/s; "
          f"X server CPU {statistics.median(r.xserver_cpu for r in rows):.3f} %")
    names = sorted({n for r in rows for n in r.by_name})
    print("  wine's other processes (median % of a core, wake-ups/s): " + ", ".join(
        f"{n} {statistics.median(r.by_name.get(n, (0, 0))[0] for r in rows):.3f} % "
        f"{statistics.median(r.by_name.get(n, (0, 0))[1] for r in rows):.1f}/s" for n in names))
print(f"windows: load average {load_average()} at the end")


def latency_cell(values):
    return f"{statistics.median(values):.1f} ms ({min(values):.1f}-{max(values):.1f})"


g, b = statistics.median(first[GAME_TITLE]), statistics.median(first[BARE_TITLE])
gk, bk = statistics.median(latencies[GAME_TITLE]), statistics.median(latencies[BARE_TITLE])
g_cpu = statistics.median(r.cpu for r in idles[GAME_TITLE])
b_cpu = statistics.median(r.cpu for r in idles[BARE_TITLE])
g_wakes = statistics.median(r.wakes for r in idles[GAME_TITLE])
b_wakes = statistics.median(r.wakes for r in idles[BARE_TITLE])
print()
print(f"ratios of the medians: start-up game/bare WGL window {g / b:.2f}, "
      f"key to changed pixels game/bare WGL window {gk / bk:.2f}; of the fastest start-ups "
      f"(the least disturbed by other load): {min(first[GAME_TITLE]) / min(first[BARE_TITLE]):.2f}")
print()
print("| figure (under wine) | median | budget | met? |")
print("|---|---|---|---|")
table = [
    ("start-up to first picture (game)", f"{g:.1f} ms", f"<= {1.1 * b:.1f} ms (bare WGL window + 10%)",
     g <= 1.1 * b),
    ("start-up to first picture (bare WGL window)", f"{b:.1f} ms", "-", None),
    ("key to changed pixels (game, menu)", latency_cell(latencies[GAME_TITLE]), "<= 5 ms", gk <= 5),
    ("key to changed pixels (bare WGL window)", latency_cell(latencies[BARE_TITLE]), "-", None),
    ("key to changed pixels (game drawing with GDI, SB_WIN32_GDI=1)", latency_cell(latencies[GDI_TITLE]), "-",
     None),
    ("idle CPU of the program's process (game, spell menu)", f"{g_cpu:.3f} %", "<= 0.1 %", g_cpu <= 0.1),
    ("idle CPU of the program's process (bare WGL window)", f"{b_cpu:.3f} %", "-", None),
    ("idle wake-ups (game, spell menu / bare WGL window)", f"{g_wakes:.1f}/s / {b_wakes:.1f}/s", "-", None),
]
for name, value, budget, met in table:
    print(f"| {name} | {value} | {budget} | {'-' if met is None else ('yes' if met else 'NO')} |")
