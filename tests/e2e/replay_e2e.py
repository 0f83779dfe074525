#!/usr/bin/env python3
"""Replays of real games: a game recorded with --record in the terminal (pty read by
pyte) or in the window (xdotool keys, screenshots) is played back headless, in the
terminal and in the window, and every front end shows the recorded game's screens in
its order; the player's HIWINS.DAT is untouched by the replays; games cut by Ctrl+Break,
SIGKILL during a battle and a hang-up play back to where they were cut; SIGTERM and SIGHUP
stop a headless replay in order; the --screens pictures equal the window's own picture.
Files that never end or are too large, an editor's byte-order mark, a --screens folder used
before or holding a planted link, SIGINT and SIGQUIT, Ctrl+C and Esc in a replay of
billions of empty looks, a relative TMPDIR, a recording that
cannot be written or whose start fails.

Usage: replay_e2e.py files|terminal|window|cut|stop|pictures|inputs|screens|signals|long_looks|tmpdir|recording
(needs SB_BUILD_DIR; window and pictures need DISPLAY)
"""
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
os.environ.setdefault("SB_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
import terminal_e2e  # noqa: E402
from game_driver import kill_with_children, next_play_key, shows  # noqa: E402

BUILD = os.environ["SB_BUILD_DIR"]
SOURCE = os.environ["SB_SOURCE_DIR"]
COMPARE = os.path.join(SOURCE, "tools", "xwd_compare.py")
DECODER = os.path.join(SOURCE, "tools", "screen_to_text.py")


def fail(message, screen=None):
    print("FAIL: " + message)
    if screen:
        print("\n".join(screen))
    sys.exit(1)


def rows_of(screen):
    return [line.rstrip() for line in screen[:25]]


def settled(read, quiet=0.3, timeout=10):
    """The screen once it has stayed the same for `quiet` seconds."""
    last, since = read(), time.time()
    deadline = since + timeout
    while time.time() < deadline:
        time.sleep(0.05)
        now = read()
        if now != last:
            last, since = now, time.time()
        elif time.time() - since >= quiet:
            return last
    fail("the screen never settled", last)


def distinct(screens):
    out = []
    for s in screens:
        if not out or out[-1] != s:
            out.append(s)
    return out


def screens_txt(folder):
    """screens.txt as a list of screens (each 25 rows without trailing blanks)."""
    screens, current = [], None
    with open(os.path.join(folder, "screens.txt"), encoding="utf-8") as f:
        for line in f.read().split("\n"):
            if line.startswith("--- screen ") and line.endswith(" ---"):
                if current is not None:
                    screens.append(current)
                current = []
            elif current is not None:
                current.append(line)
    if current is not None:
        screens.append(current)
    return [s[:25] for s in screens]


def play_keys(g, read, first_keys, stop_after=None):
    """Plays one key at a time: `first_keys`, then the driver's choice until the game's
    last screen; returns the settled screens seen before each key (and the last)."""
    deadline = time.time() + 20
    while not any(row.startswith("press x when done") for row in read()):  # the first menu
        if time.time() > deadline:
            fail("no menu", read())
        time.sleep(0.05)
    seen = [rows_of(settled(read))]
    keys = list(first_keys)
    unchanged = 0
    while True:
        screen = seen[-1]
        # Keys that stop reaching the game would otherwise be sent for ever.
        if len(seen) > 1 and seen[-2] == screen:
            unchanged += 1
            if unchanged >= 10:
                fail("ten keys in a row left the screen as it was", screen)
        else:
            unchanged = 0
        if screen[24] == "Press any key to continue":
            return seen
        if stop_after is not None and stop_after(seen):
            return seen
        key = keys.pop(0) if keys else next_play_key([row.ljust(80) for row in screen])
        if key is None:
            fail("no key to play", screen)
        g.keys(key)
        seen.append(rows_of(settled(read)))


SPEND = ["t", "1", "r"] + ["2"] * 32  # every point of skill: the game ends after one battle


def replay_headless(program, recording, folder, extra=()):
    screens = os.path.join(folder, "screens_headless")
    run = subprocess.run([program, "--replay", recording, "--screens", screens, "--headless"] + list(extra),
                         capture_output=True, text=True, timeout=30)
    return run, screens_txt(screens)


def file_state(path):
    if not os.path.exists(path):
        return None
    st = os.stat(path)
    with open(path, "rb") as f:
        return (f.read(), st.st_mtime_ns)


def check_terminal():
    folder = tempfile.mkdtemp(prefix="sb_replay_")
    recording = os.path.join(folder, "game.replay")
    g = terminal_e2e.game(args=("--terminal", "--record", recording))
    try:
        recorded = distinct(play_keys(g, g.screen, SPEND))
        g.keys("space")
        if g.exit_code() != 0:
            fail("the recorded game did not end with 0")
        program = os.path.join(g.folder, "spellbattle")
        hiwins = os.path.join(g.folder, "HIWINS.DAT")
        before = file_state(hiwins)
        size = os.path.getsize(recording)
        run, headless = replay_headless(program, recording, folder)
        if run.returncode != 0 or run.stderr:
            fail("headless replay: exit %d, stderr %r" % (run.returncode, run.stderr))
        if headless != recorded:
            fail("headless screens differ from the recorded game's (%d vs %d screens)" %
                 (len(headless), len(recorded)), first_difference(headless, recorded))
        if file_state(hiwins) != before:
            fail("a replay changed HIWINS.DAT")
        print("terminal recording: %d bytes, %d screens; headless replay: same screens" % (size, len(recorded)))
    finally:
        g.stop()
    # Played back in the terminal at the recorded pace: each settled screen shown is the
    # next recorded one, and --screens has them all.
    screens = os.path.join(folder, "screens_terminal")
    r = terminal_e2e.game(args=("--terminal", "--replay", recording, "--screens", screens))
    try:
        shown = []
        while r.process.poll() is None:
            screen = rows_of(r.screen())
            time.sleep(0.08)
            again = rows_of(r.screen())
            if screen == again and any(screen) and (not shown or shown[-1] != screen):
                shown.append(screen)
        if r.exit_code() != 0:
            fail("terminal replay exit code %r" % r.process.returncode)
        if screens_txt(screens) != recorded:
            fail("terminal replay --screens differ from the recorded game's")
        at = 0
        for screen in shown:
            while at < len(recorded) and recorded[at] != screen:
                at += 1
            if at == len(recorded):
                fail("the terminal showed a screen out of the recorded order", screen)
        if len(shown) < len(recorded) // 2:
            fail("the terminal replay showed only %d of %d screens" % (len(shown), len(recorded)))
        if os.path.exists(os.path.join(r.folder, "HIWINS.DAT")):
            fail("the terminal replay wrote HIWINS.DAT")
        print("terminal replay: %d screens seen in the recorded order, --screens equal" % len(shown))
    finally:
        r.stop()
        shutil.rmtree(folder, ignore_errors=True)


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return ["screen %d:" % (i + 1)] + x + ["--- recorded:"] + y
    return ["(one is a prefix of the other)"]


# ---- the window -------------------------------------------------------------------------
class window_game:
    def __init__(self, folder, args):
        self.folder = folder
        self.program = os.path.join(folder, "spellbattle")
        if not os.path.exists(self.program):
            shutil.copy(os.path.join(BUILD, "spellbattle"), self.program)
        self.process = subprocess.Popen([self.program, "--scale", "1"] + list(args), cwd=folder,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.window = None
        deadline = time.time() + 20
        while time.time() < deadline and not self.window and self.process.poll() is None:
            out = subprocess.run(["xdotool", "search", "--pid", str(self.process.pid), "--name", "^Untitled$"],
                                 capture_output=True, text=True).stdout.split()
            if out:
                self.window = out[0]
            else:
                time.sleep(0.05)
        if not self.window:
            self.stop()
            fail("no window")
        subprocess.run(["xdotool", "windowactivate", "--sync", self.window], capture_output=True)

    def shot(self, path):
        with open(path, "wb") as f:
            return subprocess.run(["xwd", "-silent", "-id", self.window], stdout=f, stderr=subprocess.DEVNULL).returncode == 0

    def screen(self):
        path = os.path.join(self.folder, "shot.xwd")
        if not self.shot(path):
            return ["(no window)"]
        text = subprocess.run([sys.executable, DECODER, path], capture_output=True, text=True).stdout
        return text.split("\n")[:25]

    def keys(self, *names):
        subprocess.run(["xdotool", "windowactivate", "--sync", self.window], capture_output=True)
        subprocess.run(["xdotool", "key", "--delay", "30"] + list(names), check=True)

    def stop(self):
        if self.process.poll() is None:
            kill_with_children(self.process)


def check_window():
    folder = tempfile.mkdtemp(prefix="sb_replay_")
    recording = os.path.join(folder, "game.replay")
    g = window_game(folder, ["--record", recording])
    try:
        recorded = distinct(play_keys(g, g.screen, SPEND))
        g.keys("space")
        g.process.wait(15)
        if g.process.returncode != 0:
            fail("the recorded window game ended with %r" % g.process.returncode)
        hiwins = os.path.join(folder, "HIWINS.DAT")
        before = file_state(hiwins)
        if before is None:
            fail("the recorded game wrote no HIWINS.DAT")
        run, headless = replay_headless(g.program, recording, folder)
        if run.returncode != 0 or headless != recorded:
            fail("headless replay of the window game: exit %d, %d screens vs %d recorded" %
                 (run.returncode, len(headless), len(recorded)), first_difference(headless, recorded))
        screens = os.path.join(folder, "screens_window")
        w = window_game(folder, ["--replay", recording, "--screens", screens, "--replay-speed", "4"])
        w.process.wait(60)
        if w.process.returncode != 0 or screens_txt(screens) != recorded:
            fail("window replay: exit %r, screens differ" % w.process.returncode)
        t = terminal_e2e.game(args=("--terminal", "--replay", recording, "--screens",
                                    os.path.join(folder, "screens_terminal"), "--replay-speed", "0"))
        try:
            if t.exit_code(30) != 0 or screens_txt(os.path.join(folder, "screens_terminal")) != recorded:
                fail("terminal replay of the window game differs")
        finally:
            t.stop()
        if file_state(hiwins) != before:
            fail("a replay changed HIWINS.DAT")
        print("window recording (%d screens) replayed headless, in the window and in the terminal: same screens,"
              " HIWINS.DAT untouched" % len(recorded))
    finally:
        g.stop()
        shutil.rmtree(folder, ignore_errors=True)


# ---- games cut short ------------------------------------------------------------------------
def check_cut():
    for how in ("ctrl+break", "sigkill", "hangup"):
        folder = tempfile.mkdtemp(prefix="sb_replay_")
        recording = os.path.join(folder, "cut.replay")
        g = terminal_e2e.game(args=("--terminal", "--record", recording))
        try:
            seen = play_keys(g, g.screen, ["q", "1", "e", "2", "x", "3"],
                             stop_after=lambda s: len(s) >= 7)
            if how == "ctrl+break":
                g.keys(b"\x03")  # Ctrl+C is Ctrl+Break in the terminal
                g.exit_code()
            elif how == "sigkill":
                os.killpg(g.process.pid, signal.SIGKILL)
                g.process.wait()
            else:
                os.close(g.master)  # the terminal goes away: a hang-up
                g.master = os.open("/dev/null", os.O_RDONLY)
                g.process.wait(10)
            last = seen[-1]
            run, screens = replay_headless(os.path.join(g.folder, "spellbattle"), recording, folder)
            said = "ended there" if how != "sigkill" else "cut short there"
            if run.returncode != 0 or said not in run.stderr or run.stderr.count("\n") != 1:
                fail("%s: exit %d, stderr %r" % (how, run.returncode, run.stderr))
            if not screens or screens[-1] != last:
                fail("%s: the replay's last screen is not the one the game was cut at" % how,
                     (screens[-1] if screens else []) + ["--- cut at:"] + last)
            if distinct(seen) != screens:
                fail("%s: the replay's screens differ" % how, first_difference(screens, distinct(seen)))
            print("cut by %s: replayed to the screen it was cut at (%d screens)" % (how, len(screens)))
        finally:
            g.stop()
            shutil.rmtree(folder, ignore_errors=True)


def check_stop():
    """SIGTERM, or SIGHUP twice as a hang-up brings it, during a headless replay: the orderly
    stop, as the close box gives it (exit 0, no word of the recording's end, which was not
    reached) and the replay's own folder under TMPDIR removed."""
    fixture = open(os.path.join(SOURCE, "tests", "replays", "whole_game.replay"), "rb").read()
    lines = fixture.split(b"\n")
    first_key = next(i for i, line in enumerate(lines) if line.startswith(b"k "))
    # At speed 1 the game then waits half a minute at its menu for the first key.
    words = lines[first_key].split(b" ")
    lines[first_key] = b" ".join([b"k", b"30000"] + words[2:])
    for name, signals in (("SIGTERM", [signal.SIGTERM]), ("two SIGHUPs", [signal.SIGHUP, signal.SIGHUP])):
        folder = tempfile.mkdtemp(prefix="sb_replay_")
        scratch = tempfile.mkdtemp(prefix="sb_replay_tmp_")
        try:
            recording = os.path.join(folder, "long.replay")
            with open(recording, "wb") as f:
                f.write(b"\n".join(lines))
            screens = os.path.join(folder, "screens")
            started = time.time()
            process = subprocess.Popen([os.path.join(BUILD, "spellbattle"), "--replay", recording, "--headless",
                                        "--replay-speed", "1", "--screens", screens],
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       env=dict(os.environ, TMPDIR=scratch))
            try:
                # The menu's screen written: the game runs, its signals are watched.
                while not (os.path.exists(os.path.join(screens, "screens.txt")) and screens_txt(screens)):
                    if time.time() - started > 10 or process.poll() is not None:
                        fail("%s: the replay never showed its menu (exit %r)" % (name, process.poll()))
                    time.sleep(0.05)
                if len(os.listdir(scratch)) != 1:
                    fail("%s: the replay's own folder is not in TMPDIR: %s" % (name, os.listdir(scratch)))
                for number in signals:
                    process.send_signal(number)
                    time.sleep(0.05)
                _, err = process.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                fail("%s: the replay did not stop" % name)
            if process.returncode != 0 or err:
                fail("%s: exit %d, stderr %r" % (name, process.returncode, err.decode(errors="replace")))
            if os.listdir(scratch):
                fail("%s: left %s behind in TMPDIR" % (name, os.listdir(scratch)))
            print("%s during a headless replay: stopped after %.2f s, exit 0, its folder removed" %
                  (name, time.time() - started))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
            shutil.rmtree(scratch, ignore_errors=True)


# ---- pictures ----------------------------------------------------------------------------------
def png_pixels(path):
    """An 8-bit RGB PNG (any filter) as (width, height, rows of bytes)."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(path + " is not a PNG")
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour != 2:
                fail("%s: depth %d colour type %d" % (path, depth, colour))
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3
    rows, previous = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b = previous[i]
            c = previous[i - 3] if i >= 3 else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def check_pictures():
    """A recording whose fourth key comes after a long pause: replayed in the window at
    scale 1 with --screens, the window's picture during the pause equals the PNG of the
    screen it shows, pixel for pixel."""
    folder = tempfile.mkdtemp(prefix="sb_replay_")
    try:
        recording = os.path.join(folder, "held.replay")
        shutil.copy(os.path.join(BUILD, "spellbattle"), folder)
        with open(os.path.join(SOURCE, "tests", "replays", "menu_battle.replay")) as f:
            lines = f.read().split("\n")
        keys = [i for i, line in enumerate(lines) if line.startswith("k ")]
        held = keys[3]
        words = lines[held].split(" ")
        words[1] = "6000"
        lines[held] = " ".join(words)
        with open(recording, "w") as f:
            f.write("\n".join(lines))
        screens = os.path.join(folder, "screens")
        w = window_game(folder, ["--replay", recording, "--screens", screens])
        try:
            time.sleep(3)
            shot = os.path.join(folder, "window.xwd")
            if not w.shot(shot):
                fail("no screenshot")
            text = subprocess.run([sys.executable, DECODER, shot], capture_output=True, text=True).stdout
            shown = [row.rstrip() for row in text.split("\n")[:25]]
            w.process.wait(30)
            listed = screens_txt(screens)
            if shown not in listed:
                fail("the window showed a screen --screens does not have", shown)
            number = listed.index(shown) + 1
            width, height, rows = png_pixels(os.path.join(screens, "%04d.png" % number))
            if (width, height) != (640, 400):
                fail("picture size %dx%d" % (width, height))
            raw = os.path.join(folder, "frame.raw")
            with open(raw, "wb") as f:
                for row in rows:
                    for x in range(width):
                        f.write(bytes((row[3 * x + 2], row[3 * x + 1], row[3 * x], 255)))
            check = subprocess.run([sys.executable, COMPARE, "frame", shot, raw, "640", "400"],
                                   capture_output=True, text=True)
            if check.returncode != 0:
                fail("picture %04d.png differs from the window: %s" % (number, check.stdout + check.stderr))
            print("pictures: %04d.png equals the window's picture, pixel for pixel" % number)
        finally:
            w.stop()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# ---- damaged and foreign files ----------------------------------------------------------------
def check_files():
    """The real program, headless, on files that are not good replays: each ends with one
    line on stderr, exit 2 before the game starts or the recording played to its last
    complete step; none crashes, and no replay folder is left behind."""
    fixture = open(os.path.join(SOURCE, "tests", "replays", "menu_battle.replay"), "rb").read()
    head = b"spellbattle-replay 1\ns 0\nh absent\n"
    table = [
        ("empty", b"", 2, "empty file"),
        ("binary junk", bytes(range(256)) * 8, 2, "not a replay"),
        ("wrong version", b"spellbattle-replay 7\ns 0\nh absent\n", 2, "format version 7"),
        ("a key that is not a key", head + b"k 5 16 qq\n", 2, "not a key"),
        ("clock going backwards", head + b"c 5\nc -5\n", 2, "time going backwards"),
        ("a very long line", head + b"c " + b"9" * 200000 + b"\n", 2, "line too long"),
        ("a step the game does not take there", head + b"w 5 16\n", 2, "does not fit the game"),
    ]
    lines = fixture.split(b"\n")
    start = next(i for i, line in enumerate(lines) if line.startswith(b"h ")) + 1
    for n in range(len(lines)):
        cut = b"\n".join(lines[:n]) + (b"\n" if n else b"")
        if n < start:
            table.append(("cut after %d lines" % n, cut, 2, "" if n else "empty file"))
        else:
            table.append(("cut after %d lines" % n, cut, 0, "end of the recording"))
    table.append(("cut in the middle of a step", b"\n".join(lines[:start + 3]) + b"\nk 3", 0,
                  "end of the recording"))
    folder = tempfile.mkdtemp(prefix="sb_replay_")
    scratch = tempfile.mkdtemp(prefix="sb_replay_tmp_")
    try:
        path = os.path.join(folder, "bad.replay")
        for name, data, code, said in table:
            with open(path, "wb") as f:
                f.write(data)
            run = subprocess.run([os.path.join(BUILD, "spellbattle"), "--replay", path, "--headless"],
                                 capture_output=True, text=True, timeout=20, env=dict(os.environ, TMPDIR=scratch))
            if run.returncode != code or run.stderr.count("\n") != 1 or said not in run.stderr:
                fail("%s: exit %d (wanted %d), stderr %r" % (name, run.returncode, code, run.stderr))
            if os.listdir(scratch):
                fail("%s: left %s behind" % (name, os.listdir(scratch)))
        print("files: %d damaged, foreign and cut files each gave one line and the right end" % len(table))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(scratch, ignore_errors=True)


# ---- inputs that are not ordinary files ---------------------------------------------------
def headless_run(args, timeout=30, cwd=None, env=None, limit_memory=False):
    """The built program, headless, without a terminal or a display."""
    def cap():
        # A program that reads an endless device whole dies of it here, not the machine.
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
    environment = dict(os.environ if env is None else env)
    environment.pop("DISPLAY", None)
    # The sanitizers' shadow memory does not fit under the cap.
    preexec = cap if limit_memory and not os.environ.get("SB_SANITIZE") else None
    return subprocess.run([os.path.join(BUILD, "spellbattle")] + list(args), capture_output=True, text=True,
                          timeout=timeout, cwd=cwd, env=environment, stdin=subprocess.DEVNULL,
                          preexec_fn=preexec)


def one_line(run, code, said, what):
    if run.returncode != code or run.stderr.count("\n") != 1 or said not in run.stderr:
        fail("%s: exit %d (wanted %d), stderr %r" % (what, run.returncode, code, run.stderr[:300]))


def check_inputs():
    """/dev/zero and a pipe that never ends are refused at their first line; a file larger
    than any recording is refused; a replay through a pipe, and one an editor gave a
    byte-order mark, play as the file does."""
    folder = tempfile.mkdtemp(prefix="sb_replay_")
    try:
        fixture = os.path.join(SOURCE, "tests", "replays", "menu_battle.replay")
        data = open(fixture, "rb").read()
        try:
            run = headless_run(["--replay", "/dev/zero", "--headless"], timeout=20, limit_memory=True)
        except subprocess.TimeoutExpired:
            fail("/dev/zero: still reading after 20 s")
        one_line(run, 2, "not a replay", "/dev/zero")

        def feed(pipe, chunks, forever):
            try:
                with open(pipe, "wb") as f:
                    while True:
                        for chunk in chunks:
                            f.write(chunk)
                        if not forever:
                            return
            except BrokenPipeError:
                pass

        for name, chunks, forever, code, said in [
                ("an endless pipe", [b"y\n" * 4096], True, 2, "not a replay"),
                ("a pipe of a replay", [data[:100], data[100:]], False, 0, "end of the recording")]:
            pipe = os.path.join(folder, name.replace(" ", "_"))
            os.mkfifo(pipe)
            writer = threading.Thread(target=feed, args=(pipe, chunks, forever), daemon=True)
            writer.start()
            try:
                run = headless_run(["--replay", pipe, "--headless"], timeout=20)
            except subprocess.TimeoutExpired:
                fail("%s: still reading after 20 s" % name)
            finally:
                # A writer the program never met is let go: a reader that closes at once.
                os.close(os.open(pipe, os.O_RDONLY | os.O_NONBLOCK))
                writer.join(5)
            one_line(run, code, said, name)

        large = os.path.join(folder, "large.replay")
        with open(large, "wb") as f:
            f.write(data[:data.index(b"\nk ") + 1])
            f.write((b"#" + b"-" * 98 + b"\n") * ((17 << 20) // 100))
        run = headless_run(["--replay", large, "--headless"], limit_memory=True)
        one_line(run, 2, "too large for a replay", "a 17 MB file")

        plain = replay_headless(os.path.join(BUILD, "spellbattle"), fixture, folder)
        marked = os.path.join(folder, "marked.replay")
        with open(marked, "wb") as f:
            f.write(b"\xef\xbb\xbf" + data.replace(b"\n", b"\r\n"))
        with_mark = replay_headless(os.path.join(BUILD, "spellbattle"), marked, folder)
        if with_mark[0].returncode != 0 or with_mark[1] != plain[1] or not plain[1]:
            fail("a byte-order mark: exit %d, stderr %r, %d screens vs %d" %
                 (with_mark[0].returncode, with_mark[0].stderr, len(with_mark[1]), len(plain[1])))
        print("inputs: /dev/zero, an endless pipe and a 17 MB file refused with one line; a replay through a"
              " pipe and one with a byte-order mark play")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# ---- the screens' folder ---------------------------------------------------------------------
def png_count(folder):
    return len([n for n in os.listdir(folder) if n.endswith(".png")])


def check_screens():
    """A --screens folder a longer replay used is emptied of its screens first; one holding
    anything else is refused and left as it is; a link planted at a picture's name is not
    written through (the player's HIWINS.DAT stays as it was)."""
    folder = tempfile.mkdtemp(prefix="sb_replay_")
    try:
        program = os.path.join(BUILD, "spellbattle")
        long_game = os.path.join(SOURCE, "tests", "replays", "whole_game.replay")
        short_game = os.path.join(SOURCE, "tests", "replays", "menu_battle.replay")
        shots = os.path.join(folder, "shots")
        os.mkdir(shots)
        first, long_screens = replay_headless(program, long_game, shots)
        run, short_screens = replay_headless(program, short_game, shots)
        pictures = os.path.join(shots, "screens_headless")
        if first.returncode != 0 or run.returncode != 0 or len(short_screens) >= len(long_screens):
            fail("screens: exit %d and %d, %d and %d screens" %
                 (first.returncode, run.returncode, len(long_screens), len(short_screens)))
        if png_count(pictures) != len(short_screens):
            fail("a folder used before: %d pictures for %d screens: %s" %
                 (png_count(pictures), len(short_screens), sorted(os.listdir(pictures))))

        other = os.path.join(folder, "other")
        os.mkdir(other)
        with open(os.path.join(other, "notes.txt"), "w") as f:
            f.write("mine\n")
        run = headless_run(["--replay", short_game, "--screens", other, "--headless"])
        one_line(run, 2, "notes.txt", "a folder holding another file")
        if sorted(os.listdir(other)) != ["notes.txt"] or open(os.path.join(other, "notes.txt")).read() != "mine\n":
            fail("a folder holding another file was changed: %s" % os.listdir(other))

        hiwins = os.path.join(folder, "HIWINS.DAT")
        with open(hiwins, "wb") as f:
            f.write(b"\x00\x00\x80\x3f")
        planted = os.path.join(folder, "planted")
        os.mkdir(planted)
        for name in ("0003.png", "screens.txt"):
            os.symlink(hiwins, os.path.join(planted, name))
        run = headless_run(["--replay", short_game, "--screens", planted, "--headless"])
        if run.returncode != 0 or open(hiwins, "rb").read() != b"\x00\x00\x80\x3f":
            fail("a planted link: exit %d, HIWINS.DAT now %r" % (run.returncode, open(hiwins, "rb").read()[:16]))
        if os.path.islink(os.path.join(planted, "0003.png")) or screens_txt(planted) != short_screens:
            fail("a planted link: the screens were not written in its place")
        print("screens: a folder used before holds this replay's %d screens only; another file refused; a"
              " planted link left HIWINS.DAT as it was" % len(short_screens))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# ---- signals and the temporary folder -------------------------------------------------------------
def check_signals():
    """SIGINT (Ctrl+C in the shell) and SIGQUIT stop a headless replay as SIGTERM does:
    through the orderly stop, its own folder under TMPDIR removed."""
    scratch = tempfile.mkdtemp(prefix="sb_replay_tmp_")
    try:
        fixture = os.path.join(SOURCE, "tests", "replays", "menu_battle.replay")  # 4 s at its pace
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGQUIT):
            process = subprocess.Popen([os.path.join(BUILD, "spellbattle"), "--replay", fixture, "--headless",
                                        "--replay-speed", "1"], env=dict(os.environ, TMPDIR=scratch),
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            deadline = time.time() + 10
            while not os.listdir(scratch) and time.time() < deadline:
                time.sleep(0.02)
            time.sleep(0.5)
            if process.poll() is not None:
                fail("%s: the replay ended before the signal" % sig.name)
            process.send_signal(sig)
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                kill_with_children(process)
                fail("%s: no stop within 10 s" % sig.name)
            if process.returncode != 0:
                fail("%s: exit %d, stderr %r" % (sig.name, process.returncode, process.stderr.read()))
            if os.listdir(scratch):
                fail("%s: left %s in TMPDIR" % (sig.name, os.listdir(scratch)))
        print("signals: SIGTERM, SIGINT and SIGQUIT stop a headless replay with exit 0, nothing left in TMPDIR")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def check_long_looks():
    """A replay of 4,000,000,000 recorded empty looks at the keys (4,000 steps of the most a
    step may have, each ending with a key the menu ignores), which takes about half an hour
    to play: Ctrl+C (SIGINT) ends it headless and Esc ends it in the terminal, each at once."""
    folder = tempfile.mkdtemp(prefix="sb_replay_")
    try:
        recording = os.path.join(folder, "looks.replay")
        with open(recording, "w") as f:
            f.write("spellbattle-replay 1\ns 62014518\nh absent\n")
            f.writelines("k %d 999999 z:44\n" % (352 + i) for i in range(4000))
        process = subprocess.Popen([os.path.join(BUILD, "spellbattle"), "--replay", recording, "--headless",
                                    "--replay-speed", "0"], env=dict(os.environ, TMPDIR=folder),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        time.sleep(1.5)
        if process.poll() is not None:
            fail("long looks: the headless replay ended before Ctrl+C (exit %d)" % process.returncode)
        process.send_signal(signal.SIGINT)
        started = time.time()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            kill_with_children(process)
            fail("long looks: no stop within 10 s of SIGINT")
        took = time.time() - started
        if process.returncode != 0:
            fail("long looks: SIGINT gave exit %d, stderr %r" % (process.returncode, process.stderr.read()))
        g = terminal_e2e.game(args=("--terminal", "--replay", recording, "--replay-speed", "0"))
        try:
            g.wait_for(shows("press x when done"), "the menu of the long replay")
            time.sleep(1)
            if g.process.poll() is not None:
                fail("long looks: the terminal replay ended before Esc (exit %d)" % g.process.returncode)
            g.keys(b"\x1b")
            code = g.exit_code(10)
            if code is None:
                fail("long looks: Esc did not end the terminal replay within 10 s")
        finally:
            g.stop()
        print("long looks: SIGINT stopped the headless replay after %.2f s (exit 0); Esc ended the "
              "terminal replay (exit %d)" % (took, code))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def check_tmpdir():
    """A relative TMPDIR names a folder under the one the program was started in, not its
    own: the replay plays, and nothing is left there or next to the program."""
    folder = tempfile.mkdtemp(prefix="sb_replay_")
    try:
        home = os.path.join(folder, "program")
        started = os.path.join(folder, "started")
        os.mkdir(home)
        os.mkdir(started)
        os.mkdir(os.path.join(started, "tmp"))
        program = os.path.join(home, "spellbattle")
        shutil.copy(os.path.join(BUILD, "spellbattle"), program)
        fixture = os.path.join(SOURCE, "tests", "replays", "menu_battle.replay")
        for tmpdir in ("tmp", "."):
            run = subprocess.run([program, "--replay", fixture, "--headless"], cwd=started, capture_output=True,
                                 text=True, timeout=30, env=dict(os.environ, TMPDIR=tmpdir), stdin=subprocess.DEVNULL)
            one_line(run, 0, "end of the recording", "TMPDIR=" + tmpdir)
            left = sorted(os.listdir(home)) + sorted(os.listdir(started)) + sorted(os.listdir(os.path.join(started, "tmp")))
            if left != ["spellbattle", "tmp"]:
                fail("TMPDIR=%s: left %s" % (tmpdir, left))
        print("tmpdir: a relative TMPDIR is taken from the start folder; nothing left behind")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# ---- recordings that cannot be written, starts that fail ------------------------------------------
def check_recording():
    """A recording to /dev/full: the game plays to its end, one line says the recording is
    incomplete and the exit code is 3. A start that fails (no display, no terminal) leaves
    an earlier recording as it was; a file that cannot be made is one line and exit 2."""
    g = terminal_e2e.game(args=("--terminal", "--record", "/dev/full"))
    try:
        play_keys(g, g.screen, SPEND)
        g.keys("space")
        code = g.exit_code(15)
        said = g.process.stderr.read().decode()
        if code != 3 or said.count("\n") != 1 or "/dev/full: the recording is incomplete" not in said:
            fail("/dev/full: exit %r, stderr %r" % (code, said))
    finally:
        g.stop()
    folder = tempfile.mkdtemp(prefix="sb_replay_")
    try:
        earlier = os.path.join(folder, "keep.replay")
        fixture = open(os.path.join(SOURCE, "tests", "replays", "whole_game.replay"), "rb").read()
        with open(earlier, "wb") as f:
            f.write(fixture)
        run = headless_run(["--record", earlier])
        one_line(run, 1, "no X display", "a start without display or terminal")
        if open(earlier, "rb").read() != fixture or sorted(os.listdir(folder)) != ["keep.replay"]:
            fail("a failed start changed the earlier recording: %s, %d bytes" %
                 (sorted(os.listdir(folder)), len(open(earlier, "rb").read())))
        g = terminal_e2e.game(args=("--terminal", "--record", os.path.join(folder, "missing", "x.replay")))
        try:
            code = g.exit_code(10)
            said = g.process.stderr.read().decode()
            if code != 2 or said.count("\n") != 1 or "cannot be written" not in said:
                fail("a recording in a missing folder: exit %r, stderr %r" % (code, said))
        finally:
            g.stop()
        print("recording: /dev/full plays on with one line and exit 3; a failed start keeps the earlier file")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


CASES = {"files": check_files, "terminal": check_terminal, "window": check_window, "cut": check_cut,
         "stop": check_stop, "pictures": check_pictures, "inputs": check_inputs, "screens": check_screens, "signals": check_signals,
         "long_looks": check_long_looks,
         "tmpdir": check_tmpdir, "recording": check_recording}

if __name__ == "__main__":
    for name in sys.argv[1:] or list(CASES):
        CASES[name]()
