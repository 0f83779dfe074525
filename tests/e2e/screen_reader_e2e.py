#!/usr/bin/env python3
"""The screen reader's plain lines (--screen-reader), from the real program.

pipe: a whole game played through a pipe with its keys from a file and recorded; the
  lines it wrote hold every row that changed between the screens of that game (the
  --screens text of its replay, the colour of each row read from the replay's pictures),
  in order, each with its colour word, and nothing that is not a row of those screens;
  the replay played with --screen-reader writes the same lines, every time.
ended: piped keys that run out mid-battle end the program through its orderly stop (exit
  code 0, the record of wins kept, the recording ended).
gone: with piped keys that never end, the reader of the lines going away and SIGTERM end
  it through the orderly stop as well.
pty: in a pseudo-terminal read by pyte: raw keys, the re-read key (Ctrl+R), Ctrl+Z and
  SIGCONT (as the shell's fg), the error box answered by key, Ctrl+C; not one escape
  sequence written, and the terminal's modes given back.
dumb: a terminal that cannot place the cursor (TERM=dumb, an unknown TERM) gets the lines
  in place of the terminal front end, with one line on standard error saying so.

Usage: screen_reader_e2e.py [CASE...]   (needs SB_BUILD_DIR)
"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import terminal_e2e  # noqa: E402
from replay_e2e import png_pixels  # noqa: E402

BUILD = os.environ["SB_BUILD_DIR"]
# Every key a whole game needs, one byte each: HELL in slot 1, HURTMORE in slot 2 until
# no spell skill is left, the battle, then attacks and any-key answers to the end.
GAME_KEYS = b"t1r" + b"2" * 32 + b"x" + b"3" * 3000
# The default text palette's colours and the words the lines give them.
PALETTE = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
NAMES = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "light grey", "dark grey", "light blue",
         "light green", "light cyan", "light red", "light magenta", "yellow", "white"]
LIGHT_GREY = 7


def fail(message, lines=None):
    print("FAIL: " + message)
    if lines:
        print("\n".join(lines))
    sys.exit(1)


def environment(**extra):
    env = dict(os.environ, LANG="C.UTF-8")
    env.pop("DISPLAY", None)
    env.pop("LC_ALL", None)
    env.pop("LC_CTYPE", None)
    env.update(extra)
    return env


def folder_with_program():
    folder = tempfile.mkdtemp()
    shutil.copy(os.path.join(BUILD, "spellbattle"), folder)
    return folder


def run(folder, args, keys, timeout=60):
    """The program in `folder` with `keys` piped in: (exit code, stdout, stderr)."""
    result = subprocess.run([os.path.join(folder, "spellbattle")] + args, input=keys, capture_output=True,
                            env=environment(), cwd=folder, timeout=timeout)
    return result.returncode, result.stdout.decode(), result.stderr.decode()


def screens_of(folder):
    """The replay's screens: for each, its 25 rows of text and the fields of its picture."""
    text = open(os.path.join(folder, "screens.txt"), encoding="utf-8").read()
    screens, rows = [], None
    for line in text.split("\n"):
        if line.startswith("--- screen "):
            rows = []
            screens.append(rows)
        elif rows is not None and len(rows) < 25:
            rows.append(line)
    for number, rows in enumerate(screens, 1):
        if len(rows) != 25:
            fail("screen %d has %d rows" % (number, len(rows)))
    return screens


def colour_words(picture, row, text):
    """The colour words of a row as its picture shows them: the foreground of each
    character that is not blank, other than light grey, once each in order of appearance."""
    width, _, pixels = picture
    named = []
    for column, character in enumerate(text):
        if character == " ":
            continue
        colours = set()
        for y in range(row * 16, row * 16 + 16):
            line = pixels[y]
            for x in range(column * 8, column * 8 + 8):
                colours.add(line[x * 3] << 16 | line[x * 3 + 1] << 8 | line[x * 3 + 2])
        if 0 not in colours or len(colours) > 2:
            fail("row %d column %d is not one colour on black: %s" % (row + 1, column + 1, sorted(colours)))
        foreground = (colours - {0}).pop() if len(colours) == 2 else 0
        if foreground not in PALETTE:
            fail("row %d column %d: colour %06x is not the palette's" % (row + 1, column + 1, foreground))
        index = PALETTE.index(foreground)
        if index != LIGHT_GREY and NAMES[index] not in named:
            named.append(NAMES[index])
    return " [" + ", ".join(named) + "]" if named else ""


