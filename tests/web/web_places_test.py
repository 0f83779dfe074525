"""The browser page where web games are played, in headless chromium: two tabs of the page
never lower each other's record (a table of orders: another tab's record stored before this
one loads, while it is at its menu, after its last battle; removed; a whole game played
there); the canvas fits the space it is given (windows, HiDPI and 125 % screens, browser
zoom, a phone upright and on its side, a 640x400 frame): wholly in view, crisp at a whole
number of screen pixels where 640x400 CSS pixels fit, else smoothly scaled to the space;
focus: in a portal's frame the page takes no focus before the player's first click, a click
beside the canvas gives the game the keys (framed and not), the keys it takes scroll neither
frame nor portal, and after the end the focus is on "Play again" and Tab is the browser's;
the on-screen keyboard's field at 16 px or more; full screen (Alt+Enter) takes the canvas,
the box, the end line and the buttons, the canvas at a whole number of screen pixels, and
never answers a box; replays: &speed= from 0 to 1000 or refused on the end line, ?replay=
that cannot be had (not an address, 404, no server) named there with why, a dropped file
that is not a replay or too large leaves a game in progress alone and says so, a dropped
replay asks before it replaces a game in progress, and a run of 4,000,000,000 empty looks
leaves the page drawing and answering, Esc ending it; loading: a line after a moment on a slow
network, and one that says why with a Retry button when the download stalls or fails or the
page is in a frame sandboxed without allow-same-origin; other keyboard layouts: Russian,
Greek, Hebrew and Arabic letter keys pick the spells of their places, French, German and
Dvorak keys keep their own characters.
Skipped (77) without a built site. SB_WEB_CASES=name,... runs only the cases named (their
function names without "case_")."""
import base64
import functools
import math
import http.server
import os
import shutil
import struct
import sys
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from chromium_pipe import Browser  # noqa: E402
from page_harness import (site_or_skip, FOLDER_SCRIPT, PageGame, QuietHandler, check, end_shown, failures,  # noqa: E402
                          no_console_errors, open_box, play_to_game_over, png_rgb)

site = site_or_skip()

RECORD_KEY = "spellbattle/HIWINS.DAT"


def record_of(wins):
    """HIWINS.DAT as the game writes it: 4 bytes of a float at offset 3."""
    return b"\0\0\0" + struct.pack("<f", float(wins))


def set_stored(browser, data):
    """The page's stored record: bytes, or None for none."""
    if data is None:
        browser.evaluate(f"localStorage.removeItem({RECORD_KEY!r})")
    else:
        encoded = "".join("\\x%02x" % b for b in data)
        browser.evaluate(f"localStorage.setItem({RECORD_KEY!r}, btoa('{encoded}'))")


def stored(browser):
    value = browser.evaluate(f"(function(){{var v=localStorage.getItem({RECORD_KEY!r});"
                             "return v===null?null:Array.from(atob(v),function(c){return c.charCodeAt(0);});})()")
    return None if value is None else bytes(value)


def after_game_over(existing, wins):
    """The game over's compare and write (lines 13-16) against the file `existing` (None:
    none, made empty at the open): the file after it, and whether the new-record line shows."""
    data = existing or b""
    record = struct.unpack("<f", data.ljust(7, b"\0")[3:7])[0]
    if wins > record:
        changed = bytearray(data.ljust(7, b"\0"))
        changed[3:7] = struct.pack("<f", float(wins))
        return bytes(changed), True
    return data, False


def described(data):
    if data is None:
        return "none"
    if len(data) == 7 and data[:3] == b"\0\0\0":
        return "%g wins" % struct.unpack("<f", data[3:7])[0]
    return repr(data)


def new_record_line(screen):
    return any("new HI WINS SCORE!!" in line for line in screen)


def wait_menu(game, what):
    game.wait_for(lambda s: any("press x when done" in line for line in s), what, 20)


# Two tabs of the page: this one plays a game to its GAME OVER while another one (the page
# too, opened beside it) changes the stored record at some point. Each row: what happens,
# the record stored before this tab loads, when the other tab acts ("menu": while this one
# is at its spell menu; "battle": after this one's last battle, before its GAME OVER), and
# what it does given this tab's wins: the record it stores (bytes; None removes it), or
# "play" (a whole game played there, whose GAME OVER stores its own record).
TWO_TABS = [
    ("another tab stored 99 wins before this one loaded", record_of(99), None, None),
    ("another tab stores 99 wins while this one is at its menu", None, "menu", lambda wins: record_of(99)),
    ("another tab stores one win more than this one's after its last battle", None, "battle",
     lambda wins: record_of(wins + 1)),
    ("another tab stores as many wins as this one's after its last battle", None, "battle",
     lambda wins: record_of(wins)),
    ("the record is removed in another tab after this one loaded with 99 wins", record_of(99), "battle",
     lambda wins: None),
    ("another tab plays a whole game while this one is at its menu", None, "menu", "play"),
]


