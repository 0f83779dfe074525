"""The browser page end to end in headless chromium: the first menu read from the canvas
is pixel for pixel the frame the Linux build makes for it (without a record, and with
records kept in the page's storage: a whole one and a short, damaged one), the page's
title is "Untitled", the accessibility tree (Accessibility.getFullAXTree) holds the menu's
rows as text and, after a key, the lines --screen-reader writes in a polite live region, the
canvas is not in it, the game's focus target is a named application with the focus and the
buttons are named, the keys q 1 w 2 x each change the canvas (a spell picked, put into a
slot, the battle), a whole game plays to GAME OVER (the canvas read back as text) and
its wins are the record after a reload, text typed into the on-screen keyboard's field
reaches the game, keys the game uses are kept from the browser, Pause holds the battle until the next key (which is not taken),
Ctrl+Break ends the program with the end line, a folder named HIWINS.DAT brings the runtime's
own error boxes (caption, text, Yes/No; a dialog with the focus inside, Tab going round
its buttons, the focus given back) answered No by key (the program ends) and Yes by
button and key (the menu, then a game with the game over's boxes) as in the native game,
the record is in the page's storage at GAME OVER already and kept when the page is left at
once, a game recorded in the
Linux build's terminal plays from ?replay=URL and as a dropped file with the Linux replay's
screens (every one, the last pixel for pixel), bad replay files end with the Linux build's
code and reason, and nothing is logged as an error. The page's size in the window, a phone,
a frame and zoomed screens: web_places_test.py.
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

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "e2e"))
from chromium_pipe import Browser  # noqa: E402
from game_driver import shows  # noqa: E402
from page_harness import (site_or_skip, FOLDER_SCRIPT, PageGame, QuietHandler, canvas_text, check, click_button,  # noqa: E402
                          box_closed, differing, end_shown, failures, no_console_errors, open_box,
                          play_to_game_over, rgba_text, wait_for)

site = site_or_skip()
build = os.environ.get("SB_BUILD_DIR", "build")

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


# The error boxes the native game shows for a folder named HIWINS.DAT before its menu
# (tests/e2e/hiwins_bad.py): the open refused (70, line 3), then the unopened file (52, line 4).
FOLDER_BOXES = [("Unhandled Error #70", "Line: 3 (in main module)\nPermission denied\nContinue?"),
                ("Unhandled Error #52", "Line: 4 (in main module)\nBad file name or number\nContinue?")]


def ax_nodes(browser):
    """The page's accessibility tree (Accessibility.getFullAXTree), its nodes by id."""
    return {n["nodeId"]: n for n in browser.call("Accessibility.getFullAXTree")["nodes"]}


def ax_until(browser, holds, seconds=5):
    """The tree once holds(nodes) is true, or as it is after `seconds`: the tree follows
    the page a little after the page itself changes."""
    deadline = time.monotonic() + seconds
    while True:
        nodes = ax_nodes(browser)
        if holds(nodes) or time.monotonic() > deadline:
            return nodes
        time.sleep(0.1)


def ax_node(browser, nodes, element_id):
    """The accessibility node of the page's element `element_id`, or None when it has none."""
    root = browser.call("DOM.getDocument", depth=0)["root"]["nodeId"]
    found = browser.call("DOM.querySelector", nodeId=root, selector="#" + element_id)["nodeId"]
    if not found:
        return None
    backend = browser.call("DOM.describeNode", nodeId=found)["node"]["backendNodeId"]
    return next((n for n in nodes.values() if n.get("backendDOMNodeId") == backend), None)


def ax_lines(nodes, node):
    """The text that assistive technology reads under `node`, line by line."""
    texts = []

    def walk(n):
        for child in n.get("childIds", []):
            c = nodes.get(child)
            if c is None:
                continue
            if c.get("role", {}).get("value") == "StaticText" and not c.get("ignored"):
                texts.append(c.get("name", {}).get("value", ""))
            else:
                walk(c)

    if node is not None:
        walk(node)
    return [line for text in texts for line in text.split("\n") if line.strip()]


