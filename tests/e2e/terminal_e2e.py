#!/usr/bin/env python3
"""The real game in a pseudo-terminal, read through a terminal emulator (python3-pyte).

Cases: the first menu (text and colours), a whole game to GAME OVER with HIWINS.DAT
written, the error dialog for a HIWINS.DAT folder answered Yes and No, a resize below
80x25 and back, every way out giving the terminal back (termios and emulator modes),
every way out ending the program while the error dialog is open (a hang-up included),
suspend and resume (SIGTSTP, Ctrl+Z, SIGSTOP, SIGCONT), SIGTERM at GAME OVER, starting in the
terminal by itself without an X display, and exit code 1 with one line on standard
error with neither; key strings the entry does not list (and a broken UTF-8
byte) read as one key at the spell menu; an X server that never answers (no connection with
--terminal, the start-up check given up on without it), and a modifier held on the X
server at launch not held in the terminal. Usage: terminal_e2e.py [CASE...] (needs SB_BUILD_DIR)
"""
import curses
import fcntl
import os
import pty
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from game_driver import next_play_key, shows, spend_skill  # noqa: E402

BUILD = os.environ["SB_BUILD_DIR"]
MENU = [
    "PLAYER WINS 0 TIMES!!", "HIGHEST WIN SCORE: 0", "Choose 2 spells, spell skill left: 33", "life left: 1700",
]
WHOLE_MENU = MENU + [
    "q - HEAL          i - SING", "w - HEALMORE      J - SORE", "e - HURT          k - MIND",
    "r - HURTMORE      l - PSYCHIC", "t - HELL", "y - STING", "u - STINGMORE", "---spell selected: --------------------",
    "1 - Set as spell 1 | 2 - set as spell 2", "spell 1: |uses left: 0", "spell 2: |uses left: 0", "press x when done",
]


def whole_menu(screen):
    """Every row of the spell menu (whichever spell is picked) and nothing below it."""
    rows = [line.rstrip() for line in screen[:len(WHOLE_MENU)]]
    picked = WHOLE_MENU.index("---spell selected: --------------------")
    return rows[:picked] + rows[picked + 1:] == WHOLE_MENU[:picked] + WHOLE_MENU[picked + 1:] and \
        rows[picked].startswith("---spell selected: ") and not any(line.strip() for line in screen[len(rows):])


def fail(message, screen=None):
    print("FAIL: " + message)
    if screen:
        print("\n".join(screen))
    sys.exit(1)


