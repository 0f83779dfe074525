"""Helpers shared by the scripts that drive the real game under X (game_e2e.py,
hiwins_bad.py and the soak in tests/soak): reading the decoded screen, the spell menu
moves they all make, and ending a game together with any dialog it has open.
"""
import os
import tempfile
import shutil
import re

# Titles of the runtime's error and alert dialogs.
DIALOG_TITLES = r"^(Unhandled Error #[0-9]+|Critical Error( #[0-9]+)?|Alert)$"


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                if int(fields[1]) == pid:
                    found.append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    return found


def kill_with_children(process):
    """Kills a game process (a subprocess.Popen) and waits for it."""
    # A dialog still open belongs to a child process that would outlive the game.
    for child in children_of(process.pid):
        try:
            os.kill(child, 9)
        except ProcessLookupError:
            pass
    process.kill()
    process.wait()


def shows(text, row=None):
    """A predicate over the screen rows: text on any row, or on row `row` (from 1)."""
    if row is None:
        return lambda rows: any(text in line for line in rows)
    return lambda rows: text in rows[row - 1]


def last_line(rows):
    shown = [line.rstrip() for line in rows[:24] if line.strip()]
    return shown[-1] if shown else ""


def uses_left(line):
    return int(line.rsplit("|uses left:", 1)[1].split()[0])


def spend_skill(g):
    """HELL in slot 1, HURTMORE in slot 2 until no skill is left: one battle, then game over.
    `g` has keys(*names) and wait_for(predicate, what)."""
    g.keys("t")
    g.wait_for(shows("---spell selected: HELL-"), "HELL selected")
    g.keys("1")
    g.wait_for(shows("spell skill left: 32 "), "HELL placed")
    g.keys("r")
    g.wait_for(shows("---spell selected: HURTMORE-"), "HURTMORE selected")
    skill = 32
    while skill > 0:
        burst = min(8, skill)
        g.keys(*(["2"] * burst))
        skill -= burst
        g.wait_for(shows("spell skill left: %d " % skill), "skill %d" % skill)


_nobody_env = None


def nobody_environment():
    """The environment for a game run as nobody. Sanitizer suppression files named in
    *SAN_OPTIONS may sit in folders nobody cannot read (a clone in a private folder):
    copy them to a readable folder of their own and point the options there."""
    global _nobody_env
    if _nobody_env is not None:
        return _nobody_env
    env = dict(os.environ)
    folder = None
    for name in ("TSAN_OPTIONS", "LSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"):
        value = env.get(name)
        if not value or "suppressions=" not in value:
            continue
        parts = re.split(r"([ :])", value)
        for i, part in enumerate(parts):
            if part.startswith("suppressions="):
                source = part[len("suppressions="):]
                if folder is None:
                    folder = tempfile.mkdtemp(prefix="sb_supp_", dir="/tmp")
                    os.chmod(folder, 0o755)
                target = os.path.join(folder, name + "_" + os.path.basename(source))
                shutil.copy(source, target)
                os.chmod(target, 0o644)
                parts[i] = "suppressions=" + target
        env[name] = "".join(parts)
    _nobody_env = env
    return env


def sanitizer_variables(env):
    """The *SAN_OPTIONS of `env` as NAME=VALUE words, for a command run with `env -i`."""
    return [name + "=" + env[name] for name in ("TSAN_OPTIONS", "LSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS") if env.get(name)]


def next_play_key(screen):
    """The key that plays the game on from `screen` (spells while they last, then attacks;
    a space for every wait), or None while the screen shows nothing to answer yet."""
    last = last_line(screen)
    if last.startswith("press any key") or last.endswith("won't fight") or last.startswith("you are sleeping"):
        return "space"
    if last == "3 - attack":
        slot1 = next(line for line in screen if line.startswith("1 - use spell 1:"))
        slot2 = next(line for line in screen if line.startswith("2 - use spell 2:"))
        return "1" if uses_left(slot1) > 0 else "2" if uses_left(slot2) > 0 else "3"
    if last == "press x when done":
        return "x"
    return None