def ax_says(node, role, name):
    """Whether `node` is in the tree with this role and name."""
    return node is not None and not node.get("ignored") and node.get("role", {}).get("value") == role and \
        node.get("name", {}).get("value") == name


def ax_focused(node):
    return node is not None and any(p["name"] == "focused" and p["value"]["value"]
                                    for p in node.get("properties", []))


# Every frame the page puts on its canvas that differs from the one before, as copies, in
# the order shown.
FRAMES_SCRIPT = """(function () { var put = CanvasRenderingContext2D.prototype.putImageData;
  window.sbFrames = [];
  CanvasRenderingContext2D.prototype.putImageData = function (image) {
    var d = image.data, last = window.sbFrames[window.sbFrames.length - 1];
    var same = !!last && last.length === d.length;
    for (var i = 0; same && i < d.length; i++) same = last[i] === d[i];
    if (!same) window.sbFrames.push(new Uint8Array(d));
    return put.apply(this, arguments); }; })();"""


decoded = {}  # frame bytes -> its text: the same frames come again in the second replay


def pixels_text(pixels, work):
    """640x400 RGBA pixels as 25 lines of text (the screenshot decoder)."""
    if pixels not in decoded:
        decoded[pixels] = [line.rstrip() for line in rgba_text(pixels, work)]
    return decoded[pixels]


def page_frames(browser):
    """The frames the page has shown since it loaded, as RGBA bytes each. Each goes over as
    its colours and one colour number a pixel (a quarter of the bytes), and only once: a
    frame seen before (by its hash) is taken from what was read then."""
    count = browser.evaluate("window.sbFrames.length")
    frames = []
    for i in range(count):
        digest = browser.evaluate(f"(function(){{var d=new Uint32Array(window.sbFrames[{i}].buffer),h=2166136261;"
                                  "for(var j=0;j<d.length;j++)h=Math.imul(h^d[j],16777619);return (h>>>0)+':'+d.length;})()")
        if digest not in frames_read:
            palette, packed = browser.evaluate(
                f"(function(){{var d=window.sbFrames[{i}],colours=new Map(),p=[],n=new Uint8Array(d.length/4);"
                "for(var j=0;j<n.length;j++){var c=d[4*j]<<16|d[4*j+1]<<8|d[4*j+2],k=colours.get(c);"
                "if(k===undefined){if(p.length===256)return [null,''];k=p.length;colours.set(c,k);p.push(c);}n[j]=k;}"
                "var s='';for(var j=0;j<n.length;j+=32768)s+=String.fromCharCode.apply(null,n.subarray(j,j+32768));"
                "return [p,btoa(s)];})()")
            if palette is None:
                raise AssertionError("a frame of more than 256 colours")
            numbers = base64.b64decode(packed)
            rgba = bytearray(len(numbers) * 4)
            for shift, at in ((16, 0), (8, 1), (0, 2)):
                table = bytes((palette[k] >> shift) & 255 if k < len(palette) else 0 for k in range(256))
                rgba[at::4] = numbers.translate(table)
            rgba[3::4] = b"\xff" * len(numbers)
            frames_read[digest] = bytes(rgba)
        frames.append(frames_read[digest])
    return frames


frames_read = {}  # a frame's hash -> its RGBA bytes