def process_state(pid):
    """The state letter of /proc/PID/stat (T: stopped), or None once it has gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return None


class game:
    """session: "new" (a session of its own without a controlling terminal: the pty is
    only its standard input and output), "controlling" (a session whose controlling
    terminal is the pty, as a login's: closing the other side sends SIGHUP) or "group"
    (a process group of its own in this session, as a shell's job: not orphaned, so the
    system lets SIGTSTP stop it)."""

    def __init__(self, args=("--terminal",), hiwins=None, env=None, cols=80, rows=25, session="new"):
        self.folder = tempfile.mkdtemp()
        shutil.copy(os.path.join(BUILD, "spellbattle"), self.folder)
        if hiwins == "dir":
            os.mkdir(os.path.join(self.folder, "HIWINS.DAT"))
        self.screen_ = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen_)
        self.raw = b""  # every byte the program wrote
        self.master, slave = pty.openpty()
        self.resize(cols, rows)
        self.modes_before = termios.tcgetattr(slave)
        self.pyte_modes_before = set(self.screen_.mode)
        environment = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
        environment.pop("DISPLAY", None)
        environment.pop("COLORTERM", None)
        environment.update(env or {})
        def take_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        how = {"new": {"start_new_session": True}, "controlling": {"preexec_fn": take_terminal},
               "group": {"process_group": 0}}[session]
        self.process = subprocess.Popen([os.path.join(self.folder, "spellbattle")] + list(args), stdin=slave,
                                        stdout=slave, stderr=subprocess.PIPE, env=environment, **how)
        self.slave = slave

    def resize(self, cols, rows):
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        self.screen_.resize(rows, cols)

    def pump(self, seconds=0.05):
        end = time.time() + seconds
        while True:
            try:
                os.set_blocking(self.master, False)
                data = os.read(self.master, 65536)
                if data:
                    self.raw += data
                    self.stream.feed(data)
                    continue
            except (BlockingIOError, OSError):
                pass
            if time.time() >= end:
                return
            time.sleep(0.01)

    def screen(self):
        self.pump()
        return list(self.screen_.display)

    def keys(self, *names):
        for k in names:
            os.write(self.master, {"space": b" ", "enter": b"\r"}.get(k, k.encode() if isinstance(k, str) else k))
            time.sleep(0.02)

    def wait_for(self, predicate, what, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            screen = self.screen()
            if predicate(screen):
                return screen
        fail("timed out waiting for " + what, self.screen())

    def exit_code(self, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            self.pump(0.02)
            if self.process.poll() is not None:
                self.pump(0.1)
                return self.process.returncode
        return None

    def terminal_given_back(self, what):
        if termios.tcgetattr(self.slave) != self.modes_before:
            fail(what + ": termios modes not restored")
        if set(self.screen_.mode) != self.pyte_modes_before:
            fail(what + ": emulator modes differ: %s vs %s" % (self.screen_.mode, self.pyte_modes_before))
        attrs = self.screen_.cursor.attrs
        if attrs.fg != "default" or attrs.bg != "default":
            fail(what + ": colours not reset")

    def hiwins(self):
        with open(os.path.join(self.folder, "HIWINS.DAT"), "rb") as f:
            return f.read()

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        os.close(self.master)
        os.close(self.slave)
        shutil.rmtree(self.folder, ignore_errors=True)


def check_menu():
    g = game()
    try:
        screen = g.wait_for(shows("press x when done"), "the menu")
        for row, text in enumerate(MENU):
            if screen[row].rstrip() != text:
                fail("row %d is %r" % (row + 1, screen[row]), screen)
        if screen[4].rstrip() != "q - HEAL          i - SING":
            fail("row 5", screen)
        # Colours through the 256-colour table of xterm-256color: every cell has one.
        buffer = g.screen_.buffer
        colours = {(buffer[y][x].fg, buffer[y][x].bg) for y in range(25) for x in range(80)}
        if any(fg == "default" or bg == "default" for fg, bg in colours):
            fail("cells without colours: %s" % colours)
        if buffer[0][0].bg != "000000" or buffer[0][0].fg == "000000":
            fail("row 1 colours %s on %s" % (buffer[0][0].fg, buffer[0][0].bg))
        # A key costs a few cells, not a screen.
        g.pump(0.3)
        os.set_blocking(g.master, False)
        g.keys("q")
        time.sleep(0.4)
        data = b""
        try:
            data = os.read(g.master, 65536)
        except BlockingIOError:
            pass
        g.stream.feed(data)
        if not shows("---spell selected: HEAL-")(list(g.screen_.display)):
            fail("HEAL not shown", g.screen())
        if len(data) > 400:
            fail("a menu key wrote %d bytes" % len(data))
        print("menu: ok (%d bytes for a menu key)" % len(data))
    finally:
        g.stop()


def play_to_game_over(g):
    """From the menu to "Press any key to continue": the number of wins."""
    g.wait_for(shows("press x when done"), "the menu")
    spend_skill(g)
    wins = 0
    screen = g.screen()
    deadline = time.time() + 120
    while time.time() < deadline:
        if screen[24].rstrip() == "Press any key to continue":
            break
        key = next_play_key(screen)
        if key is None:
            time.sleep(0.05)
            screen = g.screen()
            continue
        before = screen
        if "demon defeated!!" in [line.rstrip() for line in screen]:
            wins += 1
        g.keys(key)
        end = time.time() + 5
        screen = g.screen()
        while screen == before and time.time() < end:
            screen = g.screen()
    else:
        fail("the game did not end", screen)
    if not any(line.rstrip() == "---------------- GAME OVER --------------------" for line in screen):
        fail("no GAME OVER line", screen)
    return wins


def check_play():
    # The last key ends the program; SIGTERM and a hang-up there take the same orderly
    # way out: the record written at GAME OVER is whole and the files are closed.
    endings = [("the last key", "new", lambda g: g.keys("space"), True),
               ("SIGTERM", "new", lambda g: os.kill(g.process.pid, signal.SIGTERM), True),
               ("a hang-up", "controlling", close_other_side, False)]
    for name, session, end, terminal_left in endings:
        g = game(session=session)
        try:
            wins = play_to_game_over(g)
            time.sleep(0.3)
            end(g)
            code = g.exit_code()
            if code != 0:
                fail("exit code %r after %s at GAME OVER" % (code, name))
            if terminal_left:
                g.terminal_given_back(name + " at GAME OVER")
            expected = b"" if wins == 0 else b"\0\0\0" + struct.pack("<f", float(wins))
            if g.hiwins() != expected:
                fail("HIWINS.DAT holds %s, expected %s" % (g.hiwins().hex(), expected.hex()))
            print("play, then %s: ok (%d wins)" % (name, wins))
        finally:
            g.stop()


def check_dialog():
    # As in the window: 70 (Permission denied... at line 3), then 52 at line 4 when the
    # first is answered Yes; No ends the program.
    for answer, key, titles in (("Yes", b"y", (70, 52)), ("No", b"n", (70,))):
        g = game(hiwins="dir")
        try:
            for number in titles:
                title = " Unhandled Error #%d " % number
                screen = g.wait_for(shows(title), "dialog #%d" % number)
                if not any("[ Yes ]  [ No ]" in line for line in screen) or \
                        not any("Continue?" in line for line in screen):
                    fail("dialog box", screen)
                g.keys(key)
                g.wait_for(lambda s, t=title: not shows(t)(s), "dialog #%d gone" % number)
            if answer == "Yes":
                screen = g.wait_for(shows("press x when done"), "the menu after Yes")
                if screen[0].rstrip() != MENU[0]:
                    fail("the page did not come back", screen)
                g.keys(b"\x03")  # Ctrl+C ends the program
            code = g.exit_code()
            if code != 0:
                fail("dialog %s: exit code %r" % (answer, code))
            g.terminal_given_back("dialog " + answer)
            print("dialog %s: ok" % answer)
        finally:
            g.stop()


def check_resize():
    g = game()
    try:
        g.wait_for(shows("press x when done"), "the menu")
        g.resize(60, 20)
        os.killpg(g.process.pid, signal.SIGWINCH)
        g.wait_for(lambda s: "80x25" in "".join(s) and "60x20" in "".join(s), "the too-small message")
        g.resize(80, 25)
        os.killpg(g.process.pid, signal.SIGWINCH)
        g.wait_for(lambda s: s[0].rstrip() == MENU[0] and shows("press x when done")(s), "the menu redrawn")
        print("resize: ok")
    finally:
        g.stop()


def terminfo_key(name):
    """The string the game's terminal (xterm-256color) sends for a key, from its terminfo
    entry; kf52 is Alt+F4 there."""
    curses.setupterm("xterm-256color")
    text = curses.tigetstr(name)
    if not text:
        fail("no %s in the terminfo entry of xterm-256color" % name)
    return text


def check_exits():
    ways = [("Ctrl+C", lambda g: g.keys(b"\x03"), 0), ("Alt+F4", lambda g: g.keys(terminfo_key("kf52")), 0),
            # The orderly stop, as Ctrl+C: the files are closed by the runtime.
            ("SIGTERM", lambda g: os.kill(g.process.pid, signal.SIGTERM), 0),
            ("SIGHUP", lambda g: os.kill(g.process.pid, signal.SIGHUP), 0),
            ("SIGINT", lambda g: os.kill(g.process.pid, signal.SIGINT), -signal.SIGINT),
            ("SIGSEGV", lambda g: os.kill(g.process.pid, signal.SIGSEGV), -signal.SIGSEGV)]
    for name, act, expected in ways:
        g = game()
        try:
            g.wait_for(shows("press x when done"), "the menu")
            act(g)
            code = g.exit_code()
            if code != expected:
                fail("%s: exit code %r, expected %r" % (name, code, expected))
            g.terminal_given_back(name)
            print("%s: terminal given back" % name)
        finally:
            g.stop()


def check_hangup():
    """The terminal's other side closes without a SIGHUP (the game's terminal is not its
    controlling one here): the game ends, as on Ctrl+Break, rather than spinning."""
    g = game()
    try:
        g.wait_for(shows("press x when done"), "the menu")
        os.close(g.master)
        g.master = os.open(os.devnull, os.O_RDONLY)  # for stop()
        code = g.exit_code()
        if code != 0:
            fail("after the hang-up: exit code %r" % code)
        print("hang-up: ended")
    finally:
        g.stop()


def close_other_side(g):
    os.close(g.master)
    g.master = os.open(os.devnull, os.O_RDONLY)  # for stop()


def check_dialog_exits():
    """Every way out ends the program while the error dialog is open: the box ends
    without an answer and the game thread parks, so the stop does not wait for an answer
    that cannot come. A hung-up terminal (with or without the SIGHUP of a controlling
    terminal) must not leave the process running."""
    ways = [
        ("hang-up", "new", close_other_side, False),
        ("hang-up of the controlling terminal", "controlling", close_other_side, False),
        ("SIGHUP", "new", lambda g: os.kill(g.process.pid, signal.SIGHUP), True),
        ("SIGTERM", "new", lambda g: os.kill(g.process.pid, signal.SIGTERM), True),
        ("Ctrl+C", "new", lambda g: g.keys(b"\x03"), True),
        ("Alt+F4", "new", lambda g: g.keys(terminfo_key("kf52")), True),
    ]
    for name, session, act, terminal_left in ways:
        g = game(hiwins="dir", session=session)
        try:
            g.wait_for(shows(" Unhandled Error #70 "), "the dialog")
            started = time.time()
            act(g)
            code = g.exit_code(timeout=5)
            if code is None:
                fail("%s with the dialog open: still running 5 s later" % name)
            if code != 0:
                fail("%s with the dialog open: exit code %r" % (name, code))
            if terminal_left:
                g.terminal_given_back(name + " with the dialog open")
            print("%s with the dialog open: ended after %.2f s" % (name, time.time() - started))
        finally:
            g.stop()


def check_suspend():
    """SIGTSTP and Ctrl+Z give the terminal back and stop the process; SIGCONT takes it
    again and draws the whole screen. SIGSTOP (kill -STOP, a debugger) cannot be seen: the
    shell takes the terminal back itself, and SIGCONT still retakes it and redraws."""
    g = game(session="group")
    try:
        g.wait_for(whole_menu, "the menu")
        g.pump(0.2)
        modes_at_menu = set(g.screen_.mode)
        ways = [("SIGTSTP", lambda: os.kill(g.process.pid, signal.SIGTSTP), True),
                ("Ctrl+Z", lambda: g.keys(b"\x1a"), True),
                ("SIGSTOP", lambda: os.kill(g.process.pid, signal.SIGSTOP), False)]
        for name, act, seen in ways:
            act()
            deadline = time.time() + 10
            while process_state(g.process.pid) != "T":
                if time.time() > deadline:
                    fail("%s: the process did not stop (state %s)" % (name, process_state(g.process.pid)),
                         g.screen())
                time.sleep(0.02)
            g.pump(0.1)
            if seen:
                g.terminal_given_back(name)
            else:
                # As a shell does for a stopped job: its own line modes, the cursor shown and
                # the cursor keys' normal mode again (the game's keypad mode off).
                termios.tcsetattr(g.slave, termios.TCSANOW, g.modes_before)
                g.stream.feed(b"\033[?25h\033[?1l\033>")
            lflag = termios.tcgetattr(g.slave)[3]
            if not lflag & termios.ICANON or not lflag & termios.ECHO:
                fail(name + ": the terminal is not in line mode with echo")
            # The shell draws over the screen while the game is stopped.
            g.stream.feed(b"\033[H\033[2J[1]+  Stopped    spellbattle\r\n$ fg\r\n")
            os.kill(g.process.pid, signal.SIGCONT)
            g.wait_for(whole_menu, "the whole menu after SIGCONT (%s)" % name)
            g.pump(0.1)
            if set(g.screen_.mode) != modes_at_menu:
                fail("%s: emulator modes after SIGCONT %s, at the menu %s" % (name, g.screen_.mode, modes_at_menu))
            if termios.tcgetattr(g.slave)[3] & (termios.ICANON | termios.ECHO):
                fail(name + ": not in raw mode again after SIGCONT")
            # Keys work again.
            g.keys("q")
            g.wait_for(shows("---spell selected: HEAL-"), "a key after SIGCONT (%s)" % name)
            g.keys("w")
            g.wait_for(shows("---spell selected: HEALMORE-"), "a second key after SIGCONT (%s)" % name)
            print("%s, then SIGCONT: ok" % name)
        g.keys(b"\x03")
        if g.exit_code() != 0:
            fail("Ctrl+C after the suspends: exit code %r" % g.process.returncode)
        g.terminal_given_back("Ctrl+C after the suspends")
    finally:
        g.stop()


def check_start():
    g = game(args=())
    try:
        g.wait_for(shows("press x when done"), "the menu without DISPLAY or --terminal")
        g.keys(b"\x03")
        g.exit_code()
        line = g.process.stderr.read().decode()
        if "playing in this terminal" not in line or line.count("\n") != 1:
            fail("start line: %r" % line)
    finally:
        g.stop()
    folder = tempfile.mkdtemp()
    try:
        shutil.copy(os.path.join(BUILD, "spellbattle"), folder)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        result = subprocess.run([os.path.join(folder, "spellbattle")], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=20)
        err = result.stderr.decode()
        if result.returncode != 1 or err.count("\n") != 1 or "terminal" not in err or "X display" not in err:
            fail("neither display nor terminal: code %d, stderr %r" % (result.returncode, err))
        if os.path.exists(os.path.join(folder, "HIWINS.DAT")):
            fail("the game ran without a display")
    finally:
        shutil.rmtree(folder)
    print("start: ok")


def check_keys():
    """Key strings the terminal's entry does not list are one key each (xterm's), never
    stray digits that place a spell: Ctrl+Up under screen-256color (tmux, GNU screen) and
    PuTTY's F1 under xterm, at the spell menu after "q" selected HEAL. A Latin-1 byte
    before "1" is dropped alone, and the "1" places HEAL."""
    for term, sequence, what in (("screen-256color", b"\x1b[1;5A", "Ctrl+Up"),
                                 ("xterm", b"\x1b[11~", "PuTTY's F1")):
        g = game(env={"TERM": term})
        try:
            g.wait_for(shows("press x when done"), "the menu")
            g.keys("q")
            g.wait_for(shows("---spell selected: HEAL-"), "HEAL selected")
            g.keys(sequence, "i")
            # Keys are taken in order: with SING selected, the sequence has been read.
            screen = g.wait_for(shows("---spell selected: SING-"), "SING selected after " + what)
            if not shows("spell 1: |uses left: 0")(screen) or not shows("spell skill left: 33 ")(screen):
                fail("%s under %s reached the menu as other keys" % (what, term), screen)
            print("%s under %s: ok" % (what, term))
        finally:
            g.stop()
    g = game()
    try:
        g.wait_for(shows("press x when done"), "the menu")
        g.keys("q")
        g.wait_for(shows("---spell selected: HEAL-"), "HEAL selected")
        g.keys(b"\xe91")
        g.wait_for(lambda s: shows("spell 1: HEAL|uses left: 9")(s) and shows("spell skill left: 32 ")(s),
                   "HEAL placed by the 1 after a Latin-1 byte")
        print("Latin-1 byte: ok")
    finally:
        g.stop()


class silent_x_server:
    """A TCP X display that accepts connections and never answers, as a dead SSH X
    forwarding does: DISPLAY=127.0.0.1:N. Counts the connections made to it."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        for number in range(100, 200):
            try:
                self.listener.bind(("127.0.0.1", 6000 + number))
                break
            except OSError:
                continue
        else:
            fail("no free port for a silent X server in 6100-6199")
        self.display = "127.0.0.1:%d" % number
        self.listener.listen(16)
        self.connections = []
        self.lock = threading.Lock()
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                self.connections.append(connection)  # kept open, never read or written

    def count(self):
        with self.lock:
            return len(self.connections)

    def close(self):
        self.listener.close()
        with self.lock:
            for connection in self.connections:
                connection.close()