def expected_screens(folder):
    """Each screen's 25 lines as the screen reader writes them ("" for an empty row)."""
    screens, pictures = [], {}
    for number, rows in enumerate(screens_of(folder), 1):
        path = os.path.join(folder, "%04d.png" % number)
        # A screen shown again is the same picture: decoded once.
        with open(path, "rb") as f:
            data = f.read()
        if data not in pictures:
            pictures[data] = png_pixels(path)
        picture = pictures[data]
        screens.append([text + colour_words(picture, r, text) if text else "" for r, text in enumerate(rows)])
    return screens


def compare_with_screens(lines, screens):
    """Every row that changed from one screen to the next is written once in its order,
    with its colour word; anything else written is a row of the screen being written or
    of the one before (the rest of a screen the game cleared and drew anew). Returns how
    many lines held a colour word."""
    at, previous, coloured = 0, [""] * 25, 0
    for number, rows in enumerate(screens, 1):
        allowed = set(rows) | set(previous)
        for r, line in enumerate(rows):
            if not line or line == previous[r]:
                continue
            while at < len(lines) and lines[at] != line:
                if lines[at] not in allowed:
                    fail("screen %d: %r is no row of this screen or the one before" % (number, lines[at]),
                         lines[max(0, at - 10):at + 3])
                at += 1
            if at == len(lines):
                fail("screen %d, row %d: %r was never written" % (number, r + 1, line), rows)
            coloured += line.endswith("]")
            at += 1
        previous = rows
    for line in lines[at:]:
        if line not in set(previous):
            fail("after the last screen: %r" % line)
    return coloured


def check_pipe():
    # The game's colours come with the battle's dice: games are played until one has a
    # colour word to check against its pictures.
    for attempt in range(1, 6):
        if check_piped_game() > 0:
            return
        print("pipe: no colour word in game %d; once more" % attempt)
    fail("five games without one colour word")


def check_piped_game():
    folder = folder_with_program()
    try:
        code, out, err = run(folder, ["--screen-reader", "--record", "game.txt"], GAME_KEYS)
        if code != 0 or err:
            fail("the piped game: exit code %d, stderr %r" % (code, err))
        if "\x1b" in out:
            fail("an escape sequence in the lines")
        lines = out.split("\n")
        if lines[-1] != "":
            fail("the last line is not ended")
        lines = lines[:-1]
        if "---------------- GAME OVER --------------------" not in lines:
            fail("no GAME OVER line", lines[-20:])
        if any(not line.strip() or line != line.rstrip() for line in lines):
            fail("an empty line or trailing blanks")
        # One byte a key, each given at a wait: every spell placed shows its screen.
        for skill in range(33, -1, -1):
            if "Choose 2 spells, spell skill left: %d" % skill not in lines:
                fail("no screen with %d spell skill left" % skill)
        code, _, err = run(folder, ["--replay", "game.txt", "--screens", "screens", "--headless"], b"")
        if code != 0:
            fail("the replay's screens: exit code %d, %s" % (code, err))
        screens = expected_screens(os.path.join(folder, "screens"))
        coloured = compare_with_screens(lines, screens)
        # The game's red, cyan, green and magenta depend on the battle's dice; the words
        # of whichever came are checked against the pictures above.
        print("pipe: %d lines over %d screens, %d with colour words" % (len(lines), len(screens), coloured))
        for attempt in (1, 2):
            code, again, err = run(folder, ["--replay", "game.txt", "--replay-speed", "0", "--screen-reader"], b"")
            if code != 0 or again != out:
                first = next((i for i, (a, b) in enumerate(zip(again.split("\n"), lines)) if a != b), None)
                fail("replay %d with --screen-reader: exit code %d, lines differ from line %s" %
                     (attempt, code, first))
        print("pipe: the replay writes the same lines, twice")
        return coloured
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def check_ended():
    folder = folder_with_program()
    try:
        wins = b"\0\0\0" + struct.pack("<f", 3.0)
        with open(os.path.join(folder, "HIWINS.DAT"), "wb") as f:
            f.write(wins)
        started = time.time()
        code, out, err = run(folder, ["--screen-reader", "--record", "game.txt"], b"t1r" + b"2" * 32 + b"x3",
                             timeout=20)
        if code != 0 or err:
            fail("keys ended mid-battle: exit code %d, stderr %r" % (code, err))
        if "3 - attack" not in out.split("\n"):
            fail("the battle was not reached", out.split("\n")[-20:])
        if open(os.path.join(folder, "HIWINS.DAT"), "rb").read() != wins:
            fail("the record of wins changed")
        if not open(os.path.join(folder, "game.txt")).read().rstrip("\n").split("\n")[-1].startswith("e "):
            fail("the recording has no end")
        print("ended: exit code 0 after %.2f s, record kept" % (time.time() - started))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def check_gone():
    """Piped keys that never end: the program ends through its orderly stop when the reader
    of its lines goes away (at its next write), and on SIGTERM while it waits."""
    for name in ("the reader gone", "SIGTERM"):
        folder = folder_with_program()
        try:
            process = subprocess.Popen([os.path.join(folder, "spellbattle"), "--screen-reader"],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       env=environment(), cwd=folder)
            while process.stdout.readline() != b"press x when done\n":
                if process.poll() is not None:
                    fail("%s: the program ended before its menu" % name)
            if name == "SIGTERM":
                process.send_signal(signal.SIGTERM)
            else:
                process.stdout.close()
                process.stdin.write(b"q")  # the menu drawn anew: a write with nobody to read it
                process.stdin.flush()
            try:
                code = process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                fail("%s: still running 10 s later" % name)
            err = process.stderr.read().decode()
            if code != 0 or err:
                fail("%s: exit code %d, stderr %r" % (name, code, err))
            print("%s: exit code 0" % name)
        finally:
            shutil.rmtree(folder, ignore_errors=True)


