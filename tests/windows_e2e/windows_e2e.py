#!/usr/bin/env python3
"""End-to-end checks of spellbattle.exe under wine, on the X server of the test run
(DISPLAY, with a window manager), in the tests' private wine prefix (SB_WINEPREFIX): a
copy of the program in a folder of its own, read back through screenshots and typed at
with xdotool, as game_e2e.py does for the Linux build.

Usage: windows_e2e.py menu|gdi|fullscreen|play|close|dialog|pause|replay|resized|place|session_end|names|screen_reader|console_ctrl_c|quit_with_box|start_up_box   (needs DISPLAY, SB_BUILD_DIR: the Windows build,
SB_SOURCE_DIR, SB_LINUX_BUILD_DIR: a Linux build with tests/web_menu_frame)
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

SOURCE = os.environ["SB_SOURCE_DIR"]
WINDOWS_BUILD = os.environ["SB_BUILD_DIR"]
LINUX_BUILD = os.environ.get("SB_LINUX_BUILD_DIR", os.path.join(SOURCE, "build"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
os.environ["SB_BUILD_DIR"] = LINUX_BUILD  # game_e2e reads it at import; only its helpers are used here
import game_e2e  # noqa: E402
from game_e2e import FIRST_MENU, fail, play_to_game_over  # noqa: E402
from game_driver import shows  # noqa: E402

COMPARE = os.path.join(SOURCE, "tools", "xwd_compare.py")
WINE_ENV = dict(os.environ, WINEPREFIX=os.environ.get("SB_WINEPREFIX", "/tmp/spellbattle-wine-%d" % os.getuid()),
                WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")


def prepare_prefix():
    """The prefix made (by tools/wine_run.sh, on first use). A wine server started by a
    program without DISPLAY (tools/wine_run.sh unsets it for the unit tests) keeps a
    desktop without X, in which no window can be made: it is ended, and the server
    started again here with DISPLAY and kept until a minute after the last program, so
    each program starts in a fraction of the cold start. --version answers on the way."""
    exe = os.path.join(WINDOWS_BUILD, "spellbattle.exe")
    if not os.path.exists(os.path.join(WINE_ENV["WINEPREFIX"], "system.reg")):
        subprocess.run([os.path.join(SOURCE, "tools", "wine_run.sh"), exe, "--version"], env=WINE_ENV,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-k"], env=WINE_ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=WINE_ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-p60"], env=WINE_ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Through a file, not a pipe: wine's helper processes inherit it and outlive the program.
    with tempfile.TemporaryFile() as out:
        code = subprocess.run(["wine", exe, "--version"], env=WINE_ENV, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.DEVNULL).returncode
        out.seek(0)
        text = out.read().decode(errors="replace").replace("\r", "")
    if code != 0 or not text.startswith("spellbattle "):
        fail("--version under wine: code %d, %r" % (code, text))


class wine_game(game_e2e.game):
    """A copy of spellbattle.exe in a folder of its own, run by wine; its record is kept
    next to it."""

    def __init__(self, arguments=(), environment=None, prepare=None):
        self.folder = tempfile.mkdtemp(prefix="sb_wine_e2e_")
        shutil.copy(os.path.join(WINDOWS_BUILD, "spellbattle.exe"), self.folder)
        if prepare is not None:
            prepare(self.folder)
        self.process = subprocess.Popen(["wine", os.path.join(self.folder, "spellbattle.exe")] + list(arguments),
                                        cwd=self.folder, env=dict(WINE_ENV, **(environment or {})),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = None
        deadline = time.time() + 30
        while time.time() < deadline and not self.window and self.process.poll() is None:
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Untitled$"],
                                 capture_output=True, text=True).stdout.split()
            if out:
                self.window = out[0]
            else:
                time.sleep(0.1)
        if not self.window:
            self.stop()
            fail("no window")
        subprocess.run(["xdotool", "windowactivate", "--sync", self.window], capture_output=True)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def linux_menu_frame(folder):
    """The Linux build's frame of the first menu as xwd_compare.py takes frames: 640 x 400
    little-endian 0xAARRGGBB words (web_menu_frame writes R, G, B, A bytes)."""
    tool = os.path.join(LINUX_BUILD, "tests", "web_menu_frame")
    if not os.access(tool, os.X_OK):
        fail("%s is missing: build the Linux build's web_menu_frame first" % tool)
    rgba = os.path.join(folder, "linux.rgba")
    subprocess.run([tool, rgba, os.path.join(folder, "linux_run")], check=True, capture_output=True)
    data = open(rgba, "rb").read()
    words = bytearray(len(data))
    words[0::4], words[1::4], words[2::4], words[3::4] = data[2::4], data[1::4], data[0::4], data[3::4]
    raw = os.path.join(folder, "linux.raw")
    with open(raw, "wb") as f:
        f.write(words)
    return raw


def wait_for_linux_frame(g, frame, timeout, what):
    """Reads the window's client area until it is the Linux frame pixel for pixel, for up
    to `timeout` seconds (0: one look)."""
    shot = os.path.join(g.folder, "shot.xwd")
    deadline = time.time() + timeout
    while True:
        with open(shot, "wb") as f:
            subprocess.run(["xwd", "-silent", "-id", g.window], stdout=f, check=True)
        result = subprocess.run([sys.executable, COMPARE, "frame", shot, frame, "640", "400"], capture_output=True,
                                text=True)
        if result.returncode == 0:
            return
        if time.time() >= deadline:
            fail("%s: " % what + result.stdout + result.stderr)
        time.sleep(0.2)


def check_menu():
    g = wine_game()
    try:
        screen = g.wait_for(shows("press x when done"), "the first menu", timeout=30)
        for r, expected in enumerate(FIRST_MENU, start=1):
            if screen[r - 1] != expected.ljust(80):
                fail("row %d is %r, expected %r" % (r, screen[r - 1].rstrip(), expected), screen)
        wait_for_linux_frame(g, linux_menu_frame(g.folder), 0, "the window is not the Linux build's frame")
        if g.hiwins() != b"":
            fail("HIWINS.DAT is not an empty new file next to the program")
    finally:
        g.stop()
    print("menu under wine: ok (pixel for pixel the Linux frame)")


def check_gdi():
    """Without GL (SB_WIN32_GDI=1 stands for a system with no GL pixel format) the frames
    go through GDI, and the first menu is still the Linux frame. (A scale of 2 does not fit
    the test run's 1280 x 1024 screen: the window would be as wide as the screen.)"""
    g = wine_game([], {"SB_WIN32_GDI": "1"})
    try:
        wait_for_linux_frame(g, linux_menu_frame(g.folder), 30, "the GDI window is not the Linux build's frame")
        subprocess.run(["wmctrl", "-i", "-c", g.window], check=True)
        code = g.exit_code(timeout=30)
        if code != 0:
            fail("GDI window: exit code %r after the close box" % code)
    finally:
        g.stop()
    print("GDI under wine: ok (pixel for pixel the Linux frame)")


def window_size(window):
    out = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    fields = dict(line.strip().split(": ", 1) for line in out.splitlines() if ": " in line)
    return int(fields.get("Width", 0)), int(fields.get("Height", 0))


def wait_for_size(window, size, what):
    deadline = time.time() + 15
    while window_size(window) != size:
        if time.time() > deadline:
            fail("%s: the window is %dx%d, expected %dx%d" % ((what,) + window_size(window) + size))
        time.sleep(0.1)


def check_fullscreen():
    """Alt+Enter steps through the same display modes as on Linux (full screen stretched,
    smoothed, kept in proportion, smoothed) and back to the window, which then shows the
    Linux frame again pixel for pixel."""
    g = wine_game()
    try:
        g.wait_for(shows("press x when done"), "the first menu", timeout=30)
        screen_size = tuple(int(n) for n in subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True,
                                                           text=True).stdout.split())
        g.keys("alt+Return")
        wait_for_size(g.window, screen_size, "full screen")
        for _ in range(4):
            g.keys("alt+Return")
            time.sleep(0.3)
        wait_for_size(g.window, (640, 400), "back to the window")
        wait_for_linux_frame(g, linux_menu_frame(g.folder), 15,
                             "back from full screen, the window is not the Linux frame")
    finally:
        g.stop()
    print("Alt+Enter under wine: full screen and back to the same frame")