def check_silent_display():
    """DISPLAY names a server that accepts and never replies. With --terminal the menu
    comes without any X connection; without it the start-up check gives up on the server
    (one connection, its own) and the game plays in the terminal. Both hung for ever
    before. The bounds below are only there so that a hang fails instead of blocking."""
    server = silent_x_server()
    try:
        g = game(args=("--terminal",), env={"DISPLAY": server.display})
        try:
            g.wait_for(shows("press x when done"), "the menu with --terminal and a silent display")
            g.keys("q")
            g.wait_for(shows("---spell selected: HEAL-"), "HEAL after q")
            if server.count() != 0:
                fail("--terminal made %d connections to the X server" % server.count())
            g.keys(b"\x03")
            if g.exit_code() != 0:
                fail("--terminal with a silent display: no clean end")
            g.terminal_given_back("silent display, --terminal")
        finally:
            g.stop()
        g = game(args=(), env={"DISPLAY": server.display})
        try:
            g.wait_for(shows("press x when done"), "the menu after the silent display's check", timeout=30)
            if server.count() != 1:
                fail("%d connections to the X server, expected the check's one" % server.count())
            g.keys(b"\x03")
            g.exit_code()
            line = g.process.stderr.read().decode()
            if "did not answer" not in line or "playing in this terminal" not in line or line.count("\n") != 1:
                fail("start line: %r" % line)
        finally:
            g.stop()
    finally:
        server.close()
    print("silent display: ok")