class reader_game(terminal_e2e.game):
    """The program in a pty as the terminal tests run it (every byte it writes kept in raw)."""

    def __init__(self, args=("--screen-reader",), **kwargs):
        super().__init__(args=args, cols=100, rows=600, **kwargs)

    def wait_for(self, predicate, what, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if predicate(None):
                return
        fail("timed out waiting for " + what, self.lines()[-40:])

    def lines(self):
        self.pump()
        return [line.rstrip() for line in self.screen_.display if line.strip()]

    def count(self, text):
        return sum(1 for line in self.lines() if line == text)

    def wait_count(self, text, count, what):
        self.wait_for(lambda _: self.count(text) >= count, what)

    def no_escapes(self, what):
        self.pump(0.2)
        if b"\x1b" in self.raw:
            at = self.raw.index(b"\x1b")
            fail("%s: an escape sequence was written: %r" % (what, self.raw[max(0, at - 20):at + 20]))


def check_pty():
    g = reader_game(session="group")
    try:
        g.wait_count("press x when done", 1, "the menu")
        lflag = termios.tcgetattr(g.slave)[3]
        if lflag & (termios.ICANON | termios.ECHO):
            fail("the terminal is not in raw mode")
        g.keys("q")
        g.wait_count("---spell selected: HEAL--------------------", 1, "HEAL selected by a raw key")
        # The game cleared the menu and drew it anew: written whole, unchanged rows too.
        if g.count("PLAYER WINS 0 TIMES!!") != 2:
            fail("the menu drawn anew was not written whole", g.lines()[-20:])
        # An arrow key is one key, not three: nothing of it reaches the spell menu.
        g.keys(b"\x1b[A", "w")
        g.wait_count("---spell selected: HEALMORE--------------------", 1, "HEALMORE after an arrow key")
        # Ctrl+R writes the whole screen again, and the game never sees it.
        menus = g.count("PLAYER WINS 0 TIMES!!")
        g.keys(b"\x12")
        g.wait_count("PLAYER WINS 0 TIMES!!", menus + 1, "the screen again after Ctrl+R")
        g.pump(0.3)
        if g.count("PLAYER WINS 0 TIMES!!") != menus + 1 or g.count("press x when done") != menus + 1:
            fail("Ctrl+R wrote the screen more than once", g.lines()[-20:])
        print("pty: raw keys, an arrow key, Ctrl+R: ok")
        # Ctrl+Z: the modes given back and the process stopped; SIGCONT (the shell's fg):
        # raw mode again and the keys go on.
        g.keys(b"\x1a")
        deadline = time.time() + 10
        while terminal_e2e.process_state(g.process.pid) != "T":
            if time.time() > deadline:
                fail("Ctrl+Z: the process did not stop")
            time.sleep(0.02)
        if termios.tcgetattr(g.slave) != g.modes_before:
            fail("Ctrl+Z: the terminal's modes were not given back")
        menus = g.count("press x when done")
        os.kill(g.process.pid, signal.SIGCONT)
        # Back in raw mode, the whole screen again below what the shell wrote.
        g.wait_count("press x when done", menus + 1, "the screen again after SIGCONT")
        g.keys("e")
        g.wait_count("---spell selected: HURT--------------------", 1, "a key after SIGCONT")
        if termios.tcgetattr(g.slave)[3] & (termios.ICANON | termios.ECHO):
            fail("not in raw mode again after SIGCONT")
        print("pty: Ctrl+Z, then SIGCONT: ok")
        g.keys(b"\x03")
        if g.exit_code() != 0:
            fail("Ctrl+C: exit code %r" % g.process.returncode)
        if termios.tcgetattr(g.slave) != g.modes_before:
            fail("Ctrl+C: the terminal's modes were not given back")
        g.no_escapes("a game with Ctrl+R, Ctrl+Z and Ctrl+C")
        print("pty: Ctrl+C: exit code 0, modes given back, no escape sequence")
    finally:
        g.stop()
    # The error box for a HIWINS.DAT that is a folder: its caption, text and keys as
    # lines; Y answers it (and the one after it), so does Enter, as a terminal gives it and as
    # a terminal that sends whole lines (an Emacs shell) ends them; N ends the program.
    for answer, key, numbers in (("Yes", b"y", (70, 52)), ("Yes by Enter", b"\r", (70, 52)),
                                 ("Yes by a line's end", b"\n", (70, 52)), ("No", b"n", (70,))):
        g = reader_game(hiwins="dir")
        try:
            for number in numbers:
                g.wait_count("Unhandled Error #%d" % number, 1, "box #%d" % number)
                lines = g.lines()
                caption = lines.index("Unhandled Error #%d" % number)
                box = lines[caption:]
                if "Continue?" not in box or box[-1] != "Press Y or Enter for Yes, N or Esc for No.":
                    fail("box #%d as lines" % number, box)
                if number == 70:
                    # Ctrl+R: the screen again, and the box over it; the box stays open.
                    g.keys(b"\x12")
                    g.wait_count("Unhandled Error #70", 2, "the box again after Ctrl+R")
                    g.pump(0.2)
                    if g.lines()[-len(box):] != box:
                        fail("the box after Ctrl+R", g.lines()[-len(box) - 5:])
                g.keys(key)
            if answer.startswith("Yes"):
                g.wait_count("press x when done", 1, "the menu after " + answer)
                g.keys(b"\x03")
            if g.exit_code() != 0:
                fail("box answered %s: exit code %r" % (answer, g.process.returncode))
            g.no_escapes("the box answered " + answer)
            print("pty: the box answered %s by key: ok" % answer)
        finally:
            g.stop()


def check_dumb():
    for term, args, said in (("dumb", ("--terminal",), "this terminal cannot place the cursor (TERM=dumb)"),
                             ("no-such-terminal", (), "no X display could be opened and this terminal "
                                                      "cannot place the cursor (TERM=no-such-terminal)")):
        g = reader_game(args=args, env={"TERM": term})
        try:
            g.wait_count("press x when done", 1, "the menu as lines under TERM=%s" % term)
            g.keys("q")
            g.wait_count("---spell selected: HEAL--------------------", 1, "a key under TERM=%s" % term)
            g.keys(b"\x03")
            if g.exit_code() != 0:
                fail("TERM=%s: exit code %r" % (term, g.process.returncode))
            g.no_escapes("TERM=%s %s" % (term, " ".join(args)))
            err = g.process.stderr.read().decode()
            if err != "spellbattle: %s; playing in plain lines (--screen-reader).\n" % said:
                fail("TERM=%s: standard error %r" % (term, err))
            print("TERM=%s %s: lines, and %r" % (term, " ".join(args), err.strip()))
        finally:
            g.stop()


CASES = {"pipe": check_pipe, "ended": check_ended, "gone": check_gone, "pty": check_pty, "dumb": check_dumb}

if __name__ == "__main__":
    for name in sys.argv[1:] or list(CASES):
        CASES[name]()
