#!/usr/bin/env python3
"""Odd and unusable HIWINS.DAT files against the real game binary under X.

Each case prepares the game's folder (file contents, a directory in the file's place,
permissions), starts a copy of `spellbattle` there (as the user nobody for the
permission cases, since root may read and write anything), answers the error dialogs
it expects and checks their titles in order, checks the record line of the menu
("HIGHEST WIN SCORE:" and the number text), then either closes the window or plays one
quick game to its end. Afterwards the whole folder is compared with what the game was
asked to write: nothing, or the 4 bytes of the run's wins at offset 3 when they beat the
stored record.

Usage: hiwins_bad.py [quick|played|all] [CASE...]  (needs DISPLAY, SB_BUILD_DIR, SB_SOURCE_DIR)
"""
import os
import pwd
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time

from game_driver import (DIALOG_TITLES, children_of, kill_with_children, last_line, nobody_environment, shows,
                         spend_skill, uses_left)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen_rows  # noqa: E402

BUILD = os.environ["SB_BUILD_DIR"]
MESSAGES = {52: "Bad file name or number", 70: "Permission denied", 75: "Path/File access error"}
AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


def f32(value):
    return struct.pack("<f", value)


def record(pad3, value_bytes, tail=b""):
    return pad3 + value_bytes + tail


NAN = b"\x00\x00\xc0\x7f"
NEG_NAN = b"\xff\xff\xff\xff"
INF = b"\x00\x00\x80\x7f"
NEG_INF = b"\x00\x00\x80\xff"
MAX_FLOAT = b"\xff\xff\x7f\x7f"
JUNK3 = b"\xa5\x5a\xc3"

# name, what is in the folder, run as nobody, expected record line of the menu,
# dialogs before the menu as (error number, line), whether to play a game (else close at
# the menu).
# "content" is bytes for a file, "dir" for a directory named HIWINS.DAT, None for none.
# "mode" is the file's permission bits (the file is owned by root, so nobody only gets
# the "other" bits); "folder_mode" the folder's.
CASES = [
    # lengths 0 to 6: the missing bytes read as zero, so the record is 0 or a tiny float
    dict(name="0 bytes", content=b"", shows=" 0", play=True),
    dict(name="1 byte", content=b"\x7f", shows=" 0"),
    dict(name="2 bytes", content=b"\x7f\x80", shows=" 0"),
    dict(name="3 bytes", content=JUNK3, shows=" 0", play=True),
    dict(name="4 bytes", content=JUNK3 + b"\x01", shows=" 1.401298E-45"),  # 0x00000001
    dict(name="5 bytes", content=JUNK3 + b"\x00\x01", shows=" 3.587324E-43"),  # 0x00000100
    dict(name="6 bytes", content=JUNK3 + b"\x00\x00\x80", shows=" 1.175494E-38", play=True),  # 0x00800000
    # longer files: only offsets 3-6 count, the rest is kept
    dict(name="8 bytes", content=record(JUNK3, f32(2.0), b"\xee"), shows=" 2"),
    dict(name="64 bytes", content=record(JUNK3, f32(0.5), bytes(range(57))), shows=" .5", play=True),
    # values no run can beat, or that every run beats
    dict(name="NaN", content=record(b"\0\0\0", NAN), shows=" NaN", play=True),
    dict(name="negative NaN", content=record(b"\0\0\0", NEG_NAN), shows=" NaN"),
    dict(name="infinity", content=record(b"\0\0\0", INF), shows=" Inf", play=True),
    dict(name="minus infinity", content=record(b"\0\0\0", NEG_INF), shows="-Inf", play=True),
    dict(name="negative", content=record(JUNK3, f32(-3.0)), shows="-3", play=True),
    dict(name="negative fraction", content=record(b"\0\0\0", f32(-0.25)), shows="-.25"),
    dict(name="huge", content=record(b"\0\0\0", MAX_FLOAT), shows=" 3.402823E+38", play=True),
    dict(name="ten billion", content=record(b"\0\0\0", f32(1e10)), shows=" 1E+10"),
    dict(name="fraction above wins", content=record(b"\0\0\0", f32(1.5)), shows=" 1.5"),
    # files the player cannot use
    dict(name="directory", content="dir", shows=" 0", dialogs=[(70, 3), (52, 4)], play=True),
    dict(name="directory, No", content="dir", dialogs=[(70, 3)], answer_no=True),
    dict(name="cannot read", content=record(JUNK3, f32(0.5), b"\x11"), mode=0o222, nobody=True, shows=" 0",
         dialogs=[(75, 4)], play=True),
    dict(name="cannot write", content=record(JUNK3, f32(0.5)), mode=0o444, nobody=True, shows=" .5", play=True),
    dict(name="cannot write, record 7", content=record(JUNK3, f32(7.0)), mode=0o444, nobody=True, shows=" 7"),
    dict(name="cannot read or write", content=record(JUNK3, f32(4.0)), mode=0o000, nobody=True, shows=" 0",
         dialogs=[(70, 3), (52, 4)], play=True),
    dict(name="folder not writable", content=None, folder_mode=0o555, nobody=True, shows=" 0",
         dialogs=[(70, 3), (52, 4)], play=True),
]


