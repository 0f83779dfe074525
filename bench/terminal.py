"""Measures the real `spellbattle --terminal` in a pseudo-terminal, read through a terminal
emulator (python3-pyte; run with /usr/bin/python3, which sees Debian's package).

Called by bench/run.sh:  terminal.py BUILD_DIR RUNS
  - start-up to the first full menu: from just before spawning until the emulated screen
    shows the whole spell menu;
  - key to changed screen: from writing the key to the pseudo-terminal until the first
    output bytes that change the emulated screen; "q" and "e" in turn at the spell menu,
    each after a random 100-150 ms pause, each checked to settle on its spell;
  - bytes written per menu key, everything the key made the program write;
  - idle over 10 s at the spell menu: CPU of the whole process and wake-ups (voluntary
    context switches summed over its threads) per second;
  - peak resident memory (VmHWM) at the menu, and how much of it is the X/GL libraries
    that the one binary links for the window;
  - beside them, the same program with --screen-reader in a pseudo-terminal: key to the
    first byte of the new lines, and the bytes a menu key makes it write (the menu is
    cleared and drawn anew at every key, so it is written whole).
Ends with the table "figure | median | budget | met?".
"""
import fcntl
import os
import pty
import random
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from figures import process_figures  # noqa: E402

build = os.path.abspath(sys.argv[1])
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
idle_runs = int(os.environ.get("IDLE_RUNS", "3"))
presses = int(os.environ.get("PRESSES", "15"))
IDLE_SECONDS = 10.0
TIMEOUT = 10.0
COLS, ROWS = 80, 25
MENU_FIRST, MENU_LAST = "PLAYER WINS 0 TIMES!!", "press x when done"
SELECTED_ROW = 11  # 0-based row of "---spell selected: ..."
SPELL_OF_KEY = {"q": "HEAL", "e": "HURT"}

# The game creates HIWINS.DAT next to itself: run a copy from a scratch folder.
scratch = tempfile.mkdtemp(prefix="sb_bench_terminal_")
binary = os.path.join(scratch, "spellbattle")
shutil.copy2(os.path.join(build, "spellbattle"), binary)
rng = random.Random(1)


class PtySession:
    """The program in a pseudo-terminal (self.process, self.master), read by read_once."""

    def settle(self, quiet=0.1):
        """Reads until nothing has come for `quiet` s; the byte count read."""
        total = 0
        while True:
            data, _ = self.read_once(quiet)
            if not data:
                return total
            total += len(data)

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        os.close(self.master)