def check_resized():
    """A size change from outside (a window tool, a display change): the window goes back to
    its size, and Alt+Enter still goes full screen."""
    g = wine_game()
    try:
        g.wait_for(shows("press x when done"), "the first menu", timeout=30)
        screen_size = tuple(int(n) for n in subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True,
                                                           text=True).stdout.split())
        # Through the system from another program, as a window tool or a display change does.
        code = subprocess.run(["wine", os.path.join(WINDOWS_BUILD, "tests", "resize_window.exe"), "Untitled", "700",
                               "450"], env=WINE_ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=60).returncode
        if code != 0:
            fail("resize_window.exe: exit %d" % code)
        wait_for_size(g.window, (640, 400), "after a resize from outside")
        g.keys("alt+Return")
        wait_for_size(g.window, screen_size, "Alt+Enter after a resize from outside")
    finally:
        g.stop()
    print("resize from outside under wine: the window's size comes back, Alt+Enter still works")


def window_place(window):
    out = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    fields = dict(line.strip().split(": ", 1) for line in out.splitlines() if ": " in line)
    return int(fields.get("Absolute upper-left X", -1)), int(fields.get("Absolute upper-left Y", -1))


def check_place():
    """Full screen and back puts the window where it was, not at the screen's corner."""
    g = wine_game()
    try:
        g.wait_for(shows("press x when done"), "the first menu", timeout=30)
        screen_size = tuple(int(n) for n in subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True,
                                                           text=True).stdout.split())
        subprocess.run(["xdotool", "windowmove", "--sync", g.window, "300", "200"], capture_output=True)
        time.sleep(0.5)
        place = window_place(g.window)
        if place[0] < 100 or place[1] < 100:
            fail("the window did not move: at %d,%d" % place)
        g.keys("alt+Return")
        wait_for_size(g.window, screen_size, "full screen")
        for _ in range(4):
            g.keys("alt+Return")
            time.sleep(0.3)
        wait_for_size(g.window, (640, 400), "back to the window")
        deadline = time.time() + 10
        while window_place(g.window) != place:
            if time.time() > deadline:
                fail("back from full screen the window is at %d,%d, before at %d,%d" % (window_place(g.window) + place))
            time.sleep(0.1)
    finally:
        g.stop()
    print("full screen and back under wine: the window is where it was")


