#!/usr/bin/env python3
"""The installed program played by an unprivileged user.

install_e2e.py system PREFIX HOME WORKDIR USER: installed in a prefix owned by root, one
battle to GAME OVER, the record then in that user's data folder ($XDG_DATA_HOME) and
nowhere else, and read back by a second run.

install_e2e.py local HOME WORKDIR USER: installed in HOME/.local and owned by the user, so
its bin/ is writable: the record still goes to HOME/.local/share/spellbattle/ and not to
bin/; and with HOME (and XDG_DATA_HOME) unset, the home folder is the password
database's (a copy of it that gives USER the home HOME, bound over /etc/passwd in a
mount namespace of the run's own).

As root; needs DISPLAY, SB_SOURCE_DIR.
"""
import os
import pwd
import struct
import sys
import tempfile

from game_driver import nobody_environment, sanitizer_variables, shows
from game_e2e import fail, game, play_to_game_over


def records_under(folder):
    return sorted(os.path.join(d, f) for d, _, files in os.walk(folder) for f in files if f.upper() == "HIWINS.DAT")


def as_user(player, variables, program):
    # In a sanitizer build the program reads its suppressions too, from copies nobody can read.
    return (["setpriv", "--reuid=%d" % player.pw_uid, "--regid=%d" % player.pw_gid, "--clear-groups", "env", "-i",
             "DISPLAY=" + os.environ["DISPLAY"], "PATH=/usr/bin:/bin"] + variables +
            sanitizer_variables(nobody_environment()) + [program])


def menu_then_stop(command, cwd, what):
    """Runs the game to its first menu (HIWINS.DAT is opened, and made, before it shows)."""
    g = game(command=command, cwd=cwd)
    try:
        g.wait_for(shows("press x when done"), "the menu " + what)
    finally:
        g.stop()


def check_local(home, workdir, user):
    player = pwd.getpwnam(user)
    prefix = os.path.join(home, ".local")
    bin_folder = os.path.join(prefix, "bin")
    program = os.path.join(bin_folder, "spellbattle")
    folder = os.path.join(prefix, "share", "spellbattle")
    record = os.path.join(folder, "HIWINS.DAT")
    if not os.access(bin_folder, os.W_OK) or os.stat(bin_folder).st_uid != player.pw_uid:
        fail("%s is not the player's own" % bin_folder)

    # The data folder is the installation's own share/spellbattle/ here (beside the
    # install's marker), as XDG_DATA_HOME is ~/.local/share.
    def only_record(what):
        found = records_under(home) + records_under(workdir)
        if found != [record]:
            fail("%s: records found: %s, expected only %s" % (what, found, record))
        if os.stat(record).st_uid != player.pw_uid:
            fail("%s: the record is not the player's own" % what)

    menu_then_stop(as_user(player, ["HOME=" + home], program), workdir, "with HOME")
    only_record("HOME set")

    # HOME unset: the password database answers. The real one gives the user a home
    # without the record folder (nobody's is /nonexistent); the copy gives HOME.
    os.unlink(record)
    if player.pw_dir == home:
        fail("the password database already gives %s the home %s" % (user, home))
    database = tempfile.NamedTemporaryFile("w", prefix="sb_passwd_", delete=False)
    try:
        with open("/etc/passwd") as real:
            for line in real:
                fields = line.rstrip("\n").split(":")
                if len(fields) == 7 and fields[0] == user:
                    fields[5] = home
                    line = ":".join(fields) + "\n"
                database.write(line)
        database.close()
        os.chmod(database.name, 0o644)
        command = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                   'mount --bind "$0" /etc/passwd && exec "$@"', database.name] + as_user(player, [], program)
        menu_then_stop(command, workdir, "with HOME unset")
    finally:
        os.unlink(database.name)
    only_record("HOME unset")
    print("installed in ~/.local: ok (record in %s with HOME and without)" % record)


def check_system(prefix, home, workdir, user):
    data = os.path.join(home, "data")
    record = os.path.join(data, "spellbattle", "HIWINS.DAT")
    player = pwd.getpwnam(user)
    command = as_user(player, ["HOME=" + home, "XDG_DATA_HOME=" + data], os.path.join(prefix, "bin", "spellbattle"))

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


if __name__ == "__main__":
    if sys.argv[1] == "local":
        check_local(*sys.argv[2:5])
    else:
        check_system(*sys.argv[2:6])
