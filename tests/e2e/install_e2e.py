#!/usr/bin/env python3
"""The installed program played by an unprivileged user: one battle to GAME OVER, the
record then in that user's data folder and nowhere else, and read back by a second run.

Usage: install_e2e.py PREFIX HOME WORKDIR USER   (as root; needs DISPLAY, SB_SOURCE_DIR)
"""
import os
import pwd
import struct
import sys

from game_driver import nobody_environment, sanitizer_variables, shows
from game_e2e import fail, game, play_to_game_over

prefix, home, workdir, user = sys.argv[1:5]
data = os.path.join(home, "data")
record = os.path.join(data, "spellbattle", "HIWINS.DAT")
player = pwd.getpwnam(user)
command = ["setpriv", "--reuid=%d" % player.pw_uid, "--regid=%d" % player.pw_gid, "--clear-groups", "env", "-i",
           "DISPLAY=" + os.environ["DISPLAY"], "HOME=" + home, "XDG_DATA_HOME=" + data, "PATH=/usr/bin:/bin"]
# In a sanitizer build the program reads its suppressions too, from copies nobody can read.
command += sanitizer_variables(nobody_environment()) + [os.path.join(prefix, "bin", "spellbattle")]


def records_under(folder):
    return sorted(os.path.join(d, f) for d, _, files in os.walk(folder) for f in files if f.upper() == "HIWINS.DAT")


g = game(command=command, cwd=workdir)
try:
    screen, wins = play_to_game_over(g)
    g.keys("space")
    code = g.exit_code()
    if code != 0:
        fail("exit code %r after the last key" % code, screen)
finally:
    g.stop()

found = records_under(prefix) + records_under(home) + records_under(workdir)
if found != [record]:
    fail("records found: %s, expected only %s" % (found, record))
if os.stat(record).st_uid != os.stat(home).st_uid:
    fail("the record is not the player's own")
expected = b"" if wins == 0 else b"\0\0\0" + struct.pack("<f", float(wins))
with open(record, "rb") as f:
    held = f.read()
if held != expected:
    fail("HIWINS.DAT holds %s, expected %s for %d wins" % (held.hex(), expected.hex(), wins))

g = game(command=command, cwd=workdir)
try:
    g.wait_for(shows("HIGHEST WIN SCORE: %d " % wins, row=2), "the menu with the record of %d" % wins)
finally:
    g.stop()
print("installed game: ok (%d wins kept in %s)" % (wins, record))
