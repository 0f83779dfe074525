#!/usr/bin/env python3
"""Helpers of package_chroot_test.sh.

  package_chroot.py mirror         the Debian mirror this machine's apt uses (its sources)
  package_chroot.py reachable URL  exit 0 when URL/dists/bookworm/Release can be fetched
  package_chroot.py menu ROOT      the installed game in the Debian tree ROOT, started by
                                   chroot in a pseudo-terminal read by pyte from outside:
                                   the menu shows, a key picks a spell, Ctrl+C ends it (0)
"""
import glob
import os
import pty
import fcntl
import signal
import struct
import subprocess
import sys
import termios
import time
import urllib.request

import pyte

FALLBACK_MIRROR = "http://deb.debian.org/debian"
MENU = ["PLAYER WINS 0 TIMES!!", "HIGHEST WIN SCORE: 0", "Choose 2 spells, spell skill left: 33", "life left: 1700"]


def fail(message, rows=None):
    print("FAIL: " + message)
    if rows:
        print("\n".join(rows))
    sys.exit(1)


def sources():
    """(uri, suites, components) of every deb source, one-line and deb822 files alike."""
    found = []
    for name in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
        try:
            lines = open(name).read().splitlines()
        except OSError:
            continue
        for line in lines:
            words = line.split("#", 1)[0].split()
            if words[:1] != ["deb"]:
                continue
            words = words[1:]
            if words and words[0].startswith("["):
                while words and not words[0].endswith("]"):
                    words = words[1:]
                words = words[1:]
            if len(words) >= 3:
                found.append((words[0], [words[1]], words[2:]))
    for name in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        try:
            stanzas = open(name).read().split("\n\n")
        except OSError:
            continue
        for stanza in stanzas:
            fields = {}
            for line in stanza.splitlines():
                if line.startswith("#") or ":" not in line or line[0].isspace():
                    continue
                key, value = line.split(":", 1)
                fields[key.strip().lower()] = value.split()
            if "deb" in fields.get("types", []) and fields.get("enabled", ["yes"]) != ["no"]:
                for uri in fields.get("uris", []):
                    found.append((uri, fields.get("suites", []), fields.get("components", [])))
    return found


def mirror():
    """The first source that carries a release itself (not its -security or -updates) with main."""
    for uri, suites, components in sources():
        if "main" in components and any("-" not in suite and "/" not in suite for suite in suites):
            if "security" not in uri:
                return uri.rstrip("/")
    return FALLBACK_MIRROR


def reachable(url):
    try:
        with urllib.request.urlopen(url + "/dists/bookworm/Release", timeout=20) as answer:
            return answer.status == 200 and b"Codename: bookworm" in answer.read()
    except (OSError, ValueError):
        return False


def menu(root):
    screen = pyte.Screen(80, 25)
    stream = pyte.ByteStream(screen)
    master, slave = pty.openpty()
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    os.set_blocking(master, False)
    # The tree's own environment, not the caller's: no DISPLAY, the usual PATH of a user.
    command = ["chroot", root, "/usr/bin/env", "-i", "HOME=/root", "TERM=xterm-256color", "LANG=C.UTF-8",
               "PATH=/usr/local/bin:/usr/bin:/bin:/usr/games", "spellbattle", "--terminal"]
    process = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                               start_new_session=True)

    def pump(seconds):
        end = time.time() + seconds
        while time.time() < end:
            try:
                data = os.read(master, 65536)
                if data:
                    stream.feed(data)
                    continue
            except (BlockingIOError, OSError):
                pass
            time.sleep(0.02)
        return list(screen.display)

    def wait_for(text, what):
        deadline = time.time() + 20
        while time.time() < deadline:
            rows = pump(0.05)
            if any(text in row for row in rows):
                return rows
            if process.poll() is not None:
                fail("the game ended (%r) before %s: %s" % (process.returncode, what,
                                                              process.stderr.read().decode(errors="replace")),
                     pump(0.1))
        fail("timed out waiting for " + what, pump(0.1))

    try:
        rows = wait_for("press x when done", "the menu")
        for number, text in enumerate(MENU):
            if rows[number].rstrip() != text:
                fail("menu row %d is %r" % (number + 1, rows[number]), rows)
        os.write(master, b"q")
        wait_for("---spell selected: HEAL-", "HEAL picked with q")
        os.write(master, b"\x03")  # Ctrl+C ends the program
        deadline = time.time() + 10
        while process.poll() is None and time.time() < deadline:
            pump(0.05)
        if process.returncode != 0:
            fail("exit code %r after Ctrl+C: %s" % (process.returncode, process.stderr.read().decode(errors="replace")))
        print("the installed game showed the menu, picked HEAL and ended on Ctrl+C")
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        os.close(master)
        os.close(slave)


if __name__ == "__main__":
    if sys.argv[1:2] == ["mirror"]:
        print(mirror())
    elif sys.argv[1:2] == ["reachable"] and len(sys.argv) == 3:
        sys.exit(0 if reachable(sys.argv[2]) else 1)
    elif sys.argv[1:2] == ["menu"] and len(sys.argv) == 3:
        menu(sys.argv[2])
    else:
        sys.exit(__doc__)
