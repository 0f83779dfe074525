"""Measures the game's web page in Debian's headless chromium next to two peers in the same
browser: a terminal drawn in the page (npm @xterm/xterm echoing keys, bench/web/xterm.html)
and a DOS emulator compiled to WebAssembly at its prompt (npm js-dos with its emulators
served from here, bench/web/jsdos.html), and beside the game its own page without the text
it keeps for assistive technology (what that text costs). The browser is driven over the DevTools pipe
(tests/web/chromium_pipe.py); each site is served by a local http.server on 127.0.0.1.

Called by bench/run.sh:  web.py SITE_DIR PEERS_DIR RUNS
  SITE_DIR  build-web/site (the game's page), PEERS_DIR the npm cache holding node_modules
  (a peer whose files are missing is reported and left out).
Before each navigation the tab goes to about:blank and the script waits until chromium's
processes are at rest (a page that is left keeps the renderer the next one loads in busy).
Figures, each over several runs, the three pages taking turns:
  - transferred size: every file the server was asked for during a session, gzip -9;
  - navigation to first full screen: performance.now() in the new document (its time origin
    is the navigation's start) when the whole first screen is on the page: the game's menu
    (its last line "press x when done" drawn; the page shows only whole frames), js-dos's
    "Z:\\>" prompt after its start-up lines, xterm's prompt text in its rows;
  - key to changed canvas: from the keydown event (a capture listener on window installed
    before the page's scripts, performance.now()) to the first changed pixels of the line
    the key changes (for xterm, its rows' text). Read right after every 2D draw call of the
    page (putImageData, drawImage, fill*: wrapped), after every DOM mutation (xterm) and in
    a MessageChannel loop (a macrotask at a time) from the keydown until the change; the
    earliest read that sees it counts. The picture before the key is read before it is sent. "q" and "e" in turn, each after a
    random 100-150 ms pause; the game's line must settle on the spell's own picture;
  - idle over 10 s at rest (the game at the spell menu): CPU of the page's renderer process
    (the sum over /proc/PID/task/*/schedstat; the renderer of the page is the one among the
    browser's renderers that used the most CPU), the rest of chromium's processes beside it,
    and how many setTimeout, setInterval and requestAnimationFrame callbacks and
    postMessage calls of the page (to a port, a window or a worker) ran meanwhile (wrapped before the page's scripts; a
    worker's own timers are not seen, only its CPU).
Ends with the table "page | ... " and the game's figures against budgets.
"""
import json
import glob
import gzip
import http.server
import os
import random
import statistics
import shutil
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from chromium_pipe import Browser  # noqa: E402

site = os.path.abspath(sys.argv[1])
peers_dir = os.path.abspath(sys.argv[2])
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 15
idle_runs = int(os.environ.get("IDLE_RUNS", "3"))
presses = int(os.environ.get("PRESSES", "15"))
IDLE_SECONDS = 10.0
here = os.path.dirname(os.path.abspath(__file__))
modules = os.path.join(peers_dir, "node_modules")
rng = random.Random(1)

# Each page: the folders it is served from (URL prefix -> folder), its page, and what the
# in-page probe reads: `ready` true once the whole first screen is shown, `sig` the part a
# typed key changes.
GAME_PROBE = """{
  canvas: function () { return document.getElementById('screen'); },
  ready: function () { return sb.lit(this.canvas(), 0, 15, 17); },
  sig: function () { return sb.rows(this.canvas(), 11); }
}"""
PAGES = {
    "game": {
        "roots": {"/": site},
        "page": "index.html",
        "needs": [os.path.join(site, "index.html")],
        "probe": GAME_PROBE,
    },
    # The same page with its text for assistive technology left out (the hook that fills the
    # 25 rows and the live region does nothing; the runtime still makes the text): what that
    # text costs the page's figures, measured beside it in the same run.
    "game without its text": {
        "roots": {"/": None},  # made by textless_site()
        "page": "index.html",
        "needs": [os.path.join(site, "index.html")],
        "probe": GAME_PROBE,
    },
    "blank canvas": {
        "roots": {"/": os.path.join(here, "web")},
        "page": "blank.html",
        "needs": [],
        "probe": """{
          canvas: function () { return document.getElementById('screen'); },
          ready: function () { return sb.lit(this.canvas(), 0, 15, 17); },
          sig: function () { return null; }
        }""",
        "keys": False,
    },
    "xterm.js": {
        "roots": {"/xterm/": os.path.join(modules, "@xterm", "xterm"), "/": os.path.join(here, "web")},
        "page": "xterm.html",
        "needs": [os.path.join(modules, "@xterm", "xterm", "lib", "xterm.js")],
        "probe": """{
          dom: function () { return document.querySelector('.xterm-rows'); },
          ready: function () { var r = this.dom(); return !!r && r.textContent.indexOf('C:\\\\>') >= 0; },
          sig: function () { var r = this.dom(); return r ? r.textContent : ''; }
        }""",
    },
    "js-dos": {
        "roots": {"/js-dos/": os.path.join(modules, "js-dos", "dist"), "/": os.path.join(here, "web")},
        "page": "jsdos.html",
        "needs": [os.path.join(modules, "js-dos", "dist", "js-dos.js")],
        "probe": """{
          canvas: function () { return document.querySelector('#dos canvas'); },
          ready: function () { return sb.lit(this.canvas(), 0, 15, 4); },
          sig: function () { return sb.rows(this.canvas(), 15); }
        }""",
    },
}