class failure(Exception):
    pass


def check(condition, message, rows=None):
    if not condition:
        if rows:
            message += "\n--- screen ---\n" + "\n".join(r.rstrip() for r in rows)
        raise failure(message)


def x(*args):
    return subprocess.run(args, capture_output=True, text=True, timeout=20).stdout.strip()


def snapshot(folder):
    """name -> (kind, bytes or None, mode) for everything in the folder except the binary."""
    out = {}
    for name in sorted(os.listdir(folder)):
        if name == "spellbattle":
            continue
        path = os.path.join(folder, name)
        st = os.lstat(path)
        if stat.S_ISDIR(st.st_mode):
            out[name] = ("dir", tuple(sorted(os.listdir(path))), stat.S_IMODE(st.st_mode))
        else:
            with open(path, "rb") as f:
                out[name] = ("file", f.read(), stat.S_IMODE(st.st_mode))
    return out


def stored_record(content):
    """The float the game reads from the file (missing bytes are zero)."""
    padded = (content + b"\0" * 7)[:7]
    return struct.unpack("<f", padded[3:7])[0]


class game:
    def __init__(self, case):
        self.case = case
        # /tmp rather than $TMPDIR: the user nobody must be able to reach the folder.
        self.folder = tempfile.mkdtemp(prefix="sb_hiwins_", dir="/tmp")
        shutil.copy(os.path.join(BUILD, "spellbattle"), self.folder)
        os.chmod(os.path.join(self.folder, "spellbattle"), 0o755)
        path = os.path.join(self.folder, "HIWINS.DAT")
        content = case.get("content")
        if content == "dir":
            os.mkdir(path)
        elif content is not None:
            with open(path, "wb") as f:
                f.write(content)
            os.chmod(path, case.get("mode", 0o644))
        os.chmod(self.folder, case.get("folder_mode", 0o755))
        self.before = snapshot(self.folder)
        command = [os.path.join(self.folder, "spellbattle")]
        env = None
        if case.get("nobody"):
            command = AS_NOBODY + command
            env = nobody_environment()
        self.process = subprocess.Popen(command, cwd="/", env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.window = None
        self.dialogs = []

    def find_window(self):
        deadline = time.time() + 20
        while time.time() < deadline:
            out = x("xdotool", "search", "--pid", str(self.process.pid), "--name", "^Untitled$").split()
            if out:
                self.window = out[0]
                return
            time.sleep(0.1)
        raise failure("no window")

    def open_dialog(self):
        ids = x("xdotool", "search", "--name", DIALOG_TITLES).split()
        for d in ids:
            title = x("xdotool", "getwindowname", d)
            if title:
                return d, title
        return None, None

    def dialog_text(self):
        """The text of the open dialog, from the command line of the game's dialog process."""
        for child in children_of(self.process.pid):
            try:
                with open("/proc/%d/cmdline" % child, "rb") as f:
                    args = f.read().decode(errors="replace").split("\0")
            except OSError:
                continue
            for arg in args:
                if arg.startswith("--text="):
                    return arg[len("--text="):]
        return None

    def answer(self, expected, yes=True, timeout=15):
        """Waits for a dialog, checks it is error `number` raised in `line`, answers it."""
        number, line = expected
        deadline = time.time() + timeout
        while True:
            d, title = self.open_dialog()
            if d:
                break
            check(self.process.poll() is None, "the game ended (exit %s) before dialog #%d" %
                  (self.process.returncode, number))
            check(time.time() < deadline, "no dialog #%d" % number)
            time.sleep(0.05)
        self.dialogs.append(title)
        check(title == "Unhandled Error #%d" % number, "dialog %r where #%d (line %d) was expected" %
              (title, number, line))
        text = self.dialog_text()
        want = "Line: %d (in main module)\n%s\nContinue?" % (line, MESSAGES[number])
        check(text == want, "dialog text %r, expected %r" % (text, want))
        # A dialog that has just appeared may not take keys yet (slow under a sanitizer):
        # press again while it is still there, activating it first so the key cannot
        # reach the game window once the dialog has gone.
        deadline = time.time() + 20
        while x("xdotool", "getwindowname", d) and time.time() < deadline:
            if subprocess.run(["xdotool", "windowactivate", "--sync", d], capture_output=True,
                              timeout=20).returncode == 0 and x("xdotool", "getactivewindow") == d:
                x("xdotool", "key", "Return" if yes else "Escape")
            pressed = time.time()
            while x("xdotool", "getwindowname", d) and time.time() - pressed < 2.5:
                time.sleep(0.05)
        check(not x("xdotool", "getwindowname", d), "dialog #%d stayed open after the answer" % number)

    def screen(self):
        return screen_rows.screen(self.window)

    def keys(self, *names):
        if x("xdotool", "getactivewindow") != self.window:
            x("xdotool", "windowactivate", "--sync", self.window)
        subprocess.run(["xdotool", "key", "--delay", "30"] + list(names), check=True)

    def wait_for(self, predicate, what, timeout=15):
        deadline = time.time() + timeout
        rows = self.screen()
        while not predicate(rows):
            d, title = self.open_dialog()
            check(d is None, "unexpected dialog %r while waiting for %s" % (title, what), rows)
            check(time.time() < deadline, "timed out waiting for " + what, rows)
            time.sleep(0.05)
            rows = self.screen()
        return rows

    def exit_code(self, timeout=15):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.process.poll() is None:
            kill_with_children(self.process)
        os.chmod(self.folder, 0o755)
        shutil.rmtree(self.folder, ignore_errors=True)


def play_battle(g):
    """Plays the one battle; returns the number of wins (0 or 1)."""
    g.keys("x")
    rows = g.wait_for(shows("3 - attack"), "the battle screen")
    wins = 0
    for _ in range(1000):
        if any("GAME OVER" in r for r in rows):
            return wins
        last = last_line(rows)
        if last in ("demon defeated!!", "press any key to return to spell menu") and \
                any(r.rstrip() == "demon defeated!!" for r in rows):
            wins = 1
        if last.startswith("press any key") or last.endswith("won't fight") or last.startswith("you are sleeping"):
            key = "space"
        elif last == "3 - attack":
            slot1 = next(r for r in rows if r.startswith("1 - use spell 1:"))
            slot2 = next(r for r in rows if r.startswith("2 - use spell 2:"))
            key = "1" if uses_left(slot1) > 0 else "2" if uses_left(slot2) > 0 else "3"
        else:
            if g.open_dialog()[0]:
                return wins  # the game over's dialogs
            time.sleep(0.05)
            rows = g.screen()
            continue
        before = rows
        g.keys(key)
        deadline = time.time() + 5
        rows = g.screen()
        while rows == before and time.time() < deadline:
            if g.open_dialog()[0]:
                return wins  # the game over's dialogs
            time.sleep(0.05)
            rows = g.screen()
        if rows == before and key == "space":
            raise failure("one space did not end the wait\n--- screen ---\n" + "\n".join(r.rstrip() for r in rows))
    raise failure("the battle did not end\n--- screen ---\n" + "\n".join(r.rstrip() for r in rows))


def expected_after(case, before, wins, nobody_writes):
    """The folder as it must be after a game with `wins` wins."""
    after = dict(before)
    entry = before.get("HIWINS.DAT")
    if entry is None:
        # A missing file is created empty when the folder allows it.
        if not case.get("folder_mode"):
            after["HIWINS.DAT"] = ("file", b"" if wins <= 0 else b"\0\0\0" + f32(float(wins)), 0o644)
        return after, wins > 0
    kind, content, mode = entry
    if kind != "file":
        return after, wins > 0  # nothing could be read: the record stays 0
    readable = not case.get("nobody") or mode & 0o004
    stored = stored_record(content) if readable else 0.0
    writes = wins > stored and nobody_writes(mode)
    if writes:
        grown = bytearray(content + b"\0" * max(0, 7 - len(content)))
        grown[3:7] = f32(float(wins))
        after["HIWINS.DAT"] = (kind, bytes(grown), mode)
    return after, wins > stored


def game_over_dialogs(case, mode, new_record):
    """The dialogs the game over shows, in order (lines 13 to 17), as (error, line)."""
    if case.get("content") == "dir" or case.get("folder_mode") or (case.get("nobody") and mode & 0o006 == 0):
        # The open fails (70); each transfer then meets an unopened file number (52).
        return [(70, 13), (52, 14)] + ([(52, 15)] if new_record else []) + [(52, 16)]
    if case.get("nobody") and not mode & 0o004:
        # Opened for writing only: each read is refused (75); the write succeeds.
        return [(75, 14), (75, 16)]
    if case.get("nobody") and not mode & 0o002:
        # Opened for reading only: the write of a new record is refused (75).
        return [(75, 15)] if new_record else []
    return []


def run_case(case, play):
    g = game(case)
    try:
        expected = case.get("dialogs", [])
        for i, dialog in enumerate(expected):
            g.answer(dialog, yes=not (case.get("answer_no") and i == len(expected) - 1))
        if case.get("answer_no"):
            code = g.exit_code()
            check(code == 0, "exit code %r after No" % code)
            check(snapshot(g.folder) == g.before, "the folder changed: %r" % snapshot(g.folder))
            return "No ends with 0, nothing changed"
        g.find_window()
        expected_line = "HIGHEST WIN SCORE:" + case["shows"] + " "
        rows = g.wait_for(shows("press x when done"), "the menu")
        check(rows[1].rstrip() == expected_line.rstrip() and rows[1].startswith(expected_line),
              "row 2 is %r, expected %r" % (rows[1].rstrip(), expected_line), rows)
        check(rows[0].startswith("PLAYER WINS 0 TIMES!! "), "row 1 is %r" % rows[0].rstrip(), rows)
        mode = g.before.get("HIWINS.DAT", ("", b"", 0o644))[2]
        if not play:
            x("wmctrl", "-i", "-c", g.window)
            code = g.exit_code()
            check(code == 0, "exit code %r after closing the window" % code)
            after = dict(g.before)
            if "HIWINS.DAT" not in after and not case.get("folder_mode"):
                after["HIWINS.DAT"] = ("file", b"", 0o644)  # a missing file is created empty
            check(snapshot(g.folder) == after, "the folder changed: %r -> %r" % (g.before, snapshot(g.folder)))
            return "menu shows %r, file kept" % case["shows"]

        spend_skill(g)
        wins = play_battle(g)
        writable = (lambda m: not case.get("nobody") or m & 0o002)
        after, new_record = expected_after(case, g.before, wins, writable)
        for title in game_over_dialogs(case, mode, new_record):
            g.answer(title)
        rows = g.wait_for(lambda r: r and r[24].rstrip() == "Press any key to continue", "the final prompt")
        check(any(r.rstrip() == "---------------- GAME OVER --------------------" for r in rows),
              "no GAME OVER line", rows)
        record_rows = [r.rstrip() for r in rows if r.startswith("new HI WINS SCORE!!")]
        want = ["new HI WINS SCORE!! %d" % wins] if new_record else []
        check(record_rows == want, "record lines %r, expected %r (%d wins)" % (record_rows, want, wins), rows)
        check(g.open_dialog()[0] is None, "a dialog is open at the final prompt")
        time.sleep(0.3)
        g.keys("space")
        code = g.exit_code()
        check(code == 0, "exit code %r after the last key" % code)
        got = snapshot(g.folder)
        check(got == after, "folder after %d wins: %r, expected %r" % (wins, got, after))
        written = got.get("HIWINS.DAT", (None, b""))[1] != g.before.get("HIWINS.DAT", (None, b""))[1]
        return "menu shows %r, %d win(s), %s%s" % (
            case["shows"], wins, "record written" if written else "file kept",
            ", dialogs " + " ".join(t.split()[-1] for t in g.dialogs) if g.dialogs else "")
    finally:
        g.stop()


def main():
    which = sys.argv[1] if len(sys.argv) > 1 else "all"
    names = sys.argv[2:]
    pwd.getpwnam("nobody")
    failed = 0
    for case in CASES:
        if names and case["name"] not in names:
            continue
        play = case.get("play", False)
        if which == "quick" and play or which == "played" and not play:
            continue
        if case.get("nobody") and os.geteuid() != 0:
            print("skip %-24s needs root to run the game as nobody" % case["name"], flush=True)
            continue
        try:
            result = run_case(case, play)
            print("ok   %-24s %s" % (case["name"], result), flush=True)
        except failure as e:
            failed += 1
            print("FAIL %-24s %s" % (case["name"], e), flush=True)
    print("hiwins bad inputs: %s" % ("ok" if failed == 0 else "%d failed" % failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