def case_two_tabs(browser, url, work):
    game = PageGame(browser, work)
    browser.navigate(url)
    wait_menu(game, "the menu")
    other, other_session = browser.open_tab(url)
    other_game = PageGame(browser, work)
    with browser.tab(other_session):
        wait_menu(other_game, "the other tab's menu")
    try:
        for what, before, when, act in TWO_TABS:
            set_stored(browser, before)
            browser.call("Target.activateTarget", targetId=browser.target)
            browser.call("Page.reload")
            wait_menu(game, "the menu of " + what)
            existing = [before]

            def other_acts(wins):
                if act == "play":
                    browser.call("Target.activateTarget", targetId=other)
                    with browser.tab(other_session):
                        browser.call("Page.reload")
                        wait_menu(other_game, "the other tab's menu")
                        _, other_wins = play_to_game_over(other_game)
                        existing[0] = stored(browser)
                    browser.call("Target.activateTarget", targetId=browser.target)
                    print(f"     (the other tab's game: {other_wins} wins)")
                else:
                    with browser.tab(other_session):
                        set_stored(browser, act(wins))
                    existing[0] = act(wins)
                # Another tab's write reaches this one's storage a moment later (through the
                # browser's process): the game goes on once it is there.
                deadline = time.monotonic() + 5
                while stored(browser) != existing[0] and time.monotonic() < deadline:
                    time.sleep(0.01)

            if when == "menu":
                other_acts(None)
            screen, wins = play_to_game_over(game, other_acts if when == "battle" else None)
            want, line = after_game_over(existing[0], wins)
            got = stored(browser)
            check(got == want and new_record_line(screen) == line,
                  f"two tabs, {what}: this tab's {wins} wins at GAME OVER leave the record "
                  f"{described(want)} ({described(got)}), new-record line {'shown' if line else 'not'} "
                  f"({'shown' if new_record_line(screen) else 'not'})")
    finally:
        browser.close_tab(other)


# The canvas in the space the page has, with 40 px below it for the buttons: where 640x400
# CSS pixels fit, the largest whole number k of the screen's own pixels per pixel of the game
# that fits (crisp); else as large as the space allows, smoothly scaled. Each row: the
# viewport (CSS pixels), its devicePixelRatio (a HiDPI screen, a 125 % screen, the browser's
# zoom), whether it is a phone, and the canvas's CSS size: k for crisp, or the size.
LAYOUTS = [
    ("a 1280x1024 window", 1280, 1024, 1, False, 2),
    ("a 1279x1024 window", 1279, 1024, 1, False, 1),
    ("a 1280x839 window", 1280, 839, 1, False, 1),
    ("a 1920x1240 window", 1920, 1240, 1, False, 3),
    ("a 1920x1239 window", 1920, 1239, 1, False, 2),
    ("a 2000x1080 window", 2000, 1080, 1, False, 2),
    ("a 5200x3300 window", 5200, 3300, 1, False, 8),
    ("a 1280x800 screen at 125 %", 1024, 640, 1.25, False, 1),
    ("a 1920x1080 screen at 125 %", 1536, 864, 1.25, False, 2),
    ("a 1920x1080 screen at 150 %", 1280, 720, 1.5, False, 2),
    ("a 1920x1080 screen at 200 %", 960, 540, 2, False, 2),
    ("a 2880x1800 screen at 200 %", 1440, 900, 2, False, 4),
    ("a 3840x2400 screen at 300 %", 1280, 800, 3, False, 5),
    ("a 1280x1024 window zoomed to 90 %", 1423, 1138, 0.9, False, 2),
    ("a 1920x1200 window zoomed to 200 %", 960, 600, 2, False, 2),
    ("a 1600x1000 window zoomed to 175 %", 914, 571, 1.75, False, 2),
    ("a phone upright", 390, 844, 3, True, (390, 243.75)),
    ("a phone on its side", 844, 390, 3, True, (560, 350)),
    ("a 640x400 frame", 640, 400, 1, False, (576, 360)),
    ("a 640x400 frame on a 200 % screen", 640, 400, 2, False, (576, 360)),
    ("a 600x300 window", 600, 300, 1, False, (416, 260)),
]

