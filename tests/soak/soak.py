#!/usr/bin/env python3
"""Long random play of the real game under X (started by soak.sh).

Runs `spellbattle` again and again in fresh folders until the time is up, carrying
HIWINS.DAT from one run to the next. Sends random keys (mostly the game's own) with
random waits, answers any dialog, restarts the game when it ends, and checks after each
run: exit code 0, no hang, a flat resident set, and a HIWINS.DAT that holds the best
run so far. Prints a summary; exit status 0 when every check held.

Usage: soak.py DURATION_SECONDS   (needs DISPLAY and SOAK_BINARY; SOAK_SEED optional)
"""
import math
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from game_driver import DIALOG_TITLES, kill_with_children  # noqa: E402
from screen_rows import decode, screenshot  # noqa: E402

BINARY = os.environ["SOAK_BINARY"]
GAME_KEYS = list("qwertyuijkl123x") + ["J"]
OTHER_KEYS = (["Escape", "Return", "space", "Tab", "BackSpace", "Up", "Down", "Left", "Right", "Home", "End",
               "Prior", "Next", "Insert", "Delete", "KP_5", "KP_Enter", "shift+q", "shift+x", "shift+1"]
              + ["F%d" % n for n in range(1, 13)] + list("abcdfghmnopsvz04589-=,./"))
STALL_SECONDS = 30        # keys sent but the screen did not change for this long
EXIT_SECONDS = 15         # time given to the process to end after a close request or the last key
WARM_UP_SECONDS = 10      # resident-set samples before this are not compared
RSS_EVERY_SECONDS = 2
RSS_GROWTH_LIMIT_KB = 4096
TRACE = os.environ.get("SOAK_TRACE") == "1"
CLOSE_CHANCE = float(os.environ.get("SOAK_CLOSE_CHANCE", "0.002"))  # per key: a close request mid-game
STEER = float(os.environ.get("SOAK_STEER", "0.4"))  # share of keys chosen to move the game on


def x(*args, timeout=10):
    try:
        return subprocess.run(args, capture_output=True, text=True, timeout=timeout).stdout.strip()
    except subprocess.TimeoutExpired:
        return ""


# ---- HIWINS.DAT ----------------------------------------------------------------------
def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def record_of(data):
    """The stored record as a float (0.0 for a missing, empty or short file)."""
    if not data:
        return 0.0
    padded = (data + b"\0" * 7)[:7]
    return struct.unpack("<f", padded[3:7])[0]


def number_text(value):
    """How the game prints a whole number of wins (a space for the sign, then the digits)."""
    return ("%d" % value) if value < 0 else (" %d" % value)


# ---- one run -------------------------------------------------------------------------
class run_record:
    def __init__(self, number):
        self.number = number
        self.keys = 0
        self.exit_code = None
        self.end = ""
        self.rss = []           # (seconds since start, kB)
        self.dialogs = []
        self.stalls = 0
        self.menu_wins = None   # the last "PLAYER WINS n TIMES!!" seen
        self.shown_record = None
        self.new_record = None  # n of "new HI WINS SCORE!! n"
        self.game_over = False
        self.final_prompt = False  # "Press any key to continue" on row 25
        self.ended_by_us = False   # a close request or Alt+F4 was sent
        self.problems = []
        self.notes = []            # worth a look, but not a failure
        self.hiwins_before = None
        self.hiwins_after = None
        self.seconds = 0.0


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError, ValueError):
        pass
    return None


