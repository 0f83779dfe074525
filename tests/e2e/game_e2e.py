#!/usr/bin/env python3
"""End-to-end driver for the real game binary under X: starts a copy of `spellbattle`
in a temporary folder, reads its window through screenshots decoded by
tools/screen_to_text.py, types with xdotool and checks the outcome.

Usage: game_e2e.py menu|play|close|signals...   (needs DISPLAY, SB_BUILD_DIR, SB_SOURCE_DIR)
"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

from game_driver import kill_with_children, next_play_key, shows, spend_skill

BUILD = os.environ["SB_BUILD_DIR"]
SOURCE = os.environ.get("SB_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
DECODER = os.path.join(SOURCE, "tools", "screen_to_text.py")

FIRST_MENU = [
    "PLAYER WINS 0 TIMES!!",
    "HIGHEST WIN SCORE: 0 ",
    "Choose 2 spells, spell skill left: 33 ",
    "life left: 1700 ",
    "q - HEAL          i - SING",
    "w - HEALMORE      J - SORE",
    "e - HURT          k - MIND",
    "r - HURTMORE      l - PSYCHIC",
    "t - HELL",
    "y - STING",
    "u - STINGMORE",
    "---spell selected: --------------------",
    "1 - Set as spell 1 | 2 - set as spell 2",
    "spell 1: |uses left: 0 ",
    "spell 2: |uses left: 0 ",
    "press x when done",
]


def fail(message, screen=None):
    print("FAIL: " + message)
    if screen:
        print("--- screen ---")
        print("\n".join(screen))
    sys.exit(1)


class game:
    """A copy of the built game in a folder of its own; or, with `command`, that command
    (an installed program), the folder then holding only the screenshots."""

    def __init__(self, hiwins=None, command=None, cwd="/"):
        self.folder = tempfile.mkdtemp(prefix="sb_e2e_")
        if command is None:
            shutil.copy(os.path.join(BUILD, "spellbattle"), self.folder)
            command = [os.path.join(self.folder, "spellbattle")]
        if hiwins is not None:
            with open(os.path.join(self.folder, "HIWINS.DAT"), "wb") as f:
                f.write(hiwins)
        self.process = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = None
        deadline = time.time() + 20
        while time.time() < deadline and not self.window:
            out = subprocess.run(["xdotool", "search", "--pid", str(self.process.pid), "--name", "^Untitled$"],
                                 capture_output=True, text=True).stdout.split()
            if out:
                self.window = out[0]
            else:
                time.sleep(0.1)
        if not self.window:
            self.stop()
            fail("no window")
        subprocess.run(["xdotool", "windowactivate", "--sync", self.window], capture_output=True)

    def screen(self):
        shot = os.path.join(self.folder, "shot.xwd")
        with open(shot, "wb") as f:
            subprocess.run(["xwd", "-silent", "-id", self.window], stdout=f, check=True)
        text = subprocess.run([sys.executable, DECODER, shot], capture_output=True, text=True, check=True).stdout
        return text.split("\n")[:25]

    def wait_for(self, predicate, what, timeout=15):
        deadline = time.time() + timeout
        screen = self.screen()
        while not predicate(screen):
            if time.time() > deadline:
                fail("timed out waiting for " + what, screen)
            time.sleep(0.05)
            screen = self.screen()
        return screen

    def keys(self, *names):
        subprocess.run(["xdotool", "windowactivate", "--sync", self.window], capture_output=True)
        subprocess.run(["xdotool", "key", "--delay", "30"] + list(names), check=True)

    def exit_code(self, timeout=15):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def hiwins(self):
        path = os.path.join(self.folder, "HIWINS.DAT")
        with open(path, "rb") as f:
            return f.read()

    def stop(self):
        if self.process.poll() is None:
            kill_with_children(self.process)  # with any dialog it has open
        shutil.rmtree(self.folder, ignore_errors=True)


def check_menu():
    g = game()
    try:
        screen = g.wait_for(shows("press x when done"), "the first menu")
        for r, expected in enumerate(FIRST_MENU, start=1):
            if screen[r - 1] != expected.ljust(80):
                fail("row %d is %r, expected %r" % (r, screen[r - 1].rstrip(), expected), screen)
        for r in range(17, 26):
            if screen[r - 1].strip():
                fail("row %d is not blank" % r, screen)
        if g.hiwins() != b"":
            fail("HIWINS.DAT is not an empty new file")
    finally:
        g.stop()
    print("game menu: ok")


def play_to_game_over(g):
    """From the first menu to "Press any key to continue" after one battle: the last
    screen and the number of wins."""
    g.wait_for(shows("press x when done"), "the first menu")
    spend_skill(g)
    wins = 0
    g.keys("x")
    screen = g.wait_for(shows("3 - attack"), "the battle screen")
    for _ in range(400):
        if "Press any key to continue" in screen[24]:
            break
        key = next_play_key(screen)
        if key is None:
            screen = g.screen()
            time.sleep(0.1)
            continue
        before = screen
        if "demon defeated!!" in [line.rstrip() for line in screen]:
            wins += 1
        g.keys(key)
        deadline = time.time() + 5
        screen = g.screen()
        while screen == before and time.time() < deadline:
            time.sleep(0.05)
            screen = g.screen()
        if screen == before and key == "space":
            fail("one space did not end the wait", screen)
    else:
        fail("the game did not end", screen)
    if screen[24].rstrip() != "Press any key to continue":
        fail("row 25 is %r" % screen[24], screen)
    if not any(line.rstrip() == "---------------- GAME OVER --------------------" for line in screen):
        fail("no GAME OVER line", screen)
    return screen, wins


def check_play():
    g = game()
    try:
        screen, wins = play_to_game_over(g)
        record_line = any(line.startswith("new HI WINS SCORE!!") for line in screen)
        if record_line != (wins > 0):
            fail("wins %d but the new record line is %s" % (wins, "shown" if record_line else "missing"), screen)
        time.sleep(0.3)
        g.keys("space")
        code = g.exit_code()
        if code != 0:
            fail("exit code %r after the last key" % code)
        expected = b"" if wins == 0 else b"\0\0\0" + struct.pack("<f", float(wins))
        if g.hiwins() != expected:
            fail("HIWINS.DAT holds %s, expected %s for %d wins" % (g.hiwins().hex(), expected.hex(), wins))
        print("game play: ok (%d wins)" % wins)
    finally:
        g.stop()


def check_close():
    five = b"\x01\x02\x03\x00\x00\xa0\x40"
    g = game(hiwins=five)
    try:
        path = os.path.join(g.folder, "HIWINS.DAT")
        old = time.time() - 86400
        os.utime(path, (old, old))
        g.wait_for(shows("HIGHEST WIN SCORE: 5 "), "the menu with the record")
        g.keys("x")
        g.wait_for(shows("3 - attack"), "the battle screen")
        g.keys("3")
        g.wait_for(shows("press any key for your turn"), "the demon's turn")
        subprocess.run(["wmctrl", "-i", "-c", g.window], check=True)
        code = g.exit_code()
        if code != 0:
            fail("exit code %r after closing the window" % code)
        if g.hiwins() != five or abs(os.stat(path).st_mtime - old) > 1:
            fail("HIWINS.DAT changed: %s" % g.hiwins().hex())
        print("game close: ok")
    finally:
        g.stop()


def check_signals():
    # SIGTERM (a desktop logout) and SIGHUP (the terminal it was started from closed) end
    # the program through the same orderly stop as the close box: exit code 0, the game
    # thread stopped at a statement boundary, the files closed by the runtime.
    five = b"\x01\x02\x03\x00\x00\xa0\x40"
    for number in (signal.SIGTERM, signal.SIGHUP):
        g = game(hiwins=five)
        try:
            path = os.path.join(g.folder, "HIWINS.DAT")
            old = time.time() - 86400
            os.utime(path, (old, old))
            g.wait_for(shows("HIGHEST WIN SCORE: 5 "), "the menu with the record")
            g.keys("x")
            g.wait_for(shows("3 - attack"), "the battle screen")
            os.kill(g.process.pid, number)
            code = g.exit_code()
            if code != 0:
                fail("exit code %r after %s" % (code, signal.Signals(number).name))
            if g.hiwins() != five or abs(os.stat(path).st_mtime - old) > 1:
                fail("HIWINS.DAT changed: %s" % g.hiwins().hex())
            print("game %s: ok" % signal.Signals(number).name)
        finally:
            g.stop()


if __name__ == "__main__":
    cases = {"menu": check_menu, "play": check_play, "close": check_close, "signals": check_signals}
    for name in sys.argv[1:]:
        cases[name]()