class Session(PtySession):
    def __init__(self):
        self.screen = pyte.Screen(COLS, ROWS)
        self.stream = pyte.ByteStream(self.screen)
        self.master, slave = pty.openpty()
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        environment = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
        environment.pop("DISPLAY", None)
        environment.pop("COLORTERM", None)
        self.start = time.perf_counter()
        self.process = subprocess.Popen([binary, "--terminal"], stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
                                        env=environment, start_new_session=True, cwd=scratch)
        os.close(slave)

    def lines(self):
        return self.screen.display

    def read_once(self, timeout):
        """Feeds what arrives within `timeout` s; the bytes (b"" when nothing came) and when
        they were read. The time is taken before the emulator parses them: pyte takes
        milliseconds for a full screen, which the program is not to be charged with."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return b"", time.perf_counter()
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return b"", time.perf_counter()
        arrived = time.perf_counter()
        self.stream.feed(data)
        return data, arrived

    def wait_for(self, check, seconds=TIMEOUT):
        """When the bytes arrived that made `check` true of the screen."""
        end = time.perf_counter() + seconds
        arrived = time.perf_counter()
        while not check(self.lines()):
            left = end - time.perf_counter()
            if left <= 0:
                raise RuntimeError("timed out; the screen:\n" + "\n".join(self.lines()))
            _, arrived = self.read_once(left)
        return arrived



def full_menu(lines):
    return lines[0].startswith(MENU_FIRST) and lines[15].startswith(MENU_LAST)


def key_latency(s, key):
    """ms from writing the key to the first bytes that change the screen, and the bytes the key
    made the program write."""
    before = s.lines()
    written = time.perf_counter()
    os.write(s.master, key.encode())
    changed_at, total = None, 0
    end = written + TIMEOUT
    while changed_at is None:
        if time.perf_counter() > end:
            raise RuntimeError(f"key {key!r} changed nothing")
        data, arrived = s.read_once(end - time.perf_counter())
        total += len(data)
        if data and s.lines() != before:
            changed_at = arrived
    total += s.settle()
    if f"---spell selected: {SPELL_OF_KEY[key]}-" not in s.lines()[SELECTED_ROW]:
        raise RuntimeError(f"key {key!r} did not settle on {SPELL_OF_KEY[key]}:\n" + "\n".join(s.lines()))
    return 1000.0 * (changed_at - written), total


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def library_rss_kib(pid, names):
    """Resident KiB of the mappings of libraries whose file name starts with one of `names`."""
    total, counting = 0, False
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            fields = line.split()
            if "-" in fields[0] and len(fields) >= 5:
                path = fields[5] if len(fields) > 5 else ""
                counting = os.path.basename(path).startswith(names)
            elif counting and fields[0] == "Rss:":
                total += int(fields[1])
    return total


GUI_LIBRARIES = ("libX", "libxcb", "libGL", "libglut", "libOpenGL", "libGLU", "libGLEW", "libGLX",
                 "libGLdispatch", "libbsd", "libmd")

class ReaderSession(PtySession):
    """`spellbattle --screen-reader` in a pseudo-terminal: its lines read as bytes."""

    def __init__(self):
        self.master, slave = pty.openpty()
        environment = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
        environment.pop("DISPLAY", None)
        self.process = subprocess.Popen([binary, "--screen-reader"], stdin=slave, stdout=slave,
                                        stderr=subprocess.DEVNULL, env=environment, start_new_session=True,
                                        cwd=scratch)
        os.close(slave)
        self.text = b""

    def read_once(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return b"", time.perf_counter()
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return b"", time.perf_counter()
        arrived = time.perf_counter()
        self.text += data
        return data, arrived

    def wait_for(self, line, count):
        end = time.perf_counter() + TIMEOUT
        while self.text.count(line) < count:
            if time.perf_counter() > end:
                raise RuntimeError("timed out waiting for %r in the lines" % line)
            self.read_once(end - time.perf_counter())



def reader_key_latency(r, key):
    """ms from writing the key to the first bytes of the new lines, and all the bytes it made
    the program write."""
    selected = f"---spell selected: {SPELL_OF_KEY[key]}-".encode()
    before = r.text.count(selected)
    written = time.perf_counter()
    os.write(r.master, key.encode())
    data, arrived = r.read_once(TIMEOUT)
    if not data:
        raise RuntimeError(f"key {key!r} wrote no line")
    total = len(data)
    r.wait_for(selected, before + 1)
    total += r.settle()
    return 1000.0 * (arrived - written), total


startup_ms, latencies, key_bytes = [], [], []
reader_latencies, reader_bytes = [], []
idle_cpu, idle_wakes, hwm_mib, gui_mib = [], [], [], []

# Start-up: one warm-up run, then `runs` timed ones.
for i in range(runs + 1):
    s = Session()
    try:
        shown = s.wait_for(full_menu)
        if i > 0:
            startup_ms.append(1000.0 * (shown - s.start))
    finally:
        s.stop()

for session in range(idle_runs):
    s = Session()
    try:
        s.wait_for(full_menu)
        s.settle()
        if session == 0:
            os.write(s.master, b"q")  # untimed: the first press of a session
            s.settle()
            for n in range(presses):
                time.sleep(rng.uniform(0.100, 0.150))
                ms, count = key_latency(s, "e" if n % 2 == 0 else "q")
                latencies.append(ms)
                key_bytes.append(count)
        time.sleep(1.0)
        pid = s.process.pid
        c0, w0, t0 = *process_figures(pid), time.monotonic()
        time.sleep(IDLE_SECONDS)
        c1, w1, t1 = *process_figures(pid), time.monotonic()
        idle_cpu.append(100.0 * (c1 - c0) / (t1 - t0))
        idle_wakes.append((w1 - w0) / (t1 - t0))
        hwm_mib.append(status_kib(pid, "VmHWM") / 1024)
        gui_mib.append(library_rss_kib(pid, GUI_LIBRARIES) / 1024)
    finally:
        s.stop()
# The screen reader beside it, the same keys after the same pauses.
r = ReaderSession()
try:
    r.wait_for(MENU_LAST.encode(), 1)
    r.settle()
    os.write(r.master, b"q")  # untimed: the first press of a session
    r.settle()
    for n in range(presses):
        time.sleep(rng.uniform(0.100, 0.150))
        ms, count = reader_key_latency(r, "e" if n % 2 == 0 else "q")
        reader_latencies.append(ms)
        reader_bytes.append(count)
finally:
    r.stop()
shutil.rmtree(scratch, True)


def spread(values, fmt):
    return f"{fmt.format(statistics.median(values))} ({fmt.format(min(values))}-{fmt.format(max(values))})"


start_median, latency_median = statistics.median(startup_ms), statistics.median(latencies)
cpu_median, wakes_median = statistics.median(idle_cpu), statistics.median(idle_wakes)
hwm_median, gui_median = statistics.median(hwm_mib), statistics.median(gui_mib)
print(f"terminal: start-up to full menu {spread(startup_ms, '{:.1f}')} ms over {len(startup_ms)} runs")
print(f"terminal: key to changed screen {spread(latencies, '{:.2f}')} ms over {len(latencies)} presses")
print(f"terminal: bytes written per menu key {spread(key_bytes, '{:.0f}')}")
print(f"terminal: idle at the menu {spread(idle_cpu, '{:.3f}')} % of a core, "
      f"{spread(idle_wakes, '{:.1f}')} wake-ups/s over {len(idle_cpu)} x {IDLE_SECONDS:.0f} s")
print(f"terminal: peak RSS {spread(hwm_mib, '{:.1f}')} MiB, of which X/GL library pages resident "
      f"{spread(gui_mib, '{:.1f}')} MiB")
print(f"screen reader: key to the first byte of the new lines {spread(reader_latencies, '{:.2f}')} ms "
      f"over {len(reader_latencies)} presses")
print(f"screen reader: bytes written per menu key {spread(reader_bytes, '{:.0f}')}")
rows = [
    ("start-up to first full menu", f"{start_median:.1f} ms", "<= 10 ms", start_median <= 10),
    ("key to changed screen (menu)", f"{latency_median:.2f} ms", "<= 2 ms", latency_median <= 2),
    ("bytes written per menu key", f"{statistics.median(key_bytes):.0f}", "-", None),
    ("idle CPU, spell menu", f"{cpu_median:.3f} %", "0.0 %", round(cpu_median, 1) == 0.0),
    ("idle wake-ups, spell menu", f"{wakes_median:.1f}/s", "<= 2/s", wakes_median <= 2),
    ("peak RSS (VmHWM)", f"{hwm_median:.1f} MiB", "<= 8 MB (7.63 MiB)", hwm_median * 1048576 <= 8e6),
    ("--screen-reader: key to first byte of the lines", f"{statistics.median(reader_latencies):.2f} ms", "-", None),
    ("--screen-reader: bytes written per menu key", f"{statistics.median(reader_bytes):.0f}", "-", None),
]
print()
print("| terminal figure | median | budget | met? |")
print("|---|---|---|---|")
for name, value, budget, met in rows:
    print(f"| {name} | {value} | {budget} | {'-' if met is None else ('yes' if met else 'NO')} |")