def find_window(pid, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        out = x("xdotool", "search", "--pid", str(pid), "--name", "^Untitled$").split()
        if out:
            return out[0]
        time.sleep(0.1)
    return None


def answer_dialogs(rec, rng):
    """Answers every open error dialog with Yes (Return); returns how many there were."""
    found = x("xdotool", "search", "--name", DIALOG_TITLES).split()
    for d in found:
        title = x("xdotool", "getwindowname", d)
        if not title:
            continue
        rec.dialogs.append(title)
        x("xdotool", "windowactivate", "--sync", d, timeout=5)
        x("xdotool", "key", "Return")
        deadline = time.time() + 5
        while x("xdotool", "getwindowname", d) and time.time() < deadline:
            time.sleep(0.05)
    return len(found)


def useful_key(rows, rng):
    """A key that moves the game on from the screen shown (None when unsure)."""
    text = [r.rstrip() for r in rows]
    if not text:
        return None
    if "press x when done" in text:
        m = re.search(r"spell skill left: (-?\d+)", text[2] if len(text) > 2 else "")
        if m and int(m.group(1)) > 0 and rng.random() < 0.9:
            return rng.choice(["1", "2", "1", "2", rng.choice("qwertyuijkl")])
        return "x"
    shown = [r for r in text[:24] if r]
    last = shown[-1] if shown else ""
    if last == "3 - attack":
        slots = [r for r in text if r.startswith(("1 - use spell 1:", "2 - use spell 2:"))]
        usable = [r[0] for r in slots if re.search(r"\|uses left: [1-9]", r)]
        return rng.choice(usable) if usable and rng.random() < 0.7 else "3"
    if "press any key" in last or "Press any key" in text[24]:
        return "space"
    return None


def pick_keys(rng, rows):
    if rng.random() < STEER:
        key = useful_key(rows, rng)
        if key:
            return [key]
    count = 1 if rng.random() < 0.8 else rng.randint(2, 5)
    keys = []
    for _ in range(count):
        roll = rng.random()
        if roll < 0.72:
            keys.append(rng.choice(GAME_KEYS))
        elif roll < 0.996:
            keys.append(rng.choice(OTHER_KEYS))
        elif roll < 0.999:
            keys.append("Pause")  # stalls the game until the next key
        else:
            keys.append("alt+F4")  # ends the program (through the window manager or the game)
    return keys


def pick_wait(rng):
    roll = rng.random()
    if roll < 0.7:
        return rng.uniform(0.01, 0.1)
    if roll < 0.96:
        return rng.uniform(0.1, 0.6)
    return rng.uniform(0.6, 2.5)


def note_screen(rec, rows):
    if not rows:
        return
    m = re.match(r"PLAYER WINS (-?\d+) TIMES!!", rows[0])
    if m:
        rec.menu_wins = int(m.group(1))
        if rows[1].startswith("HIGHEST WIN SCORE:") and rec.shown_record is None:
            rec.shown_record = rows[1].rstrip()
    for row in rows:
        m = re.match(r"new HI WINS SCORE!!( -?\d+) ", row)
        if m:
            rec.new_record = int(m.group(1))
        if row.startswith("---------------- GAME OVER"):
            rec.game_over = True
    if len(rows) == 25 and rows[24].rstrip() == "Press any key to continue":
        rec.final_prompt = True


def wait_exit(process, rec, rng, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        code = process.poll()
        if code is not None:
            return code
        answer_dialogs(rec, rng)
        time.sleep(0.1)
    return None


def play_one(number, hiwins, deadline, rng):
    rec = run_record(number)
    folder = tempfile.mkdtemp(prefix="sb_soak_")
    shutil.copy(BINARY, folder)
    path = os.path.join(folder, "HIWINS.DAT")
    if hiwins is not None:
        with open(path, "wb") as f:
            f.write(hiwins)
    rec.hiwins_before = hiwins
    started = time.time()
    process = subprocess.Popen([os.path.join(folder, "spellbattle")], cwd="/",
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = find_window(process.pid)
        if window is None:
            rec.problems.append("no window within 20 s")
            rec.end = "no window"
            rec.exit_code = process.poll()
        else:
            x("xdotool", "windowactivate", "--sync", window)
        shot = screenshot(window) if window else b""
        rows = decode(shot)
        note_screen(rec, rows)
        last_change = time.time()
        next_rss = started + 1
        next_progress = started + 60
        while window:
            now = time.time()
            if now >= next_progress:
                shown = [r.rstrip() for r in rows if r.strip()]
                print("  run %d at %.0f s: %d keys, last line %r" % (
                    number, now - started, rec.keys, shown[-1] if shown else ""), flush=True)
                next_progress = now + 60
            if now >= next_rss:
                kb = rss_kb(process.pid)
                if kb is not None:
                    rec.rss.append((now - started, kb))
                next_rss = now + RSS_EVERY_SECONDS
            if process.poll() is not None:
                rec.exit_code = process.returncode
                rec.end = "ended after Alt+F4" if rec.ended_by_us else "game ended"
                break
            if now >= deadline:
                # Time is up: a close request must end the game with 0.
                x("wmctrl", "-i", "-c", window)
                rec.ended_by_us = True
                rec.exit_code = wait_exit(process, rec, rng, EXIT_SECONDS)
                rec.end = "closed at the end"
                if rec.exit_code is None:
                    rec.problems.append("no exit within %d s of the close request at the end" % EXIT_SECONDS)
                break
            if answer_dialogs(rec, rng):
                last_change = time.time()
                continue
            if rng.random() < CLOSE_CHANCE:
                # A close request at a random moment must end the game with 0 at once.
                x("wmctrl", "-i", "-c", window)
                rec.ended_by_us = True
                rec.exit_code = wait_exit(process, rec, rng, EXIT_SECONDS)
                rec.end = "closed mid-game"
                if rec.exit_code is None:
                    rec.problems.append("no exit within %d s of a close request" % EXIT_SECONDS)
                break
            if x("xdotool", "getactivewindow") != window:
                x("xdotool", "windowactivate", "--sync", window, timeout=5)
            keys = pick_keys(rng, rows)
            x("xdotool", "key", "--delay", "25", *keys)
            if "alt+F4" in keys:
                rec.ended_by_us = True
            rec.keys += len(keys)
            time.sleep(pick_wait(rng))
            new_shot = screenshot(window)
            if new_shot and new_shot != shot:
                shot = new_shot
                last_change = time.time()
                rows = decode(shot)
                note_screen(rec, rows)
                if TRACE:
                    print("  [%.1f] %s" % (time.time() - started, " | ".join(r.rstrip() for r in rows if r.strip())[-300:]))
            elif time.time() - last_change > STALL_SECONDS and process.poll() is None:
                # No visible reaction to keys for a long time: the process must at least
                # answer a close request.
                rec.stalls += 1
                rows = decode(shot)
                x("wmctrl", "-i", "-c", window)
                rec.ended_by_us = True
                rec.exit_code = wait_exit(process, rec, rng, EXIT_SECONDS)
                rec.end = "closed after a stall"
                rec.notes.append("screen unchanged for %d s of keys; last screen:\n    %s" %
                                 (STALL_SECONDS, "\n    ".join(r.rstrip() for r in rows if r.strip())))
                if rec.exit_code is None:
                    rec.problems.append("hang: no exit within %d s of a close request" % EXIT_SECONDS)
                break
        if rec.exit_code is None and process.poll() is None:
            kill_with_children(process)
        elif rec.exit_code not in (None, 0):
            rec.problems.append("exit code %s" % rec.exit_code)
    finally:
        rec.seconds = time.time() - started
        if process.poll() is None:
            kill_with_children(process)
        after = read_bytes(path)
        shutil.rmtree(folder, ignore_errors=True)
    return rec, after


# ---- checks --------------------------------------------------------------------------
def check_memory(rec):
    samples = [kb for t, kb in rec.rss if t >= WARM_UP_SECONDS]
    if len(samples) < 6:
        return None
    first, last, peak = samples[0], samples[-1], max(samples)
    quarter = max(1, len(samples) // 4)
    early = sorted(samples[:quarter])[quarter // 2]
    late = sorted(samples[-quarter:])[quarter // 2]
    # A sanitizer build keeps freed memory in quarantine, so its resident set grows by
    # design; the growth check only means something for a plain build.
    if os.environ.get("SB_SANITIZE"):
        return first, last, peak
    if late - early > RSS_GROWTH_LIMIT_KB:
        rec.problems.append("resident set grew from %d kB to %d kB after warm-up" % (early, late))
    return first, last, peak


def check_hiwins(rec, before, after, best):
    """Checks the file after a run; returns the best number of wins so far."""
    old = record_of(before)
    if rec.shown_record is not None and rec.shown_record != "HIGHEST WIN SCORE:" + number_text(old):
        rec.problems.append("menu shows %r but the file holds %r" % (rec.shown_record, old))
    if after is None:
        if before is not None:
            rec.problems.append("HIWINS.DAT disappeared")
        return best
    if 0 < len(after) < 7:
        rec.problems.append("HIWINS.DAT is %d bytes long" % len(after))
        return best
    value = record_of(after)
    if not math.isfinite(value) or value != math.floor(value) or value < 0:
        rec.problems.append("HIWINS.DAT holds %r" % value)
        return best
    changed = after != (before or b"")
    if changed:
        expected = bytearray((before or b"") + b"\0" * max(0, 7 - len(before or b"")))
        expected[3:7] = struct.pack("<f", value)
        if bytes(expected) != after:
            rec.problems.append("bytes other than 3-6 changed: %s -> %s" % ((before or b"").hex(), after.hex()))
        if value <= old:
            rec.problems.append("record %r replaced by the smaller %r" % (old, value))
    if rec.new_record is not None:
        if not changed or value != rec.new_record:
            rec.problems.append("screen shows a new record of %d but the file holds %r" % (rec.new_record, value))
        low = rec.menu_wins or 0
        if not low <= rec.new_record <= low + 1:
            rec.problems.append("new record %d after %d wins on the menu" % (rec.new_record, low))
    elif changed and rec.game_over:
        rec.problems.append("file changed to %r without a new-record line" % value)
    elif changed and not (rec.menu_wins or 0) <= value <= (rec.menu_wins or 0) + 1:  # game over unseen
        rec.problems.append("file changed to %r after %s wins on the menu" % (value, rec.menu_wins))
    # Only a game that reached its end wrote the record; a run closed earlier keeps the
    # file (or, closed during the game-over lines, may have written it just before).
    completed = rec.final_prompt or (rec.end == "game ended" and not rec.dialogs and not rec.ended_by_us)
    if changed and not completed and not rec.ended_by_us:
        rec.problems.append("file changed to %r although the game did not end" % value)
    if completed:
        best = max(best, rec.menu_wins or 0, rec.new_record or 0, int(value) if changed else 0)
    elif changed:
        best = max(best, int(value))
    if value != best:
        rec.problems.append("file holds %r but the best finished run so far had %d wins" % (value, best))
    return best


def on_terminate(signum, frame):
    raise SystemExit("soak: stopped by signal %d" % signum)


def main():
    signal.signal(signal.SIGTERM, on_terminate)
    duration = float(sys.argv[1]) if len(sys.argv) > 1 else 600.0
    seed = int(os.environ.get("SOAK_SEED", str(int(time.time()))))
    rng = random.Random(seed)
    start = time.time()
    deadline = start + duration
    hiwins = None
    best = 0
    runs = []
    print("soak: %s for %d s, seed %d" % (BINARY, duration, seed), flush=True)
    while time.time() < deadline - 3 or not runs:
        rec, after = play_one(len(runs) + 1, hiwins, deadline, rng)
        memory = check_memory(rec)
        best = check_hiwins(rec, hiwins, after, best)
        rec.hiwins_after = after
        if after is not None:
            hiwins = after
        if rec.dialogs:
            rec.problems.append("dialogs: %s" % ", ".join(rec.dialogs))
        runs.append((rec, memory))
        mem = "rss first/last/max %d/%d/%d kB" % memory if memory else "rss %s kB (short run)" % (
            "/".join(str(kb) for _, kb in rec.rss[-3:]) or "-")
        print("run %d: %.0f s, %d keys, %s, exit %s, wins on menu %s, new record %s, %s, HIWINS.DAT %s%s" % (
            rec.number, rec.seconds, rec.keys, rec.end, rec.exit_code, rec.menu_wins, rec.new_record, mem,
            after.hex() if after is not None else "absent", " PROBLEMS" if rec.problems else ""), flush=True)
        for p in rec.problems:
            print("    " + p, flush=True)
        for n in rec.notes:
            print("    note: " + n, flush=True)

    problems = sum(len(rec.problems) for rec, _ in runs)
    peaks = [m[2] for _, m in runs if m]
    print("---- soak summary ----")
    print("duration %.0f s, seed %d" % (time.time() - start, seed))
    ends = {}
    for r, _ in runs:
        ends[r.end] = ends.get(r.end, 0) + 1
    print("runs %d (%s; game over reached %d, new records %d), keys %d" % (
        len(runs), ", ".join("%s %d" % kv for kv in sorted(ends.items())), sum(1 for r, _ in runs if r.game_over),
        sum(1 for r, _ in runs if r.new_record is not None), sum(r.keys for r, _ in runs)))
    print("exit codes: %s" % ", ".join(str(r.exit_code) for r, _ in runs))
    print("dialogs: %d" % sum(len(r.dialogs) for r, _ in runs))
    if peaks:
        print("resident set: max over runs %d kB, largest growth after warm-up %d kB" % (
            max(peaks), max(m[1] - m[0] for _, m in runs if m)))
    print("best wins %d, HIWINS.DAT %s" % (best, hiwins.hex() if hiwins is not None else "absent"))
    print("result: %s (%d problems)" % ("PASS" if problems == 0 else "FAIL", problems))
    return 0 if problems == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