TEXT_HOOK = "Module.sbText = function"


def textless_site():
    """A folder with the game's files and its page with the text hook renamed away, or None
    when the page has no such hook."""
    with open(os.path.join(site, "index.html")) as f:
        page = f.read()
    if TEXT_HOOK not in page:
        return None
    folder = tempfile.mkdtemp(prefix="sb-bench-textless-")
    for name in os.listdir(site):
        if name != "index.html":
            os.symlink(os.path.join(site, name), os.path.join(folder, name))
    with open(os.path.join(folder, "index.html"), "w") as f:
        f.write(page.replace(TEXT_HOOK, "Module.sbTextLeftOut = function", 1))
    return folder


# Runs before any script of every document: the counters, the draw hooks and the probes.
INJECT = r"""
(function () {
  "use strict";
  var sb = window.__sb = {counts: {timeout: 0, interval: 0, frame: 0, message: 0}, ready_at: null,
                          waiting: false, t0: 0, t1: null, how: '', before: null, done: null};
  var realTimeout = window.setTimeout, realInterval = window.setInterval, realFrame = window.requestAnimationFrame;
  var realPost = MessagePort.prototype.postMessage, realWindowPost = window.postMessage;
  function counted(name, f) {
    return typeof f !== 'function' ? f : function () { sb.counts[name]++; return f.apply(this, arguments); };
  }
  window.setTimeout = function (f) {
    var a = [].slice.call(arguments);
    a[0] = counted('timeout', f);
    return realTimeout.apply(window, a);
  };
  window.setInterval = function (f) {
    var a = [].slice.call(arguments);
    a[0] = counted('interval', f);
    return realInterval.apply(window, a);
  };
  window.requestAnimationFrame = function (f) { return realFrame.call(window, counted('frame', f)); };
  MessagePort.prototype.postMessage = function () {
    if (!sb.mine) sb.counts.message++;  // the key loop's own messages are not the page's
    return realPost.apply(this, arguments);
  };
  window.postMessage = function () { sb.counts.message++; return realWindowPost.apply(window, arguments); };
  // When the page's WebAssembly module is compiled and instantiated (the first one).
  ['instantiate', 'instantiateStreaming'].forEach(function (name) {
    var real = WebAssembly[name];
    if (!real) return;
    WebAssembly[name] = function () {
      return real.apply(WebAssembly, arguments).then(function (result) {
        if (sb.wasm_ready === undefined) sb.wasm_ready = performance.now();
        return result;
      });
    };
  });
  var realWorkerPost = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function () { sb.counts.message++; return realWorkerPost.apply(this, arguments); };

  // Pixels of text rows of a 25-row screen (the canvas's own size, whatever its scale).
  sb.rows = function (c, row) {
    if (!c || !c.width) return null;
    var h = c.height / 25, y = Math.floor(row * h);
    return c.getContext('2d').getImageData(0, y, c.width, Math.max(1, Math.floor(h))).data;
  };
  // Whether anything is drawn in the first `cols` cells of `row`.
  sb.lit = function (c, unused, row, cols) {
    if (!c || !c.width) return false;
    var h = c.height / 25, w = c.width / 80;
    var d = c.getContext('2d').getImageData(0, Math.floor(row * h), Math.ceil(cols * w), Math.floor(h)).data;
    for (var i = 0; i < d.length; i += 4) if (d[i] > 40 || d[i + 1] > 40 || d[i + 2] > 40) return true;
    return false;
  };
  function same(a, b) {
    if (a === b) return true;
    if (!a || !b || a.length !== b.length) return false;
    if (typeof a === 'string') return false;
    for (var i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }
  var path = location.pathname;
  sb.probe = PROBES[path.substring(path.lastIndexOf('/') + 1)] || null;

  // Called after every draw of the page and by the key loop: notes the first full screen
  // and the first change after a key.
  function look(how) {
    if (!sb.probe) return;
    if (sb.ready_at === null) {
      try { if (sb.probe.ready()) sb.ready_at = performance.now(); } catch (e) {}
    }
    if (sb.waiting) {
      var now = performance.now(), sig = sb.probe.sig();
      if (!same(sig, sb.before)) {
        sb.waiting = false;
        sb.t1 = now;
        sb.how = how;
        sb.finish();
      }
    }
  }
  ['putImageData', 'drawImage', 'fillRect', 'fillText', 'clearRect'].forEach(function (name) {
    var real = CanvasRenderingContext2D.prototype[name];
    CanvasRenderingContext2D.prototype[name] = function () {
      var start = performance.now();
      if (sb.first_draw === undefined) sb.first_draw = start;
      if (sb.waiting && sb.draw_start === null) sb.draw_start = start;
      var r = real.apply(this, arguments);
      look('draw');
      return r;
    };
  });
  new MutationObserver(function () { look('mutation'); })
      .observe(document, {childList: true, subtree: true, characterData: true});

  var channel = new MessageChannel();
  channel.port1.onmessage = function () {
    look('task');
    if (sb.waiting) { sb.mine = true; channel.port2.postMessage(0); sb.mine = false; }
  };
  // The picture before the key is taken here, not in the keydown listener: reading pixels
  // there would run before the page's own handler and count in the latency.
  sb.arm = function () {
    sb.t1 = null;
    sb.draw_start = null;
    sb.before = sb.probe.sig();
    if (sb.before && sb.before.slice) sb.before = sb.before.slice();
    sb.armed = true;
    sb.done = new Promise(function (resolve) { sb.finish = resolve; });
  };
  window.addEventListener('keydown', function () {
    if (!sb.armed || !sb.probe) return;
    sb.armed = false;
    sb.t0 = performance.now();
    sb.waiting = true;
    // No read in a microtask here: it would run before the page's handler resumes its work.
    sb.mine = true; channel.port2.postMessage(0); sb.mine = false;
    realTimeout.call(window, function () { if (sb.waiting) { sb.waiting = false; sb.finish(); } }, 3000);
  }, true);
})();
"""


