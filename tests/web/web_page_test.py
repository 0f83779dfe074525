"""The browser page end to end in headless chromium: the first menu read from the canvas
is pixel for pixel the frame the Linux build makes for it, the page's title is
"Untitled", the keys q 1 w 2 x each change the canvas (a spell picked, put into a slot,
the battle), and nothing is logged as an error. Skipped (77) without a built site."""
import functools
import http.server
import os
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


with tempfile.TemporaryDirectory(prefix="sb-web-") as work:
    reference_path = os.path.join(work, "menu.rgba")
    subprocess.run([os.path.join(build, "tests", "web_menu_frame"), reference_path,
                    os.path.join(work, "native")], check=True, timeout=60)
    with open(reference_path, "rb") as f:
        reference = f.read()
    check(len(reference) == 640 * 400 * 4, "the Linux menu frame is 640x400")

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
        browser.pump(0.3)
        errors = [line for line in browser.console if line[0] in ("error", "exception", "assert")]
        check(not errors, f"no error in the console {errors}")
    finally:
        browser.close()
        server.shutdown()

sys.exit(1 if failures else 0)
