"""Headless chromium driven over the DevTools protocol on a pipe (fds 3 and 4), with
Python's standard library only: load a page, run JavaScript, send key events, read the
console, open a second tab. Used by the web end-to-end tests."""
import base64
import contextlib
import json
import os
import shutil
import subprocess
import tempfile
import time


class Browser:
    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="sb-chromium-")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        chromium = shutil.which("chromium") or "/usr/bin/chromium"
        args = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--remote-debugging-pipe", "--user-data-dir=" + self.profile, "about:blank"]

        def child_fds():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.process = subprocess.Popen(args, preexec_fn=child_fds, pass_fds=(3, 4),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.next_id = 0
        self.buffer = b""
        self.events = []
        self.console = []
        self.session = None
        targets = self.call("Target.getTargets")["targetInfos"]
        page = [t for t in targets if t["type"] == "page"][0]
        self.target = page["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"]
        self.call("Runtime.enable")
        self.call("Page.enable")
        self.call("Log.enable")

    def open_tab(self, url):
        """Another tab of the same browser (the same origin's storage): its target and
        session. Calls go to it inside `with browser.tab(session):`."""
        target = self.call("Target.createTarget", url=url)["targetId"]
        session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        with self.tab(session):
            self.call("Runtime.enable")
            self.call("Page.enable")
        return target, session

    @contextlib.contextmanager
    def tab(self, session):
        outer, self.session = self.session, session
        try:
            yield self
        finally:
            self.session = outer

    def close_tab(self, target):
        self.call("Target.closeTarget", targetId=target)
        self.call("Target.activateTarget", targetId=self.target)

    def close(self):
        try:
            self.call("Browser.close", timeout=5)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)

    def _read_message(self, deadline):
        import select
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no answer from chromium")
            ready, _, _ = select.select([self.from_browser], [], [], left)
            if ready:
                chunk = os.read(self.from_browser, 1 << 20)
                if not chunk:
                    raise EOFError("chromium closed its pipe")
                self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def _note_event(self, message):
        method = message.get("method", "")
        params = message.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
            self.console.append((params.get("type"), text))
        elif method == "Runtime.exceptionThrown":
            details = params.get("exceptionDetails", {})
            frames = details.get("stackTrace", {}).get("callFrames", [])
            where = " at " + ",".join(f.get("functionName", "?") for f in frames[:6]) if frames else ""
            self.console.append(("exception", str(details.get("exception", {}).get("description", details.get("text"))) + where))
        elif method == "Log.entryAdded":
            entry = params.get("entry", {})
            self.console.append((entry.get("level"), entry.get("text")))
        self.events.append(message)

    def call(self, method, timeout=30, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if self.session is not None and not method.startswith(("Target.", "Browser.")):
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            reply = self._read_message(deadline)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self._note_event(reply)

    def pump(self, seconds):
        """Takes in the events that arrive for a while (console lines)."""
        deadline = time.monotonic() + seconds
        try:
            while True:
                self._note_event(self._read_message(deadline))
        except TimeoutError:
            pass

    def evaluate(self, expression, await_promise=False, context=None):
        """The expression's value, in the page (or in the execution context `context`)."""
        extra = {} if context is None else {"contextId": context}
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=await_promise, **extra)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def navigate(self, url):
        self.call("Page.navigate", url=url)

    def key(self, key, code, key_code, modifiers=0, text=None):
        """A press and a release, as a keyboard gives them."""
        down = {"type": "keyDown" if text else "rawKeyDown", "key": key, "code": code,
                "windowsVirtualKeyCode": key_code, "modifiers": modifiers}
        if text:
            down["text"] = text
        self.call("Input.dispatchKeyEvent", **down)
        self.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                  windowsVirtualKeyCode=key_code, modifiers=modifiers)

    def type_char(self, c):
        if c.isalpha():
            self.key(c, "Key" + c.upper(), ord(c.upper()), text=c)
        elif c.isdigit():
            self.key(c, "Digit" + c, ord(c), text=c)
        else:
            raise ValueError(c)

    def canvas_pixels(self, canvas="document.getElementById('screen')"):
        """The canvas's RGBA bytes (getImageData); `canvas` finds it (in a frame, say)."""
        encoded = self.evaluate(
            "(function(){var c=" + canvas + ";if(!c)return '';"
            "var d=c.getContext('2d').getImageData(0,0,c.width,c.height).data;"
            "var s='';for(var i=0;i<d.length;i+=32768)s+=String.fromCharCode.apply(null,d.subarray(i,i+32768));"
            "return btoa(s);})()")
        return base64.b64decode(encoded)
