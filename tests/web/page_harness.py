"""What the browser page's tests share: the result lines, a quiet server for the site (and
/replays/NAME from the test's own folder), reading the canvas as text, driving a game in the
page with game_driver's moves, and the page's box and end line."""
import http.server
import os
import subprocess
import sys
import struct
import time
import zlib

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "e2e"))
from game_driver import last_line, next_play_key, shows, spend_skill  # noqa: E402

DECODER = os.path.join(here, "..", "..", "tools", "screen_to_text.py")

failures = []


def site_or_skip():
    """The built site's folder (SB_SITE_DIR); the run ends as skipped (77) without one."""
    site = os.environ.get("SB_SITE_DIR", "build-web/site")
    if os.environ.get("SB_WEB") == "0":
        print("skipped: SB_WEB=0")
        sys.exit(77)
    if not os.path.exists(os.path.join(site, "spellbattle.wasm")):
        print(f"skipped: no site at {site} (cmake --preset web && cmake --build --preset web)")
        sys.exit(77)
    return site


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """The site, and beside it /replays/NAME from the test's own folder."""
    replays = None

    def log_message(self, *args):
        pass

    def translate_path(self, path):
        if path.startswith("/replays/") and self.replays:
            return os.path.join(self.replays, os.path.basename(path.split("?")[0]))
        return super().translate_path(path)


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


def rgba_text(pixels, work):
    """640x400 RGBA pixels as 25 lines of text (the screenshot decoder over a PPM of them)."""
    rgb = bytearray(640 * 400 * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = pixels[0::4], pixels[1::4], pixels[2::4]
    path = os.path.join(work, "canvas.ppm")
    with open(path, "wb") as f:
        f.write(b"P6 640 400 255\n" + bytes(rgb))
    out = subprocess.run([sys.executable, DECODER, path], check=True, capture_output=True, text=True).stdout
    return out.split("\n")[:25]


def canvas_text(browser, work, canvas="document.getElementById('screen')"):
    """The canvas as 25 lines of text."""
    pixels = browser.canvas_pixels(canvas)
    if len(pixels) != 640 * 400 * 4:
        return [""] * 25
    return rgba_text(pixels, work)


def no_console_errors(browser):
    """The last check of a run: nothing the page logged as an error."""
    browser.pump(0.3)
    errors = [line for line in browser.console if line[0] in ("error", "exception", "assert")]
    check(not errors, f"no error in the console {errors}")


class PageGame:
    """The game in the page, as game_driver's helpers drive it: keys and screens."""
    KEYS = {"space": (" ", "Space", 32)}

    def __init__(self, browser, work, canvas="document.getElementById('screen')"):
        self.browser, self.work, self.canvas = browser, work, canvas
        self.boxes = None  # a list: error boxes met while waiting are answered Yes (Enter) and noted

    def answer_box(self):
        """Answers an open box Yes; whether there was one."""
        if self.boxes is None:
            return False
        box = open_box(self.browser, 0)
        if box is None:
            return False
        self.boxes.append((box[0], box[1].split("\n")[0]))
        self.browser.key("Enter", "Enter", 13, text="\r")
        deadline = time.monotonic() + 5
        while open_box(self.browser, 0) == box and time.monotonic() < deadline:
            time.sleep(0.02)
        return True

    def keys(self, *names):
        for name in names:
            if name in self.KEYS:
                key, code, number = self.KEYS[name]
                self.browser.key(key, code, number, text=key)
            else:
                self.browser.type_char(name)

    def screen(self):
        return canvas_text(self.browser, self.work, self.canvas)

    def wait_for(self, predicate, what, seconds=10):
        deadline = time.monotonic() + seconds
        while True:
            screen = self.screen()
            if predicate(screen):
                return screen
            if time.monotonic() > deadline:
                raise AssertionError("waited in vain for " + what + "\n" + "\n".join(screen))
            if self.answer_box():
                deadline = time.monotonic() + seconds
            time.sleep(0.05)


def play_to_game_over(g, at_battle_end=None):
    """From the first menu to "Press any key to continue": the last screen and the wins.
    at_battle_end(wins) runs when the battle has ended (its one battle: the game is over
    at the key that goes on)."""
    g.wait_for(shows("press x when done"), "the first menu")
    spend_skill(g)
    g.keys("x")
    screen = g.wait_for(shows("3 - attack"), "the battle screen")
    wins = 0
    for _ in range(400):
        if "Press any key to continue" in screen[24]:
            break
        key = next_play_key(screen)
        if key is None:
            g.answer_box()
            time.sleep(0.05)
            screen = g.screen()
            continue
        if "demon defeated!!" in [line.rstrip() for line in screen]:
            wins += 1
        if at_battle_end and last_line(screen) == "press any key to return to spell menu":
            at_battle_end(wins)
        before = screen
        g.keys(key)
        screen = g.wait_for(lambda s: s != before, "the screen after " + key, 5)
    return screen, wins


# Before the page's own scripts run: HIWINS.DAT made a folder in the program's in-memory files
# (the page's preRun list gets one more step, a folder among the files the program starts
# with; emscripten assigns Module again, hence once).
FOLDER_SCRIPT = """(function () { var m;
  Object.defineProperty(window, 'Module', {configurable: true, get: function () { return m; },
    set: function (v) { var again = v === m; m = v;
      if (!again && v && v.preRun) v.preRun.push(function () { v.sbSeeds.push(['/HIWINS.DAT', null]); }); }}); })();"""


def open_box(browser, seconds=10):
    """The error box shown in the page as (caption, text, button labels), or None."""
    deadline = time.monotonic() + seconds
    while True:
        box = browser.evaluate("(function(){var b=document.getElementById('box');if(!b||b.hidden)return null;"
                               "return [document.getElementById('caption').textContent,"
                               "document.getElementById('text').textContent,"
                               "Array.from(b.querySelectorAll('button')).map(function(x){return x.textContent;})];})()")
        if box is not None or time.monotonic() > deadline:
            return box
        time.sleep(0.05)


def click_button(browser, label):
    """A real mouse click on the open box's button `label`."""
    rect = browser.evaluate("(function(){var b=Array.from(document.querySelectorAll('#box button')).find("
                            f"function(x){{return x.textContent==={label!r};}});var r=b.getBoundingClientRect();"
                            "return [r.left+r.width/2, r.top+r.height/2];})()")
    for kind in ("mousePressed", "mouseReleased"):
        browser.call("Input.dispatchMouseEvent", type=kind, x=rect[0], y=rect[1], button="left", clickCount=1)


def box_closed(browser, seconds=5):
    deadline = time.monotonic() + seconds
    while browser.evaluate("!document.getElementById('box').hidden"):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def end_shown(browser, seconds=5):
    deadline = time.monotonic() + seconds
    while not browser.evaluate("(function(){var e=document.getElementById('end');return !!e&&!e.hidden;})()"):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True




def png_rgb(data):
    """An 8-bit PNG's pixels (colour type 2 or 6) as (width, height, RGB bytes)."""
    at, idat, width, height, channels = 8, b"", 0, 0, 3
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise ValueError("PNG of depth %d, colour type %d" % (depth, colour))
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    out, previous = bytearray(), bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        for x in range(width):
            out += line[x * channels:x * channels + 3]
        previous = line
    return width, height, bytes(out)