def check_session_end():
    """A log-off (wineboot --end-session sends WM_QUERYENDSESSION and WM_ENDSESSION, then
    ends the processes): the orderly stop runs first, so the recording keeps its end line."""
    g = wine_game(["--record", "game.replay"])
    try:
        g.wait_for(shows("press x when done"), "the first menu", timeout=30)
        g.keys("q")
        g.wait_for(shows("---spell selected: HEAL-"), "HEAL selected", timeout=30)
        subprocess.run(["wine", "wineboot", "--end-session"], env=WINE_ENV, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        if g.exit_code(timeout=30) is None:
            fail("the game still runs after the session's end")
        lines = open(os.path.join(g.folder, "game.replay"), "rb").read().decode(errors="replace").splitlines()
        if not lines or not lines[-1].startswith("e "):
            fail("the recording after the session's end has no end line: %r" % lines[-3:])
    finally:
        g.stop()
    print("session end under wine: the orderly stop, the recording ends with %r" % lines[-1])


def check_names():
    """Names outside the ANSI code page: a game recorded to a Cyrillic name (the file has
    that name, and its end line), and a Polish-named recording replayed."""
    utf8 = {"LC_ALL": "C.UTF-8", "LANG": "C.UTF-8"}
    g = wine_game(["--record", "игра.replay"], environment=utf8)
    try:
        g.wait_for(shows("press x when done"), "the first menu", timeout=30)
        # A key first: a game closed before its first step leaves no recording.
        g.keys("q")
        g.wait_for(shows("---spell selected: HEAL-"), "HEAL selected", timeout=30)
        g.keys("alt+F4")
        if g.exit_code(timeout=30) is None:
            fail("Alt+F4 did not end the game")
        path = os.path.join(g.folder, "игра.replay")
        if not os.path.exists(path):
            fail("no игра.replay; the folder holds %r" % sorted(os.listdir(g.folder)))
        if not open(path, "rb").read().decode(errors="replace").splitlines()[-1].startswith("e "):
            fail("игра.replay has no end line")
    finally:
        g.stop()
    work = tempfile.mkdtemp(prefix="sb_wine_names_")
    try:
        shutil.copy(os.path.join(WINDOWS_BUILD, "spellbattle.exe"), work)
        shutil.copy(os.path.join(SOURCE, "tests", "replays", "whole_game.replay"), os.path.join(work, "Łódź.replay"))
        with tempfile.TemporaryFile() as err:
            code = subprocess.run(["wine", os.path.join(work, "spellbattle.exe"), "--replay", "Łódź.replay",
                                   "--screens", "screens", "--headless"], cwd=work, env=dict(WINE_ENV, **utf8),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                                  timeout=120).returncode
            err.seek(0)
            said = err.read().decode(errors="replace")
        if code != 0 or said or not os.path.exists(os.path.join(work, "screens", "screens.txt")):
            fail("--replay Łódź.replay under wine: exit %d, %r" % (code, said))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("names outside the code page under wine: игра.replay recorded, Łódź.replay replayed")


def check_console_ctrl_c():
    """Started from a console, the window's game lives through that console's Ctrl+C and
    Ctrl+Break, which belong to the commands typed there after it; its close box still ends
    it with code 0."""
    folder = tempfile.mkdtemp(prefix="sb_wine_console_")
    try:
        shutil.copy(os.path.join(WINDOWS_BUILD, "spellbattle.exe"), folder)
        for event, name in (("c", "Ctrl+C"), ("break", "Ctrl+Break")):
            # Through a file, not a pipe: wine's helper processes inherit it and outlive the program.
            with tempfile.TemporaryFile() as out:
                code = subprocess.run(["wine", os.path.join(WINDOWS_BUILD, "tests", "console_ctrl_c.exe"),
                                       os.path.join(folder, "spellbattle.exe"), event], cwd=folder, env=WINE_ENV,
                                      stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL,
                                      timeout=120).returncode
                out.seek(0)
                said = out.read().decode(errors="replace").replace("\r", "").split()
            if code != 0:
                fail("console_ctrl_c.exe could not start the game (code %d)" % code)
            if said != ["running", "ended", "0"]:
                fail("the console's %s reached the game: %r" % (name, " ".join(said)))
            print("the console's %s under wine: the game keeps running, its close box ends it with 0" % name)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def linux_screens(recording, folder):
    """screens.txt of the Linux build's headless replay of `recording`."""
    program = os.path.join(LINUX_BUILD, "spellbattle")
    if not os.access(program, os.X_OK):
        fail("%s is missing: build the Linux build's spellbattle first" % program)
    screens = os.path.join(folder, "linux_screens")
    run = subprocess.run([program, "--replay", recording, "--screens", screens, "--headless"], capture_output=True,
                         text=True, timeout=60, cwd=folder)
    if run.returncode != 0 or run.stderr:
        fail("the Linux replay: exit %d, %r" % (run.returncode, run.stderr))
    return open(os.path.join(screens, "screens.txt"), "rb").read()


def windows_screens(recording, folder):
    """screens.txt of the Windows build's headless replay of `recording` under wine (no
    pictures there: only the text)."""
    work = os.path.join(folder, "windows_replay")
    os.mkdir(work)
    shutil.copy(os.path.join(WINDOWS_BUILD, "spellbattle.exe"), work)
    shutil.copy(recording, os.path.join(work, "game.replay"))
    with tempfile.TemporaryFile() as err:
        code = subprocess.run(["wine", os.path.join(work, "spellbattle.exe"), "--replay", "game.replay", "--screens",
                               "screens", "--headless"], cwd=work, env=WINE_ENV, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=err, timeout=120).returncode
        err.seek(0)
        said = err.read().decode(errors="replace")
    if code != 0 or said:
        fail("the replay under wine: exit %d, %r" % (code, said))
    if sorted(os.listdir(os.path.join(work, "screens"))) != ["screens.txt"]:
        fail("the replay under wine wrote %r" % sorted(os.listdir(os.path.join(work, "screens"))))
    return open(os.path.join(work, "screens", "screens.txt"), "rb").read()


def check_play():
    """A whole game under wine, recorded: HIWINS.DAT next to the exe, and the recording
    played back headless by the Linux build and by the Windows build gives the same
    screens, byte for byte, ending on the game's last one."""
    g = wine_game(["--record", "game.replay"])
    try:
        screen, wins = play_to_game_over(g)
        time.sleep(0.3)
        g.keys("space")
        code = g.exit_code(timeout=30)
        if code != 0:
            fail("exit code %r after the last key" % code)
        expected = b"" if wins == 0 else b"\0\0\0" + struct.pack("<f", float(wins))
        if g.hiwins() != expected:
            fail("HIWINS.DAT holds %s, expected %s for %d wins" % (g.hiwins().hex(), expected.hex(), wins))
        print("game under wine: ok (%d wins, HIWINS.DAT %d bytes)" % (wins, len(expected)))
        recording = os.path.join(g.folder, "game.replay")
        if b"\r" in open(recording, "rb").read():
            fail("the recording has CR LF line ends")
        on_linux = linux_screens(recording, g.folder)
        on_windows = windows_screens(recording, g.folder)
        if on_linux != on_windows:
            fail("the recording played on Linux and on Windows gives different screens")
        last = on_linux.decode().split("--- screen ")[-1].split("\n")
        if "Press any key to continue" not in last[25]:
            fail("the replayed game's last screen ends with %r" % last[25])
        print("game under wine, replayed on Linux and on Windows: the same %d screens" %
              on_linux.count(b"--- screen "))
    finally:
        g.stop()


def check_replay():
    """A game recorded on Linux plays back in the Windows build with the Linux build's
    screens, byte for byte."""
    recording = os.path.join(SOURCE, "tests", "replays", "whole_game.replay")
    folder = tempfile.mkdtemp(prefix="sb_wine_replay_")
    try:
        on_linux = linux_screens(recording, folder)
        on_windows = windows_screens(recording, folder)
        if on_linux != on_windows:
            fail("the Linux recording under wine gives other screens than on Linux")
        print("Linux recording under wine: the same %d screens" % on_linux.count(b"--- screen "))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def check_close():
    ways = [
        ("close box", lambda g: subprocess.run(["wmctrl", "-i", "-c", g.window], check=True)),
        ("Alt+F4", lambda g: g.keys("alt+F4")),
        ("Ctrl+Break", lambda g: g.keys("ctrl+Pause")),
    ]
    for name, close in ways:
        g = wine_game()
        try:
            g.wait_for(shows("press x when done"), "the first menu", timeout=30)
            close(g)
            code = g.exit_code(timeout=30)
            if code != 0:
                fail("%s: exit code %r" % (name, code))
        finally:
            g.stop()
        print("%s under wine: ends with code 0" % name)


MESSAGES = {52: "Bad file name or number", 70: "Permission denied"}


def open_box(caption, g, timeout=30):
    """The id of the message box with that caption, once it is shown."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % caption], capture_output=True,
                             text=True).stdout.split()
        if out:
            return out[0]
        if g.process.poll() is not None:
            fail("the program ended (code %r) before the box %r" % (g.process.returncode, caption))
        time.sleep(0.1)
    fail("no box %r" % caption)


def box_text(caption):
    """The box's text as Windows holds it (read by box_text.exe in the same wine)."""
    with tempfile.TemporaryFile() as out:
        code = subprocess.run(["wine", os.path.join(WINDOWS_BUILD, "tests", "box_text.exe"), caption], env=WINE_ENV,
                              stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL).returncode
        out.seek(0)
        text = out.read().decode(errors="replace")
    if code != 0:
        fail("box_text.exe found no box %r (code %d)" % (caption, code))
    return text.replace("\r\n", "\n")


def answer_box(box, key):
    """Presses KEY in the box until it has gone (a box that has just appeared may not take
    keys yet)."""
    deadline = time.time() + 30
    while time.time() < deadline:
        if subprocess.run(["xdotool", "getwindowname", box], capture_output=True).returncode != 0:
            return
        subprocess.run(["xdotool", "windowactivate", "--sync", box], capture_output=True)
        subprocess.run(["xdotool", "key", key], capture_output=True)
        pressed = time.time()
        while time.time() - pressed < 2.5:
            if subprocess.run(["xdotool", "getwindowname", box], capture_output=True).returncode != 0:
                return
            time.sleep(0.1)
    fail("the box stayed open after %s" % key)


def expect_box(g, number, line, key):
    caption = "Unhandled Error #%d" % number
    box = open_box(caption, g)
    text = box_text(caption)
    want = "Line: %d (in main module)\n%s\nContinue?" % (line, MESSAGES[number])
    if text != want:
        fail("box #%d says %r, expected %r" % (number, text, want))
    answer_box(box, key)


def check_dialog():
    """HIWINS.DAT as a folder: the real message box, with the runtime's caption and text.
    No (n) ends the program with code 0 and leaves the folder as it was; Yes (y) goes on to
    the next box (#52, answered with Enter, the default Yes) and the menu with record 0."""
    def folder_as_record(folder):
        os.mkdir(os.path.join(folder, "HIWINS.DAT"))

    g = wine_game(prepare=folder_as_record)
    try:
        expect_box(g, 70, 3, "n")
        code = g.exit_code(timeout=30)
        if code != 0:
            fail("No: exit code %r" % code)
        if sorted(os.listdir(g.folder)) != ["HIWINS.DAT", "spellbattle.exe"] or \
                not os.path.isdir(os.path.join(g.folder, "HIWINS.DAT")):
            fail("No: the folder now holds %r" % sorted(os.listdir(g.folder)))
    finally:
        g.stop()
    print("box #70 answered No under wine: ends with code 0")

    g = wine_game(prepare=folder_as_record)
    try:
        expect_box(g, 70, 3, "y")
        expect_box(g, 52, 4, "Return")
        screen = g.wait_for(shows("press x when done"), "the first menu", timeout=30)
        if screen[1].rstrip() != "HIGHEST WIN SCORE: 0":
            fail("row 2 is %r after the boxes" % screen[1].rstrip(), screen)
        subprocess.run(["wmctrl", "-i", "-c", g.window], check=True)
        code = g.exit_code(timeout=30)
        if code != 0:
            fail("after Yes: exit code %r at the close box" % code)
    finally:
        g.stop()
    print("boxes #70 and #52 answered Yes under wine: the menu with record 0")


def check_quit_with_box():
    """The window loop ends (on the window thread) while the game thread's box #70 is open:
    the box is ended and the program ends with code 0, without hanging on the box's closing."""
    def folder_as_record(folder):
        os.mkdir(os.path.join(folder, "HIWINS.DAT"))

    g = wine_game(prepare=folder_as_record)
    try:
        open_box("Unhandled Error #70", g)
        time.sleep(0.5)
        code = subprocess.run(["wine", os.path.join(WINDOWS_BUILD, "tests", "quit_window.exe"), "Untitled"],
                              env=WINE_ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode
        if code != 0:
            fail("quit_window.exe found no window (code %d)" % code)
        code = g.exit_code(timeout=30)
        if code != 0:
            fail("the window loop's end under the box: exit code %r" % code)
    finally:
        g.stop()
    print("the window loop ended under an open box under wine: ends with code 0")


def check_start_up_box():
    """Started as Explorer starts it (no console, no standard handles), a bad option and an
    unreadable replay are shown in a box captioned spellbattle, whose OK ends the program with
    code 2; with standard error in a file, the line goes there and no box is shown."""
    folder = tempfile.mkdtemp(prefix="sb_wine_start_")
    try:
        exe = os.path.join(folder, "spellbattle.exe")
        shutil.copy(os.path.join(WINDOWS_BUILD, "spellbattle.exe"), folder)
        faults = (
            (["--bogus"], "unknown or incomplete option '--bogus' (see spellbattle --help)"),
            (["--replay", "missing.replay"], "missing.replay: "),
        )
        for arguments, text in faults:
            with tempfile.TemporaryFile() as out:
                launcher = subprocess.Popen(["wine", os.path.join(WINDOWS_BUILD, "tests", "start_detached.exe"), exe] +
                                            arguments, cwd=folder, env=WINE_ENV, stdin=subprocess.DEVNULL,
                                            stdout=out, stderr=subprocess.DEVNULL)
                try:
                    deadline = time.time() + 30
                    box = None
                    while time.time() < deadline and box is None and launcher.poll() is None:
                        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^spellbattle$"],
                                               capture_output=True, text=True).stdout.split()
                        box = found[0] if found else None
                        time.sleep(0.1)
                    if box is None:
                        fail("%s without a console: no box (launcher %r)" % (" ".join(arguments), launcher.poll()))
                    said = box_text("spellbattle")
                    if not said.startswith(text):
                        fail("%s without a console: the box says %r" % (" ".join(arguments), said))
                    answer_box(box, "Return")
                    launcher.wait(timeout=60)
                finally:
                    if launcher.poll() is None:
                        launcher.kill()
                        launcher.wait()
                out.seek(0)
                ended = out.read().decode(errors="replace").replace("\r", "").split()
            if ended != ["ended", "2"]:
                fail("%s without a console, after the box: %r" % (" ".join(arguments), " ".join(ended)))
            print("%s started without a console under wine: the box %r, then code 2" % (" ".join(arguments), said))
        # Standard error in a file: the line is read there; no box holds the program up.
        with tempfile.TemporaryFile() as err:
            code = subprocess.run(["wine", exe, "--bogus"], cwd=folder, env=WINE_ENV, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=err, timeout=60).returncode
            err.seek(0)
            line = err.read().decode(errors="replace").replace("\r", "")
        if code != 2 or "spellbattle: unknown or incomplete option '--bogus'" not in line:
            fail("--bogus with standard error in a file: code %d, %r" % (code, line))
        print("--bogus with standard error in a file under wine: the line, code 2, no box")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def check_pause():
    """Pause holds the game until the next key, which only resumes it: the first q after
    Pause changes nothing, the next one selects HEAL."""
    g = wine_game()
    try:
        before = g.wait_for(shows("press x when done"), "the first menu", timeout=30)
        g.keys("Pause")
        time.sleep(0.5)
        g.keys("q")
        time.sleep(1.5)
        if g.screen() != before:
            fail("the key that ended the pause reached the game", g.screen())
        g.keys("q")
        g.wait_for(shows("---spell selected: HEAL-"), "HEAL selected after the pause", timeout=30)
    finally:
        g.stop()
    print("Pause under wine: holds until the next key, which is not queued")


def check_screen_reader():
    """--screen-reader with piped keys under wine: a whole game through the pipe, the record
    kept next to the exe, no escape sequence; the lines are those the Linux build writes
    for the recording of that same game, byte for byte. Keys that run out mid-battle end
    the program with code 0."""
    import screen_reader_e2e  # the Linux build's screen-reader checks (SB_BUILD_DIR is it here)
    program = os.path.join(LINUX_BUILD, "spellbattle")
    folder = tempfile.mkdtemp(prefix="sb_wine_reader_")
    try:
        shutil.copy(os.path.join(WINDOWS_BUILD, "spellbattle.exe"), folder)
        for name, keys in (("a whole game", screen_reader_e2e.GAME_KEYS), ("keys that run out", b"t1r" + b"2" * 32 + b"x3")):
            for leftover in ("HIWINS.DAT", "game.replay"):
                if os.path.exists(os.path.join(folder, leftover)):
                    os.remove(os.path.join(folder, leftover))
            # Through files, not pipes: wine's helper processes inherit them and outlive the program.
            with tempfile.TemporaryFile() as keys_file, tempfile.TemporaryFile() as out, \
                    tempfile.TemporaryFile() as err:
                keys_file.write(keys)
                keys_file.seek(0)
                code = subprocess.run(["wine", os.path.join(folder, "spellbattle.exe"), "--screen-reader", "--record",
                                       "game.replay"], cwd=folder, env=WINE_ENV, stdin=keys_file, stdout=out,
                                      stderr=err, timeout=120).returncode
                out.seek(0)
                err.seek(0)
                lines, said = out.read(), err.read().decode(errors="replace")
            if code != 0 or said:
                fail("%s under wine: exit %d, stderr %r" % (name, code, said))
            if b"\x1b" in lines or b"\r" in lines:
                fail("%s under wine: an escape sequence or a CR in the lines" % name)
            replayed = subprocess.run([program, "--replay", "game.replay", "--replay-speed", "0", "--screen-reader"],
                                      cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            if replayed.returncode != 0 or replayed.stdout != lines:
                fail("%s: the Linux build's lines for the recording differ from the lines under wine" % name)
            if name == "a whole game":
                text = lines.decode()
                if "---------------- GAME OVER --------------------" not in text.split("\n"):
                    fail("no GAME OVER line under wine")
                wins = text.split("new HI WINS SCORE!! ")[1].split("\n")[0] if "new HI WINS SCORE!! " in text else "0"
                with open(os.path.join(folder, "HIWINS.DAT"), "rb") as f:
                    record = f.read()
                expected = b"" if wins == "0" else b"\0\0\0" + struct.pack("<f", float(wins))
                if record != expected:
                    fail("HIWINS.DAT holds %s after %s wins" % (record.hex(), wins))
            print("--screen-reader under wine, %s: exit 0, %d lines, as the Linux build writes them" %
                  (name, lines.count(b"\n")))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    prepare_prefix()
    {"menu": check_menu, "gdi": check_gdi, "fullscreen": check_fullscreen, "play": check_play,
     "close": check_close, "dialog": check_dialog, "pause": check_pause, "replay": check_replay,
     "resized": check_resized, "place": check_place,
     "session_end": check_session_end,
     "names": check_names, "console_ctrl_c": check_console_ctrl_c,
     "quit_with_box": check_quit_with_box, "start_up_box": check_start_up_box,
     "screen_reader": check_screen_reader}[sys.argv[1]]()