PLACE = """(function(){var c=document.getElementById('screen'),r=c.getBoundingClientRect(),
  b=document.getElementById('bar').getBoundingClientRect(),e=document.scrollingElement;
  return {left:r.left,top:r.top,width:r.width,height:r.height,barBottom:b.bottom,
    scrollWidth:e.scrollWidth,scrollHeight:e.scrollHeight,ratio:devicePixelRatio,
    rendering:getComputedStyle(c).imageRendering};})()"""


def close(a, b):
    return abs(a - b) < 0.05


def case_layout(browser, url, work):
    game = PageGame(browser, work)
    browser.navigate(url)
    wait_menu(game, "the menu")
    frame = browser.canvas_pixels()
    try:
        for what, width, height, ratio, phone, want in LAYOUTS:
            browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                         deviceScaleFactor=ratio, mobile=phone)
            crisp = isinstance(want, int)
            size = (640 * want / ratio, 400 * want / ratio) if crisp else want
            # The page has its new size, and the frames after it are drawn.
            deadline = time.monotonic() + 3
            while browser.evaluate(f"innerWidth!={width}||innerHeight!={height}||devicePixelRatio!={ratio}") \
                    and time.monotonic() < deadline:
                time.sleep(0.05)
            browser.evaluate("new Promise(function(r){requestAnimationFrame(function(){requestAnimationFrame(r);});})",
                             await_promise=True)
            place = browser.evaluate(PLACE)
            shown = (round(place["width"], 2), round(place["height"], 2))
            check(close(place["width"], size[0]) and close(place["height"], size[1]),
                  f"layout, {what}: the canvas is {size[0]:.2f}x{size[1]:.2f} CSS px "
                  + (f"({want} screen pixels a pixel)" if crisp else "(smoothly scaled)") + f" ({shown})")
            inside = place["left"] >= 0 and place["top"] >= 0 and place["barBottom"] <= height + 0.05 and \
                place["left"] + place["width"] <= width + 0.05 and place["scrollWidth"] <= width and \
                place["scrollHeight"] <= height
            check(inside, f"layout, {what}: the canvas and the buttons are wholly in view, nothing to scroll "
                  f"(at {place['left']:.2f},{place['top']:.2f}; page {place['scrollWidth']}x{place['scrollHeight']})")
            if not crisp:
                check(place["rendering"] == "auto", f"layout, {what}: smoothly scaled ({place['rendering']})")
                continue
            # On the screen: each pixel of the game's first rows is a k x k square of the
            # screen's pixels. Read with a screen pixel around it (the browser may put the
            # canvas a pixel further).
            k, cols, rows = want, 80, 48
            left = max(0, math.floor(place["left"] * ratio) - 1)
            top = max(0, math.floor(place["top"] * ratio) - 1)
            shot = browser.call("Page.captureScreenshot", format="png", clip={
                "x": left / ratio, "y": top / ratio, "width": (cols * k + 3) / ratio, "height": (rows * k + 3) / ratio,
                "scale": 1})
            got_width, got_height, rgb = png_rgb(base64.b64decode(shot["data"]))
            wrong = []
            for dx, dy in ((1, 1), (2, 1), (1, 2), (2, 2), (0, 0), (0, 1), (1, 0), (2, 0), (0, 2)):
                count = 0
                for y in range(min(rows * k, got_height - dy)):
                    for x in range(min(cols * k, got_width - dx)):
                        at, shown_at = ((y // k) * 640 + x // k) * 4, ((y + dy) * got_width + x + dx) * 3
                        if rgb[shown_at:shown_at + 3] != frame[at:at + 3]:
                            count += 1
                wrong.append(count)
                if count == 0:
                    break
            check(got_width >= cols * k + 2 and got_height >= rows * k + 2 and min(wrong) == 0,
                  f"layout, {what}: on the screen each pixel of the game is {k}x{k} screen pixels "
                  f"({min(wrong)} of {cols * k}x{rows * k} differ)")
    finally:
        browser.call("Emulation.clearDeviceMetricsOverride")


# A portal's page with the game in a frame of the game's own size, below the portal's search
# field and above more of the portal (it scrolls).
HOST_PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>portal</title>
<link rel="icon" href="data:,"></head><body style="margin:0">
<input id="search" style="display:block;height:30px;box-sizing:border-box">
<iframe id="frame" src="/" width="640" height="400" style="display:block;border:0"></iframe>
<div style="height:3000px">more of the portal</div></body></html>"""

IN_FRAME = "document.getElementById('frame').contentDocument"
FRAME_CANVAS = IN_FRAME + ".getElementById('screen')"


def click(browser, x, y):
    for kind in ("mousePressed", "mouseReleased"):
        browser.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)


def margin_point(browser, document="document", offset=(0, 0)):
    """A point of the page beside the canvas (not on it, nor on a button)."""
    rect = browser.evaluate(f"(function(){{var r={document}.getElementById('screen').getBoundingClientRect();"
                            "return [r.left,r.top,r.width,r.height];})()")
    if rect[0] >= 8:
        return offset[0] + rect[0] / 2, offset[1] + rect[1] + rect[3] / 2
    return offset[0] + rect[0] + rect[2] / 2, offset[1] + rect[1] / 2


def picked_heal(game):
    try:
        game.wait_for(lambda s: any("---spell selected: HEAL-" in line for line in s), "HEAL picked", 5)
        return True
    except AssertionError:
        return False


SCROLL_KEYS = [("ArrowDown", "ArrowDown", 40, None), ("PageDown", "PageDown", 34, None),
               (" ", "Space", 32, " "), ("End", "End", 35, None)]


def case_focus(browser, url, work):
    with open(os.path.join(work, "portal.html"), "w") as f:
        f.write(HOST_PAGE)
    # In a portal's frame: the portal's field keeps the focus while the game loads.
    browser.navigate(url + "replays/portal.html")
    deadline = time.monotonic() + 10
    while not browser.evaluate("!!document.getElementById('search')") and time.monotonic() < deadline:
        time.sleep(0.02)
    browser.evaluate("document.getElementById('search').focus()")
    framed = PageGame(browser, work, FRAME_CANVAS)
    framed.wait_for(lambda s: any("press x when done" in line for line in s), "the menu in the frame", 20)
    browser.pump(0.5)
    focused = browser.evaluate("document.activeElement.id")
    check(focused == "search", f"focus: the game in a frame leaves the portal's field its focus ({focused!r})")
    # A click beside the canvas in the frame gives the game the keys.
    frame_at = browser.evaluate("(function(){var r=document.getElementById('frame').getBoundingClientRect();"
                                "return [r.left,r.top];})()")
    click(browser, *margin_point(browser, IN_FRAME, frame_at))
    browser.type_char("q")
    check(picked_heal(framed), "focus: after a click beside the canvas in the frame, q reaches the game")
    # The keys the game takes scroll neither the frame nor the portal.
    for key, code, number, text in SCROLL_KEYS:
        browser.key(key, code, number, text=text)
    browser.pump(0.3)
    scrolled = browser.evaluate("[scrollY, document.getElementById('frame').contentWindow.scrollY]")
    check(scrolled == [0, 0], f"focus: ArrowDown, PageDown, Space and End in the frame scroll nothing "
          f"(the portal and the frame at {scrolled})")
    # The page itself: focused at once; a click on its margin keeps the keys with the game.
    browser.navigate(url)
    game = PageGame(browser, work)
    wait_menu(game, "the menu")
    focused = browser.evaluate("document.activeElement.id")
    check(focused == "game", f"focus: the top-level page gives the game the focus when it loads ({focused!r})")
    click(browser, *margin_point(browser))
    browser.type_char("q")
    check(picked_heal(game), "focus: after a click beside the canvas, q reaches the game")
    # After the end the focus is on "Play again", Tab is the browser's, and Enter plays again.
    browser.call("Input.dispatchKeyEvent", type="rawKeyDown", key="Control", code="ControlLeft",
                 windowsVirtualKeyCode=17, modifiers=2)
    browser.key("Cancel", "Pause", 3, modifiers=2)
    browser.call("Input.dispatchKeyEvent", type="keyUp", key="Control", code="ControlLeft", windowsVirtualKeyCode=17)
    check(end_shown(browser), "focus: Ctrl+Break ends the game")
    focused = browser.evaluate("document.activeElement.id")
    check(focused == "again", f"focus: after the end the focus is on Play again ({focused!r})")
    browser.evaluate("window.sbTabKept = null; window.addEventListener('keydown', function (e) {"
                     " if (e.key === 'Tab') window.sbTabKept = e.defaultPrevented; })")
    browser.key("Tab", "Tab", 9)
    check(browser.evaluate("window.sbTabKept") is False, "focus: after the end Tab is left to the browser")
    browser.evaluate("document.getElementById('again').focus()")
    browser.key("Enter", "Enter", 13, text="\r")
    wait_menu(game, "the menu after Play again")
    check(browser.evaluate("window.sbExitCode === undefined"), "focus: Enter on Play again starts a new game")


def case_touch_field(browser, url, work):
    # iOS zooms the page into a focused field whose text is under 16 px.
    browser.navigate(url)
    wait_menu(PageGame(browser, work), "the menu")
    size = browser.evaluate("parseFloat(getComputedStyle(document.getElementById('touchkeys')).fontSize)")
    check(size >= 16, f"the on-screen keyboard's field has text of 16 px or more ({size} px)")


# Full screen (Alt+Enter): the game's room (the canvas, the box, the end line) fills the
# screen, the canvas at the largest whole number of screen pixels per pixel of the game that
# fits with the buttons below. Headless chromium keeps the viewport's size in full screen:
# each row's viewport stands for the screen. (screen in CSS pixels, pixel ratio, k)
FULL_SCREENS = [
    ("a 1920x1080 screen", 1920, 1080, 1, 2),
    ("a 1366x768 screen", 1366, 768, 1, 1),
    ("a 1920x1080 screen at 125 %", 1536, 864, 1.25, 2),
    ("a 2560x1440 screen at 150 %", 1707, 960, 1.5, 3),
]

FULL_SCREEN = """(function(){var f=document.fullscreenElement,c=document.getElementById('screen').getBoundingClientRect();
  return {element:f&&f.id,holds:!!f&&['screen','box','end','bar','rows','said'].every(function(id){
    return f.contains(document.getElementById(id));}),left:c.left,top:c.top,width:c.width,height:c.height};})()"""


def alt_enter(browser):
    browser.call("Input.dispatchKeyEvent", type="rawKeyDown", key="Alt", code="AltLeft", windowsVirtualKeyCode=18,
                 modifiers=1)
    browser.key("Enter", "Enter", 13, modifiers=1, text="\r")
    browser.call("Input.dispatchKeyEvent", type="keyUp", key="Alt", code="AltLeft", windowsVirtualKeyCode=18)


def wait_full_screen(browser, element):
    deadline = time.monotonic() + 3
    while browser.evaluate("(document.fullscreenElement||{}).id||null") != element and time.monotonic() < deadline:
        time.sleep(0.05)
    browser.evaluate("new Promise(function(r){requestAnimationFrame(function(){requestAnimationFrame(r);});})",
                     await_promise=True)
    return browser.evaluate(FULL_SCREEN)


def case_full_screen(browser, url, work):
    try:
        for what, width, height, ratio, k in FULL_SCREENS:
            browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=ratio,
                         mobile=False, screenWidth=width, screenHeight=height)
            browser.navigate(url)
            wait_menu(PageGame(browser, work), "the menu")
            alt_enter(browser)
            shown = wait_full_screen(browser, "room")
            check(shown["element"] == "room" and shown["holds"],
                  f"full screen, {what}: Alt+Enter puts the canvas, the box, the end line and the buttons "
                  f"full screen ({shown['element']!r})")
            check(close(shown["width"] * ratio, 640 * k) and close(shown["height"] * ratio, 400 * k)
                  and shown["left"] >= 0 and shown["top"] >= 0 and shown["left"] + shown["width"] <= width,
                  f"full screen, {what}: the canvas at {k} screen pixels a pixel, wholly in view "
                  f"({shown['width'] * ratio:.2f}x{shown['height'] * ratio:.2f} screen pixels "
                  f"at {shown['left']:.2f},{shown['top']:.2f})")
            alt_enter(browser)
            shown = wait_full_screen(browser, None)
            check(shown["element"] is None, f"full screen, {what}: Alt+Enter again leaves it")
    finally:
        browser.call("Emulation.clearDeviceMetricsOverride")
    # With a box open (a folder named HIWINS.DAT): Alt+Enter goes full screen, the box with
    # it, and is no answer.
    set_stored(browser, None)
    folder = browser.call("Page.addScriptToEvaluateOnNewDocument", source=FOLDER_SCRIPT)["identifier"]
    try:
        browser.navigate(url)
        box = open_box(browser)
        alt_enter(browser)
        shown = wait_full_screen(browser, "room")
        still = open_box(browser, 0.5)
        check(box is not None and still == box and shown["holds"],
              f"full screen: Alt+Enter with a box open goes full screen with the box, which stays open ({still})")
        alt_enter(browser)
        wait_full_screen(browser, None)
        check(open_box(browser, 0.5) == box, "full screen: Alt+Enter again leaves it, the box still open")
        browser.key("Escape", "Escape", 27)
        check(end_shown(browser), "full screen: the box is answered No by Escape, as before")
    finally:
        browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=folder)


REPLAY = os.path.abspath(os.path.join(here, "..", "replays", "menu_battle.replay"))  # a few keys and one battle, 4 s


def ended_with(browser, seconds=10):
    """(exit code, end line's reason) once the end line is shown, else (None, None)."""
    if not end_shown(browser, seconds):
        return None, None
    return browser.evaluate("window.sbExitCode"), browser.evaluate("document.getElementById('why').textContent")


def drop(browser, path):
    for kind in ("dragEnter", "dragOver", "drop"):
        browser.call("Input.dispatchDragEvent", type=kind, x=100, y=100,
                     data={"items": [], "files": [path], "dragOperationsMask": 1})


def note_shown(browser, name, seconds=5):
    """The page's note about the file `name` once shown, else the note shown last (or None)."""
    deadline = time.monotonic() + seconds
    while True:
        text = browser.evaluate("(function(){var n=document.getElementById('note');"
                                "return n&&!n.hidden?n.textContent:null;})()")
        if (text is not None and name in text) or time.monotonic() > deadline:
            return text
        time.sleep(0.05)


def spell_selected(game, spell):
    try:
        game.wait_for(lambda s: any(f"---spell selected: {spell}-" in line for line in s), spell + " picked", 5)
        return True
    except AssertionError:
        return False


# &speed= as --replay-speed takes it (0 to 1000), else refused on the end line with exit 2.
SPEEDS = [("1001", False), ("5000", False), ("-1", False), ("fast", False), ("", False), ("10000", False),
          ("1000", True), ("0", True), ("0010", True)]


def case_replays(browser, url, work):
    shutil.copy(REPLAY, os.path.join(work, "battle.replay"))
    for speed, good in SPEEDS:
        browser.navigate(url + "?replay=replays/battle.replay&speed=" + speed)
        code, why = ended_with(browser, 20)
        if good:
            check(code == 0, f"replays: speed={speed!r} plays the replay to its end (exit {code}, {why!r})")
        else:
            check(code == 2 and why is not None and f"speed={speed}:" in why,
                  f"replays: speed={speed!r} is refused on the end line with exit 2 (exit {code}, {why!r})")
    # ?replay= that cannot be had: the end line names the address and why.
    console_before = len(browser.console)
    for what, address, whole, reason in (
            ("not a web address", "http://%5B", "replay=http://[", "not a web address"),
            ("a missing file", "replays/missing.replay", url + "replays/missing.replay", "HTTP 404"),
            ("a server that does not answer", "http://127.0.0.1:1/game.replay", "http://127.0.0.1:1/game.replay",
             "cannot be fetched")):
        browser.navigate(url + "?replay=" + address)
        code, why = ended_with(browser, 20)
        check(code == 2 and why is not None and whole in why and reason in why,
              f"replays: ?replay= {what}: the end line names {whole} and {reason!r}, exit 2 (exit {code}, {why!r})")
    # What the browser logs for those two requests is no fault of the page.
    browser.pump(0.3)
    browser.console[console_before:] = [
        line for line in browser.console[console_before:]
        if "status of 404" not in line[1] and "cannot load http://127.0.0.1:1/" not in line[1]]
    # A game in progress (HEAL picked).
    game = PageGame(browser, work)
    browser.navigate(url + "?speed=0")
    wait_menu(game, "the menu")
    browser.type_char("q")
    spell_selected(game, "HEAL")
    browser.evaluate("window.sbSamePage = true")
    # Files that are not replays, or too large to be kept over the reload, leave it alone.
    picture = os.path.join(work, "picture.png")
    with open(picture, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + bytes(200))
    large = os.path.join(work, "large.replay")
    with open(large, "wb") as f:
        f.write(b"spellbattle-replay 1\n" + (b"# " + b"x" * 1021 + b"\n") * 8192)
    for what, path, says in (("a picture", picture, "not a replay"), ("a replay of 8 MB", large, "too large")):
        drop(browser, path)
        text = note_shown(browser, os.path.basename(path))
        check(text is not None and says in text and os.path.basename(path) in text,
              f"replays: {what} dropped on a game in progress: a line says so ({text!r})")
        check(browser.evaluate("window.sbSamePage === true") and spell_selected(game, "HEAL"),
              f"replays: {what} dropped on a game in progress leaves the game alone")
    # A replay dropped on it: the page asks first. No: the game goes on; Yes: the replay plays.
    drop(browser, REPLAY)
    box = open_box(browser, 5)
    check(box is not None and box[0] == "Replay" and box[2] == ["Yes", "No"],
          f"replays: a replay dropped on a game in progress asks first ({box})")
    browser.key("Escape", "Escape", 27)
    browser.pump(0.5)
    browser.type_char("w")
    check(browser.evaluate("window.sbSamePage === true") and open_box(browser, 0) is None
          and spell_selected(game, "HEALMORE"), "replays: answered No, the game goes on and takes its keys")
    drop(browser, REPLAY)
    box = open_box(browser, 5)
    browser.key("Enter", "Enter", 13, text="\r")
    code, why = ended_with(browser, 20)
    check(box is not None and code == 0 and browser.evaluate("window.sbSamePage === undefined"),
          f"replays: answered Yes, the page plays the dropped replay to its end (exit {code}, {why!r})")
    # 4,000,000,000 empty looks at the key queue (4,000 steps of the most a step may have,
    # each ending with a key the menu ignores): the page still draws and answers, and Esc
    # ends the replay.
    with open(os.path.join(work, "spin.replay"), "w") as f:
        f.write("spellbattle-replay 1\ns 62014518\nh absent\n")
        f.writelines(f"k {352 + i} 999999 z:44\n" for i in range(4000))
    browser.navigate(url + "?replay=replays/spin.replay&speed=0")
    time.sleep(1.5)
    started = time.monotonic()
    try:
        menu = any("press x when done" in line for line in game.screen())
    except (TimeoutError, RuntimeError):
        menu = False
    took = time.monotonic() - started
    check(menu and took < 2, f"replays: during 4,000,000,000 empty looks the page shows the menu and answers "
          f"({took:.1f} s)")
    browser.key("Escape", "Escape", 27)
    code, why = ended_with(browser, 5)
    check(code is not None, f"replays: Esc ends it (exit {code}, {why!r})")


class PlacesHandler(QuietHandler):
    """The site as QuietHandler serves it, and again under /stall/ (its WebAssembly stops
    after half its bytes and the connection stays open) and /fail/ (its WebAssembly is
    missing)."""

    def do_GET(self):
        if self.path.startswith("/stall/spellbattle.wasm"):
            with open(os.path.join(site, "spellbattle.wasm"), "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/wasm")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[:len(data) // 2])
            self.wfile.flush()
            time.sleep(40)
            return
        if self.path.startswith("/fail/spellbattle.wasm"):
            self.send_error(404, "File not found")
            return
        super().do_GET()

    def translate_path(self, path):
        for prefix in ("/stall/", "/fail/"):
            if path.startswith(prefix):
                path = path[len(prefix) - 1:]
        return super().translate_path(path)


class PlacesServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # The browser drops connections it gave up (a stalled download, a refused one).
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


LOADING = """(function(){var l=document.getElementById('loading');if(!l||l.hidden)return null;
  var r=l.getBoundingClientRect();return {text:l.textContent,retry:!document.getElementById('retry').hidden,
  box:[r.left,r.top,r.width,r.height],shown:getComputedStyle(document.body).display!=='none'};})()"""


def loading_line(browser, seconds, want, context=None):
    """The loading line once `want(line)` holds, else the last one seen (None: none shown)."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            line = browser.evaluate(LOADING, context=context)
        except RuntimeError:
            line = None
        if (line is not None and want(line)) or time.monotonic() > deadline:
            return line
        time.sleep(0.1)


def painted(browser, box):
    """Whether the screen shows something (not all black) in the CSS-pixel box."""
    shot = browser.call("Page.captureScreenshot", format="png", clip={
        "x": box[0], "y": box[1], "width": max(1, box[2]), "height": max(1, box[3]), "scale": 1})
    _, _, rgb = png_rgb(base64.b64decode(shot["data"]))
    return any(rgb)


SANDBOXED = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>portal</title>
<link rel="icon" href="data:,"></head><body style="margin:0">
<iframe sandbox="allow-scripts" src="/" width="640" height="400" style="display:block;border:0"></iframe>
</body></html>"""


def case_loading(browser, url, work):
    game = PageGame(browser, work)
    browser.call("Network.enable")
    browser.call("Network.setCacheDisabled", cacheDisabled=True)
    try:
        # A slow network: the line shows after a moment, with what has come; then the game.
        browser.call("Network.emulateNetworkConditions", offline=False, latency=100, downloadThroughput=15000,
                     uploadThroughput=25000)
        browser.navigate(url)
        line = loading_line(browser, 8, lambda l: "KB" in l["text"])
        check(line is not None and line["text"].startswith("Loading the game") and line["shown"]
              and painted(browser, line["box"]),
              f"loading: on a slow network a line says the game is loading, and what has come ({line})")
        browser.call("Network.emulateNetworkConditions", offline=False, latency=0, downloadThroughput=-1,
                     uploadThroughput=-1)
        wait_menu(game, "the menu after the slow download")
        check(browser.evaluate(LOADING) is None, "loading: the line goes once the game is there")
    finally:
        browser.call("Network.emulateNetworkConditions", offline=False, latency=0, downloadThroughput=-1,
                     uploadThroughput=-1)
        browser.call("Network.setCacheDisabled", cacheDisabled=False)
        browser.call("Network.disable")
    # A download that stalls, and one that fails: said, with a button to try again.
    for what, path, says, seconds in (("stalls", "stall/", "stalled", 20), ("fails", "fail/", "HTTP 404", 10)):
        browser.navigate(url + path)
        line = loading_line(browser, seconds, lambda l: l["retry"])
        check(line is not None and says in line["text"] and line["retry"] and painted(browser, line["box"]),
              f"loading: a download that {what} is said ({says!r}) with a Retry button ({line})")
    # In a frame sandboxed without allow-same-origin the page's own files are another site's:
    # the line says what the frame needs.
    with open(os.path.join(work, "sandboxed.html"), "w") as f:
        f.write(SANDBOXED)
    browser.navigate(url + "replays/sandboxed.html")
    deadline, frame = time.monotonic() + 10, None
    while frame is None and time.monotonic() < deadline:
        frame = next((t for t in browser.call("Target.getTargets")["targetInfos"]
                      if t["type"] == "iframe" and t["url"] == url), None)
        time.sleep(0.1)
    line = None
    if frame is not None:  # a frame of no origin has a process of its own
        session = browser.call("Target.attachToTarget", targetId=frame["targetId"], flatten=True)["sessionId"]
        with browser.tab(session):
            line = loading_line(browser, 10, lambda l: l["retry"])
    check(line is not None and "allow-same-origin" in line["text"] and "CORS" in line["text"],
          f"loading: in a frame sandboxed without allow-same-origin the line says what it needs ({line})")
    # What the browser logs for the failed downloads is no fault of the page.
    browser.pump(0.3)
    browser.console[:] = [line for line in browser.console
                          if "status of 404" not in line[1] and "CORS policy" not in line[1]
                          and "net::ERR_FAILED" not in line[1]]


# Keys as other layouts give them (KeyboardEvent key and code), in this order at the spell
# menu, and the spell selected after each (the one before stays when the key picks none).
LAYOUT_KEYS = [
    ("Russian, the Q key", "й", "KeyQ", 81, "HEAL"),
    ("Russian, the W key", "ц", "KeyW", 87, "HEALMORE"),
    ("Greek, the E key", "ε", "KeyE", 69, "HURT"),
    ("Greek, the Q key (a semicolon there)", ";", "KeyQ", 81, "HEAL"),
    ("Hebrew, the R key", "ר", "KeyR", 82, "HURTMORE"),
    ("Hebrew, the W key (an apostrophe there)", "'", "KeyW", 87, "HEALMORE"),
    ("Arabic, the T key", "ف", "KeyT", 84, "HELL"),
    ("French AZERTY, the A key (q there)", "q", "KeyA", 65, "HEAL"),
    ("German QWERTZ, the Z key (y there)", "y", "KeyZ", 90, "STING"),
    ("Dvorak, the W key (a comma there)", ",", "KeyW", 87, "STING"),
    ("French AZERTY, the Q key (a there)", "a", "KeyQ", 81, "STING"),
]


def case_layouts(browser, url, work):
    game = PageGame(browser, work)
    browser.navigate(url)
    wait_menu(game, "the menu")
    for what, key, code, number, spell in LAYOUT_KEYS:
        browser.key(key, code, number, text=key)
        picked = spell_selected(game, spell)
        if picked:  # a key that picks nothing: the selection has to stay
            time.sleep(0.3)
            picked = spell_selected(game, spell)
        check(picked, f"layouts: {what} gives {key!r}: {spell} is selected")


CASES = [(name[len("case_"):], f) for name, f in list(globals().items()) if name.startswith("case_")]
chosen = os.environ.get("SB_WEB_CASES")
if chosen:
    CASES = [(name, f) for name, f in CASES if name in chosen.split(",")]

with tempfile.TemporaryDirectory(prefix="sb-web-places-") as work:
    QuietHandler.replays = work
    server = PlacesServer(("127.0.0.1", 0), functools.partial(PlacesHandler, directory=site))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/"
    browser = Browser()
    try:
        for name, case in CASES:
            try:
                case(browser, url, work)
            except Exception as e:  # a case that cannot go on fails; the others still run
                check(False, f"{name}: {type(e).__name__}: {e}")
        no_console_errors(browser)
    finally:
        browser.close()
        server.shutdown()

sys.exit(1 if failures else 0)