# Where the time to the first screen went: the page's HTML received, the last file the page
# had received before its first screen, the first 2D draw call.
PHASES = """(function () {
  var nav = performance.getEntriesByType('navigation')[0], files = 0, each = {};
  performance.getEntriesByType('resource').forEach(function (r) {
    if (r.responseEnd <= __sb.ready_at) files = Math.max(files, r.responseEnd);
    each[r.name.substring(r.name.lastIndexOf('/') + 1)] = [r.startTime, r.responseEnd];
  });
  return {html: nav ? nav.responseEnd : 0, parsed: nav ? nav.domInteractive : 0, files: files, each: each,
          draw: __sb.first_draw === undefined ? null : __sb.first_draw,
          wasm: __sb.wasm_ready === undefined ? null : __sb.wasm_ready};
})()"""


class Server:
    """A static server over `roots`; it notes every path asked for."""

    def __init__(self, roots):
        self.asked = []
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def translate_path(self, path):
                path = path.split("?", 1)[0].split("#", 1)[0]
                for prefix in sorted(roots, key=len, reverse=True):
                    if path.startswith(prefix):
                        return os.path.join(roots[prefix], path[len(prefix):])
                return "/nonexistent"

            def send_head(self):
                server.asked.append(self.translate_path(self.path))
                return super().send_head()

            def log_message(self, *args):
                pass

        Handler.extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                                      **{".wasm": "application/wasm", ".js": "text/javascript",
                                         ".mjs": "text/javascript"})
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def transferred(paths):
    """Files, bytes and gzip -9 bytes of the distinct files in `paths` that exist."""
    count, raw, packed = 0, 0, 0
    for path in sorted(set(paths)):
        if not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            data = f.read()
        count += 1
        raw += len(data)
        packed += len(gzip.compress(data, 9))
    return count, raw, packed