def check_held_modifier():
    """Alt held on the X server when the game starts in the terminal: the terminal's keys
    know nothing of it, so F4 alone is not Alt+F4 (which would end the program)."""
    display = os.environ.get("DISPLAY")
    if not display:
        fail("needs DISPLAY (the test X server)")
    subprocess.run(["xdotool", "keydown", "Alt_L"], check=True)
    try:
        g = game(args=("--terminal",), env={"DISPLAY": display})
        try:
            g.wait_for(shows("press x when done"), "the menu")
            g.keys(terminfo_key("kf4"))
            g.keys("q")
            g.wait_for(shows("---spell selected: HEAL-"), "HEAL after F4 and q")
            if g.process.poll() is not None:
                fail("F4 ended the program: Alt stuck from the X server")
        finally:
            g.stop()
    finally:
        subprocess.run(["xdotool", "keyup", "Alt_L"], check=True)
    print("held modifier: ok")


CASES = {"menu": check_menu, "play": check_play, "dialog": check_dialog, "resize": check_resize,
         "exits": check_exits, "hangup": check_hangup, "dialog_exits": check_dialog_exits,
         "suspend": check_suspend, "start": check_start, "keys": check_keys,
         "silent_display": check_silent_display, "held_modifier": check_held_modifier}

if __name__ == "__main__":
    for name in sys.argv[1:] or list(CASES):
        CASES[name]()
