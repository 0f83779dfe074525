"""The browser page end to end in headless chromium: the first menu read from the canvas
is pixel for pixel the frame the Linux build makes for it (without a record, and with
records kept in the page's storage: a whole one and a short, damaged one), the page's
title is "Untitled", the keys q 1 w 2 x each change the canvas (a spell picked, put into
a slot, the battle), Pause holds the battle until the next key (which is not taken),
Ctrl+Break ends the program with the end line, and nothing is logged as an error.
Skipped (77) without a built site."""
import base64
import functools
import http.server
import os
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium_pipe import Browser  # noqa: E402

site = os.environ.get("SB_SITE_DIR", "build-web/site")
build = os.environ.get("SB_BUILD_DIR", "build")
if os.environ.get("SB_WEB") == "0":
    print("skipped: SB_WEB=0")
    sys.exit(77)
if not os.path.exists(os.path.join(site, "spellbattle.wasm")):
    print(f"skipped: no site at {site} (cmake --preset web && cmake --build --preset web)")
    sys.exit(77)

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def differing(a, b):
    """Pixels that differ, and the first one as (x, y)."""
    count, first = 0, None
    for i in range(0, min(len(a), len(b)), 4):
        if a[i:i + 3] != b[i:i + 3]:
            count += 1
            if first is None:
                first = ((i // 4) % 640, (i // 4) // 640)
    return count, first


def wait_for(browser, condition, seconds):
    """Polls the canvas until condition(pixels) holds; the last pixels read."""
    deadline = time.monotonic() + seconds
    while True:
        pixels = browser.canvas_pixels()
        if condition(pixels) or time.monotonic() > deadline:
            return pixels
        time.sleep(0.05)


# Stored records: 7 wins as the game writes it (4 bytes at offset 3, a float), and a
# 5-byte file whose record reads as 0x00000100 (a tiny float shown in E notation).
RECORDS = [("a record of 7 wins", b"\0\0\0" + struct.pack("<f", 7.0)),
           ("a short, damaged record", b"\xa5\x5a\xc3\x00\x01")]


def linux_menu(work, name, record=None):
    out = os.path.join(work, name + ".rgba")
    args = [os.path.join(build, "tests", "web_menu_frame"), out, os.path.join(work, name)]
    if record is not None:
        path = os.path.join(work, name + ".dat")
        with open(path, "wb") as f:
            f.write(record)
        args.append(path)
    subprocess.run(args, check=True, timeout=60, stdout=subprocess.DEVNULL)
    with open(out, "rb") as f:
        return f.read()


with tempfile.TemporaryDirectory(prefix="sb-web-") as work:
    reference = linux_menu(work, "none")
    check(len(reference) == 640 * 400 * 4, "the Linux menu frame is 640x400")
    record_frames = [linux_menu(work, "record%d" % i, r[1]) for i, r in enumerate(RECORDS)]

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                             functools.partial(QuietHandler, directory=site))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/"
    browser = Browser()
    try:
        browser.navigate(url)
        menu = wait_for(browser, lambda p: p == reference, 20)
        count, first = differing(menu, reference)
        check(len(menu) == len(reference) and count == 0,
              f"the first menu on the canvas is the Linux frame ({count} pixels differ, first at {first})")
        check(browser.evaluate("document.title") == "Untitled", "the page's title is Untitled")
        before = menu
        for c, what in (("q", "q picks HEAL"), ("1", "1 puts it into slot 1"), ("w", "w picks HEALMORE"),
                        ("2", "2 puts it into slot 2"), ("x", "x starts the battle")):
            browser.type_char(c)
            after = wait_for(browser, lambda p: p != before, 5)
            check(after != before, f"{what}: the canvas changes")
            before = after
        # Pause holds the battle: the key after it only ends the pause; the next one attacks.
        browser.key("Pause", "Pause", 19)
        browser.type_char("3")
        held = wait_for(browser, lambda p: p != before, 1)
        check(held == before, "after Pause, 3 ends the pause and is not taken")
        browser.type_char("3")
        after = wait_for(browser, lambda p: p != before, 5)
        check(after != before, "the next 3 attacks: the canvas changes")
        # Ctrl+Break: key "Cancel" on the Pause key with Ctrl held.
        browser.call("Input.dispatchKeyEvent", type="rawKeyDown", key="Control", code="ControlLeft",
                     windowsVirtualKeyCode=17, modifiers=2)
        browser.key("Cancel", "Pause", 3, modifiers=2)
        ended = False
        for _ in range(100):
            if browser.evaluate("!document.getElementById('end').hidden"):
                ended = True
                break
            time.sleep(0.05)
        check(ended and browser.evaluate("window.sbExitCode") == 0, "Ctrl+Break ends the program with the end line")
        # The records kept in the page's storage, read at the next load.
        for (what, record), frame in zip(RECORDS, record_frames):
            encoded = base64.b64encode(record).decode()
            browser.evaluate(f"localStorage.setItem('spellbattle/HIWINS.DAT', '{encoded}')")
            browser.call("Page.reload")
            time.sleep(0.3)
            menu = wait_for(browser, lambda p: p == frame, 20)
            count, first = differing(menu, frame)
            check(count == 0 and len(menu) == len(frame),
                  f"with {what} stored, the menu is the Linux frame with that file ({count} pixels differ)")
        check(record_frames[0] != reference and record_frames[1] != reference,
              "the stored records change the menu")
        browser.pump(0.3)
        errors = [line for line in browser.console if line[0] in ("error", "exception", "assert")]
        check(not errors, f"no error in the console {errors}")
    finally:
        browser.close()
        server.shutdown()

sys.exit(1 if failures else 0)