def record_linux_game(work):
    """A whole game played in the Linux build's terminal with --record; its replay file,
    and the screens and pictures its headless replay gives (--screens)."""
    import replay_e2e
    import terminal_e2e
    recording = os.path.join(work, "game.replay")
    g = terminal_e2e.game(args=("--terminal", "--record", recording))
    try:
        replay_e2e.play_keys(g, g.screen, replay_e2e.SPEND)
        g.keys("space")
        if g.exit_code() != 0:
            raise AssertionError("the recorded game did not end with 0")
    finally:
        g.stop()
    screens = os.path.join(work, "screens")
    run = subprocess.run([os.path.join(build, "spellbattle"), "--replay", recording, "--screens", screens,
                          "--headless"], capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        raise AssertionError("the Linux replay ended with %d: %s" % (run.returncode, run.stderr))
    pictures = sorted(n for n in os.listdir(screens) if n.endswith(".png"))
    width, height, rows = replay_e2e.png_pixels(os.path.join(screens, pictures[-1]))
    last = b"".join(rows) if (width, height) == (640, 400) else b""
    return recording, replay_e2e.screens_txt(screens), last


def replay_seen(browser, work, what):
    """After a replay in the page: its end, the distinct screens it showed (as text) and its
    last frame (RGB)."""
    check(end_shown(browser, 60) and browser.evaluate("window.sbExitCode") == 0,
          f"{what}: the replay ends with 0 and the end line")
    started = time.monotonic()
    frames = page_frames(browser)
    screens = []
    for frame in frames:
        text = pixels_text(frame, work)
        if not screens or screens[-1] != text:
            screens.append(text)
    print(f"     ({what}: {len(frames)} frames read and decoded in {time.monotonic() - started:.1f} s)")
    last = bytearray(640 * 400 * 3)
    if frames:
        last[0::3], last[1::3], last[2::3] = frames[-1][0::4], frames[-1][1::4], frames[-1][2::4]
    return screens, bytes(last)


with tempfile.TemporaryDirectory(prefix="sb-web-") as work:
    reference = linux_menu(work, "none")
    check(len(reference) == 640 * 400 * 4, "the Linux menu frame is 640x400")
    record_frames = [linux_menu(work, "record%d" % i, r[1]) for i, r in enumerate(RECORDS)]

    QuietHandler.replays = work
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
        # For assistive technology: the menu's rows as text, the canvas hidden, the game's
        # focus target an application with a name and the focus, the buttons named.
        rows = [line.rstrip() for line in canvas_text(browser, work) if line.strip()]
        nodes = ax_until(browser, lambda n: ax_lines(n, ax_node(browser, n, "rows")) == rows)
        check(ax_lines(nodes, ax_node(browser, nodes, "rows")) == rows and len(rows) == 16,
              f"the accessibility tree holds the menu's {len(rows)} rows as text")
        canvas_node = ax_node(browser, nodes, "screen")
        check(canvas_node is None or canvas_node.get("ignored"), "the canvas is not in the accessibility tree")
        game_node = ax_node(browser, nodes, "game")
        check(ax_says(game_node, "application", "Spell battle: keys go to the game") and ax_focused(game_node),
              "the game's focus target is an application with its name, and has the focus")
        check(ax_says(ax_node(browser, nodes, "pause"), "button", "Pause the game until the next key") and
              ax_says(ax_node(browser, nodes, "stop"), "button", "End the game"), "the Pause and End buttons are named")
        live = ax_node(browser, nodes, "said")
        check(live is not None and any(p["name"] == "live" and p["value"]["value"] == "polite"
                                       for p in live.get("properties", [])) and ax_lines(nodes, live) == rows,
              "the polite live region holds the first screen's lines")
        # A key: the menu, cleared and drawn anew, is said whole, the spell picked in it.
        browser.type_char("q")
        nodes = ax_until(browser, lambda n: "---spell selected: HEAL--------------------" in
                         ax_lines(n, ax_node(browser, n, "said")))
        said = ax_lines(nodes, ax_node(browser, nodes, "said"))
        check(said == [row if not row.startswith("---spell selected:") else
                       "---spell selected: HEAL--------------------" for row in rows],
              f"after q the live region holds the menu drawn anew with HEAL picked ({said[11:12]})")
        check("---spell selected: HEAL--------------------" in ax_lines(nodes, ax_node(browser, nodes, "rows")),
              "after q the rows' text has HEAL picked")
        browser.call("Page.reload")
        time.sleep(0.3)
        menu = wait_for(browser, lambda p: p == reference, 20)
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
        nodes = ax_until(browser, lambda n: ax_says(ax_node(browser, n, "again"), "button", "Play again"))
        check(ax_says(ax_node(browser, nodes, "again"), "button", "Play again"), "the play-again button is named")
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
        # A whole game from no record; its wins are the record after a reload.
        browser.evaluate("localStorage.removeItem('spellbattle/HIWINS.DAT')")
        browser.call("Page.reload")
        time.sleep(0.3)
        wait_for(browser, lambda p: p == reference, 20)
        game = PageGame(browser, work)
        screen, wins = play_to_game_over(game)
        check(any(line.rstrip() == "---------------- GAME OVER --------------------" for line in screen)
              and screen[24].rstrip() == "Press any key to continue", f"a whole game ends in GAME OVER ({wins} wins)")
        game.keys("space")
        ended = False
        for _ in range(100):
            if browser.evaluate("!document.getElementById('end').hidden"):
                ended = True
                break
            time.sleep(0.05)
        check(ended, "a key after GAME OVER ends the program with the end line")
        browser.call("Page.reload")
        time.sleep(0.3)
        menu = game.wait_for(shows("press x when done"), "the menu after the reload")
        check(menu[1].rstrip() == "HIGHEST WIN SCORE: %d" % wins,
              f"after a reload the record is the game's {wins} wins ({menu[1].rstrip()!r})")
        # A game finished and the page left at once (no key after GAME OVER): the record counts it.
        browser.evaluate("localStorage.removeItem('spellbattle/HIWINS.DAT')")
        browser.call("Page.reload")
        time.sleep(0.3)
        screen, wins = play_to_game_over(game)
        # The record is in the page's storage as soon as the game waits after writing it (here
        # for the key after GAME OVER), with no key, pagehide or visibility change since: a page
        # closed, or hidden and then discarded, loses nothing. The file is made at the start
        # and written only for a new high score.
        stored = browser.evaluate("localStorage.getItem('spellbattle/HIWINS.DAT')")
        written = b"" if wins == 0 else b"\0\0\0" + struct.pack("<f", float(wins))
        check(stored is not None and base64.b64decode(stored) == written,
              f"at GAME OVER the page's storage already holds the record of {wins} wins ({stored!r})")
        browser.navigate("about:blank")
        time.sleep(0.3)
        browser.navigate(url)
        menu = game.wait_for(shows("press x when done"), "the menu after leaving at GAME OVER")
        check(menu[1].rstrip() == "HIGHEST WIN SCORE: %d" % wins,
              f"a game left at its GAME OVER: after coming back the record is its {wins} wins ({menu[1].rstrip()!r})")
        # The on-screen keyboard's text (a phone's keys arrive as inserted text) reaches the game.
        browser.evaluate("document.getElementById('touchkeys').focus()")
        browser.call("Input.insertText", text="q")
        try:
            game.wait_for(shows("---spell selected: HEAL-"), "HEAL picked through the text field", 5)
            picked = True
        except AssertionError:
            picked = False
        check(picked, "text from the on-screen keyboard's field reaches the game (q picks HEAL)")
        browser.evaluate("document.getElementById('game').focus()")
        # Keys that would scroll or navigate the page are kept from the browser.
        browser.evaluate("window.sbPrevented = {}; window.addEventListener('keydown', function (e) {"
                         " window.sbPrevented[e.code] = e.defaultPrevented; })")
        page_keys = [("ArrowDown", "ArrowDown", 40), ("ArrowUp", "ArrowUp", 38), ("PageDown", "PageDown", 34),
                     ("PageUp", "PageUp", 33), ("Home", "Home", 36), ("End", "End", 35), ("Tab", "Tab", 9),
                     ("Backspace", "Backspace", 8), ("F1", "F1", 112), ("F5", "F5", 116)]
        for key, code, number in page_keys:
            browser.key(key, code, number)
        prevented = browser.evaluate("window.sbPrevented")
        kept = [code for _, code, _ in page_keys if prevented.get(code) is not True]
        check(not kept, f"keys the game uses do not scroll or navigate the page (not kept: {kept})")
        # HIWINS.DAT a folder: the runtime's own error boxes, answered No by key (the program
        # ends with 0 and nothing is kept), then Yes by button and by key (the menu, record 0).
        folder_script = browser.call("Page.addScriptToEvaluateOnNewDocument", source=FOLDER_SCRIPT)["identifier"]
        browser.evaluate("localStorage.removeItem('spellbattle/HIWINS.DAT')")
        browser.call("Page.reload")
        time.sleep(0.3)
        box = open_box(browser)
        check(box == [FOLDER_BOXES[0][0], FOLDER_BOXES[0][1], ["Yes", "No"]],
              f"a folder named HIWINS.DAT: the box {FOLDER_BOXES[0][0]!r} with its text and Yes/No ({box})")
        nodes = ax_until(browser, lambda n: ax_says(ax_node(browser, n, "box"), "alertdialog", FOLDER_BOXES[0][0]))
        box_node = ax_node(browser, nodes, "box") or {}
        inside = browser.evaluate("document.getElementById('box').contains(document.activeElement)")
        seen = (box_node.get("role", {}).get("value"), box_node.get("name", {}).get("value"))
        check(ax_says(box_node, "alertdialog", FOLDER_BOXES[0][0]) and inside,
              f"the box is a dialog named by its caption, with the focus inside ({seen}, focus inside: {inside})")
        # The page's load event may come after the box opened (the box comes before the first
        # frame): it leaves the focus in the box.
        browser.evaluate("window.dispatchEvent(new Event('load'))")
        check(browser.evaluate("document.getElementById('box').contains(document.activeElement)"),
              "the page's load event after the box opened leaves the focus in the box")
        browser.key("Escape", "Escape", 27)
        check(box_closed(browser) and end_shown(browser) and browser.evaluate("window.sbExitCode") == 0,
              "No (Escape) ends the program with 0 and the end line, as natively")
        check(browser.evaluate("localStorage.getItem('spellbattle/HIWINS.DAT')") is None,
              "after No nothing is kept in the page's storage")
        # Tab moves the focus between the box's buttons and keeps it in the box; Enter
        # presses the one that has it.
        browser.call("Page.reload")
        time.sleep(0.3)
        open_box(browser)
        focused = []
        for modifiers in (0, 0, 8):  # Tab, Tab, Shift+Tab
            browser.key("Tab", "Tab", 9, modifiers=modifiers)
            focused.append(browser.evaluate("document.activeElement.textContent"))
        check(focused == ["No", "Yes", "No"], f"Tab and Shift+Tab go round the box's buttons ({focused})")
        browser.key("Enter", "Enter", 13, text="\r")
        check(box_closed(browser) and end_shown(browser) and browser.evaluate("window.sbExitCode") == 0,
              "Enter on No answers No: the program ends with 0 and the end line")
        browser.call("Page.reload")
        time.sleep(0.3)
        box = open_box(browser)
        check(box is not None and box[:2] == list(FOLDER_BOXES[0]), f"after a reload the first box again ({box})")
        click_button(browser, "Yes")
        box = open_box(browser)
        deadline = time.monotonic() + 5
        while box is not None and box[0] == FOLDER_BOXES[0][0] and time.monotonic() < deadline:
            box = open_box(browser)
        check(box == [FOLDER_BOXES[1][0], FOLDER_BOXES[1][1], ["Yes", "No"]],
              f"Yes goes on to the box {FOLDER_BOXES[1][0]!r} with its text, as natively ({box})")
        browser.key("Enter", "Enter", 13, text="\r")
        check(box_closed(browser), "Enter answers Yes")
        check(browser.evaluate("document.activeElement.id") == "game", "the answered box gives the focus back to the game")
        try:
            menu = game.wait_for(shows("press x when done"), "the menu after the boxes", 10)
        except AssertionError:
            menu = [""] * 25
        check(menu[1].rstrip() == "HIGHEST WIN SCORE: 0" and not browser.evaluate("window.sbExitCode !== undefined"),
              f"then the menu, record 0, as natively ({menu[1].rstrip()!r})")
        # A game played on: the game over's boxes as natively (the open refused at line 13,
        # then each transfer meets an unopened file: 14, 15 for a new record, 16).
        game.boxes = []
        screen, wins = play_to_game_over(game)
        want = [("Unhandled Error #70", "Line: 13 (in main module)")] + \
            [("Unhandled Error #52", "Line: %d (in main module)" % n) for n in ([14, 15, 16] if wins else [14, 16])]
        check(screen[24].rstrip() == "Press any key to continue" and game.boxes == want,
              f"with the folder a game ({wins} wins) ends after the boxes {game.boxes}, as natively")
        game.boxes = None
        browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=folder_script)
        # Replays: a game recorded with the Linux build, played in the page from ?replay=URL and
        # as a file dropped on the page, shows the screens the Linux replay shows, in order, and
        # ends on the same picture, pixel for pixel.
        recording, linux_screens, linux_last = record_linux_game(work)
        frames_script = browser.call("Page.addScriptToEvaluateOnNewDocument", source=FRAMES_SCRIPT)["identifier"]
        browser.navigate(url + "?replay=replays/game.replay&speed=0")
        screens, last = replay_seen(browser, work, "?replay=URL")
        check(screens == linux_screens,
              f"?replay=URL: the page's {len(screens)} screens are the Linux replay's {len(linux_screens)}, in order")
        check(len(linux_last) == 640 * 400 * 3 and last == linux_last,
              "?replay=URL: the last frame is the Linux replay's last picture, pixel for pixel")
        # A page loaded without a dropped file never asks for sessionStorage (its first use
        # waits for the browser).
        storage_script = browser.call("Page.addScriptToEvaluateOnNewDocument", source=(
            "(function(){var d=Object.getOwnPropertyDescriptor(window,'sessionStorage');window.__sessionReads=0;"
            "Object.defineProperty(window,'sessionStorage',{configurable:true,get:function(){"
            "window.__sessionReads++;return d.get.call(window);}});})()"))["identifier"]
        browser.navigate(url + "?speed=0")
        game.wait_for(shows("press x when done"), "the menu before the drop")
        check(browser.evaluate("window.__sessionReads") == 0, "a page without a dropped file leaves sessionStorage alone")
        browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=storage_script)
        browser.call("Input.dispatchDragEvent", type="dragEnter", x=100, y=100,
                     data={"items": [], "files": [recording], "dragOperationsMask": 1})
        browser.call("Input.dispatchDragEvent", type="dragOver", x=100, y=100,
                     data={"items": [], "files": [recording], "dragOperationsMask": 1})
        browser.call("Input.dispatchDragEvent", type="drop", x=100, y=100,
                     data={"items": [], "files": [recording], "dragOperationsMask": 1})
        time.sleep(0.5)
        screens, last = replay_seen(browser, work, "a dropped file")
        check(screens == linux_screens and last == linux_last,
              f"a dropped replay file: {len(screens)} screens and the last picture as the Linux replay's")
        check(browser.evaluate("location.search + location.hash") == "?speed=0",
              "the page playing the dropped file has its address as before the drop")
        browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=frames_script)
        # Files that are not good replays end the program with the Linux build's exit code and
        # its reason on the end line: one not a replay at all, one with a step the game does
        # not take there (played up to it, then the program ends with 2).
        for name, content in (("not a replay", "not a replay\n"),
                              ("a step that does not fit", "spellbattle-replay 1\ns 0\nh absent\nw 5 16\n")):
            # A name of its own each: the browser may keep a fetched file for a while.
            path = os.path.join(work, name.replace(" ", "_") + ".replay")
            with open(path, "w") as f:
                f.write(content)
            native = subprocess.run([os.path.join(build, "spellbattle"), "--replay", path, "--headless"],
                                    capture_output=True, text=True, timeout=20)
            reason = native.stderr.strip().split(": ")[-1]
            browser.navigate(url + "?replay=replays/" + os.path.basename(path))
            ended = end_shown(browser, 20)
            why = browser.evaluate("document.getElementById('why').textContent")
            code = browser.evaluate("window.sbExitCode")
            check(ended and code == native.returncode == 2 and why.endswith(": " + reason),
                  f"a replay file, {name}: exit {code} and the end line with the Linux build's reason ({why!r})")
        no_console_errors(browser)
    finally:
        browser.close()
        server.shutdown()

sys.exit(1 if failures else 0)