def descendants(pid):
    children = {}
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(stat.split("/")[2]))
        except (OSError, IndexError, ValueError):
            continue
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def cpu_seconds(pid):
    total = 0.0
    for task in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(task) as f:
                total += int(f.read().split()[0]) / 1e9
        except (OSError, ValueError, IndexError):
            continue
    return total


def is_renderer(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return b"--type=renderer" in f.read()
    except OSError:
        return False


def chromium_cpu(browser):
    """CPU seconds of each of the browser's processes."""
    return {p: cpu_seconds(p) for p in descendants(browser.process.pid)}


def settle(browser, limit=5.0):
    """Waits until chromium's processes are at rest (under 5 % of a core over 100 ms; at most
    `limit` s). A page left for about:blank keeps its renderer busy for a while (js-dos's
    emulator and worker shutting down), and the next page loads in the same renderer: it
    would pay for that."""
    deadline = time.monotonic() + limit
    used, at = sum(chromium_cpu(browser).values()), time.monotonic()
    while time.monotonic() < deadline:
        browser.pump(0.1)
        now_used, now = sum(chromium_cpu(browser).values()), time.monotonic()
        if (now_used - used) / (now - at) < 0.05:
            return
        used, at = now_used, now


class Session:
    """One page loaded in the shared browser: its own server, cache off."""

    def __init__(self, browser, name):
        self.browser, self.name, self.page_info = browser, name, PAGES[name]
        self.server = Server(self.page_info["roots"])
        browser.call("Page.navigate", url="about:blank")
        browser.pump(0.2)
        settle(browser)
        browser.navigate(f"http://127.0.0.1:{self.server.port}/{self.page_info['page']}")
        deadline = time.monotonic() + 30
        while True:
            ready = browser.evaluate("window.__sb ? window.__sb.ready_at : null")
            if ready is not None:
                self.ready_ms = ready
                self.phases = browser.evaluate(PHASES)
                break
            if time.monotonic() > deadline:
                raise RuntimeError(f"{name}: no full first screen in 30 s")
            time.sleep(0.02)

    def sig(self):
        return self.browser.evaluate(
            "(function(){var s=__sb.probe.sig();return typeof s==='string'?s:Array.prototype.join.call(s,',');})()")

    def press(self, c):
        """ms from keydown to the first change, and which read saw it."""
        self.browser.evaluate("__sb.arm()")
        self.browser.key(c, "Key" + c.upper(), ord(c.upper()), text=c)
        result = self.browser.evaluate(
            "__sb.done.then(function(){return [__sb.t1 === null ? -1 : __sb.t1 - __sb.t0, __sb.how,"
            " __sb.draw_start === null ? -1 : __sb.draw_start - __sb.t0];})", await_promise=True)
        if result[0] < 0:
            raise RuntimeError(f"{self.name}: key {c!r} changed nothing in 3 s")
        return result[0], result[1], result[2]

    def close(self):
        self.server.close()


def spread(values, fmt):
    if not values:
        return "-"
    return f"{fmt.format(statistics.median(values))} ({fmt.format(min(values))}-{fmt.format(max(values))})"


def main():
    names = []
    textless = textless_site() if os.path.exists(os.path.join(site, "index.html")) else None
    if textless is None:
        del PAGES["game without its text"]
    else:
        PAGES["game without its text"]["roots"]["/"] = textless
    for name, page_info in PAGES.items():
        missing = [p for p in page_info["needs"] if not os.path.exists(p)]
        if missing:
            print(f"web: {name} left out: {missing[0]} is missing")
        else:
            names.append(name)
    probes = "var PROBES = {" + ",".join(f"{PAGES[n]['page']!r}: {PAGES[n]['probe']}" for n in names) + "};"
    script = INJECT.replace('"use strict";', '"use strict";\n  ' + probes, 1)
    browser = Browser()
    try:
        version = browser.call("Browser.getVersion")["product"]
        print(f"web: {version} headless (--disable-gpu), load average {os.getloadavg()[0]:.2f}")
        versions = []
        for package in ("@xterm/xterm", "js-dos"):
            try:
                with open(os.path.join(modules, package, "package.json")) as f:
                    versions.append(f"{package} {json.load(f)['version']}")
            except (OSError, ValueError, KeyError):
                pass
        if versions:
            print("web: peers " + ", ".join(versions) + " (xterm.js with its default DOM renderer; js-dos with its"
                  " 2D canvas renderer, the rest of its settings default: dosbox runs in a worker)")
        browser.call("Network.enable")
        browser.call("Network.setCacheDisabled", cacheDisabled=True)
        browser.call("Page.addScriptToEvaluateOnNewDocument", source=script)
        browser.call("Emulation.setDeviceMetricsOverride", width=1280, height=1024, deviceScaleFactor=1, mobile=False)
        first = {n: [] for n in names}
        size = {}
        keys = {n: [] for n in names}
        before_draw = {n: [] for n in names}
        phases = {n: [] for n in names}
        how = {n: {} for n in names}
        idle_cpu = {n: [] for n in names}
        other_cpu = {n: [] for n in names}
        callbacks = {n: [] for n in names}
        left_out = {}
        # Navigation to the first full screen: one warm-up round, then `runs` rounds.
        for r in range(runs + 1):
            for n in names:
                if n in left_out:
                    continue
                try:
                    s = Session(browser, n)
                except RuntimeError as e:
                    left_out[n] = str(e)
                    continue
                if r > 0:
                    first[n].append(s.ready_ms)
                    phases[n].append(s.phases)
                s.close()
        for n in left_out:
            print(f"web: {n} left out: {left_out[n]}")
        names = [n for n in names if n not in left_out]
        for session in range(idle_runs):
            for n in names:
                s = Session(browser, n)
                try:
                    browser.pump(0.5)
                    if session == 0 and PAGES[n].get("keys", True):
                        seen = {}
                        for c in "qe":  # untimed: the first presses, and the pictures they settle on
                            s.press(c)
                            browser.pump(0.2)
                            seen[c] = s.sig()
                        if n == "game" and seen["q"] == seen["e"]:
                            raise RuntimeError("game: q and e show the same line")
                        for i in range(presses):
                            browser.pump(rng.uniform(0.100, 0.150))
                            c = "q" if i % 2 == 0 else "e"
                            ms, via, draw = s.press(c)
                            keys[n].append(ms)
                            if draw >= 0:
                                before_draw[n].append(draw)
                            how[n][via] = how[n].get(via, 0) + 1
                            if n == "game":
                                browser.pump(0.05)
                                if s.sig() != seen[c]:
                                    raise RuntimeError(f"game: key {c!r} did not settle on its spell's line")
                    browser.pump(1.0)
                    before = browser.evaluate("JSON.stringify(__sb.counts)")
                    c0, t0 = chromium_cpu(browser), time.monotonic()
                    browser.pump(IDLE_SECONDS)
                    c1, t1 = chromium_cpu(browser), time.monotonic()
                    after = browser.evaluate("JSON.stringify(__sb.counts)")

                    b, a = json.loads(before), json.loads(after)
                    callbacks[n].append({k: a[k] - b[k] for k in a})
                    used = {p: c1[p] - c0.get(p, 0.0) for p in c1}
                    renderers = [p for p in used if is_renderer(p)]
                    page = max(renderers, key=lambda p: c1[p]) if renderers else None
                    idle_cpu[n].append(100.0 * used.get(page, 0.0) / (t1 - t0))
                    other_cpu[n].append(100.0 * sum(v for p, v in used.items() if p != page) / (t1 - t0))
                    size[n] = transferred(s.server.asked)
                finally:
                    s.close()
        print(f"web: load average {os.getloadavg()[0]:.2f} at the end")
    finally:
        browser.close()
        if textless is not None:
            shutil.rmtree(textless, ignore_errors=True)

    for n in names:
        files, raw, packed = size[n]
        print(f"web {n}: transferred {files} files, {raw / 1024:.1f} KB, gzip -9 {packed / 1024:.1f} KB")
        print(f"web {n}: navigation to first full screen {spread(first[n], '{:.1f}')} ms over {len(first[n])} runs")
        if keys[n]:
            print(f"web {n}: key to changed screen {spread(keys[n], '{:.2f}')} ms over {len(keys[n])} presses "
                  f"(first seen: " + ", ".join(f"{k} {v}" for k, v in sorted(how[n].items())) + ")")
        parts = [f"HTML received {statistics.median(p['html'] for p in phases[n]):.1f}",
                 f"HTML parsed (domInteractive) {statistics.median(p['parsed'] for p in phases[n]):.1f}",
                 f"last file before it received {statistics.median(p['files'] for p in phases[n]):.1f}"]
        ready = [p["wasm"] for p in phases[n] if p["wasm"] is not None]
        if ready:
            parts.append(f"WebAssembly instantiated {statistics.median(ready):.1f}")
        draws = [p["draw"] for p in phases[n] if p["draw"] is not None]
        if draws:
            parts.append(f"first 2D draw call {statistics.median(draws):.1f}")
        print(f"web {n}: medians (ms after navigation start): " + ", ".join(parts))
        files = sorted(set(f for p in phases[n] for f in p["each"]))
        print(f"web {n}: files asked for - received, medians (ms): " + ", ".join(
            f"{f} {statistics.median(p['each'][f][0] for p in phases[n] if f in p['each']):.1f}"
            f"-{statistics.median(p['each'][f][1] for p in phases[n] if f in p['each']):.1f}" for f in files))
        if before_draw[n]:
            print(f"web {n}: key to the start of the draw call that changed the screen "
                  f"{spread(before_draw[n], '{:.2f}')} ms")
        runs_with = sum(1 for c in callbacks[n] if any(c.values()))
        total = {k: sum(c[k] for c in callbacks[n]) for k in callbacks[n][0]}
        print(f"web {n}: idle renderer CPU {spread(idle_cpu[n], '{:.3f}')} % of a core, other chromium processes "
              f"{spread(other_cpu[n], '{:.3f}')} %, over {len(idle_cpu[n])} x {IDLE_SECONDS:.0f} s; callbacks run "
              f"(all sessions) timeout {total['timeout']}, interval {total['interval']}, animation frame "
              f"{total['frame']}, postMessage {total['message']} ({runs_with} of {len(callbacks[n])} sessions with any)")
    print()
    print("| page | transferred (gzip -9) | navigation to first full screen | key to changed screen "
          "| idle renderer CPU | idle: timers, animation frames and postMessage calls run (per 10 s) |")
    print("|---|---|---|---|---|---|")
    for n in names:
        per = statistics.median(sum(c.values()) for c in callbacks[n])
        print(f"| {n} | {size[n][2] / 1024:.1f} KB ({size[n][0]} files) | {spread(first[n], '{:.1f}')} ms "
              f"| {spread(keys[n], '{:.2f}') + (' ms' if keys[n] else '')} "
              f"| {statistics.median(idle_cpu[n]):.3f} % | {per:.0f} |")
    if "game" in names:
        g_size, g_first, g_key = size["game"][2], statistics.median(first["game"]), statistics.median(keys["game"])
        g_calls = sum(sum(c.values()) for c in callbacks["game"])
        rows = [
            ("whole site transferred, gzip -9", f"{g_size / 1024:.1f} KB", "<= 300 KB", g_size <= 300 * 1024),
            ("navigation to first full screen", f"{g_first:.1f} ms", "<= 150 ms", g_first <= 150),
            ("key to changed canvas (menu)", f"{g_key:.2f} ms", "<= 2 ms", g_key <= 2),
            ("idle: timers, animation frames, postMessage calls run",
             f"{g_calls} in {len(callbacks['game'])} x 10 s", "0", g_calls == 0),
            ("idle renderer CPU, spell menu", f"{statistics.median(idle_cpu['game']):.3f} %", "-", None),
        ]
        if "game without its text" in names:
            t_first = statistics.median(first["game without its text"])
            t_key = statistics.median(keys["game without its text"])
            print()
            print(f"web: the text for assistive technology, game / game without it: navigation to first full "
                  f"screen {g_first / t_first:.2f}x, key to changed canvas {g_key / t_key:.2f}x")
        print()
        print("| web figure (game) | median | budget | met? |")
        print("|---|---|---|---|")
        for name, value, budget, met in rows:
            print(f"| {name} | {value} | {budget} | {'-' if met is None else ('yes' if met else 'NO')} |")


main()
