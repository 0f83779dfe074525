#!/usr/bin/env python3
"""Mutation pass over the decision code: each mutation of a list (tools/mutations.txt) is
applied alone to its source file, the targets it names are rebuilt in the plain build
(build/, RelWithDebInfo), the tests it names are run, and the file is put back as it was,
whatever happens (a failed build, Ctrl+C, SIGTERM). A mutation whose tests still pass
survived: a rule of the code that no test holds. Run on demand, not in CI; see
docs/mutation.md.

Usage: tools/mutate.py [--list FILE] [--build-dir DIR] [--windows] [--check] [--no-baseline]
                       [--keep-going] [ID-or-pattern ...]

The list, one block per mutation:

    [replay.wins-size]                     an id, unique in the list
    file: runtime/control/replay.cpp       from the source root; when it is not there, the
                                           file of that name anywhere under runtime/
    context: if (!number_of(words[3], 7, &n)) {   optional: text found exactly once in the
                                           file, holding `before` exactly once
    before: hex.size() / 2 > replay_largest_wins  found exactly once (in the context, if given)
    after: hex.size() / 2 >= replay_largest_wins  the text put in its place
    targets: unit_control                  the CMake targets to rebuild
    ctest: ^unit\\.control\\.replay\\.       a ctest -R pattern, or instead:
    command: /usr/bin/python3 {source}/tests/e2e/replay_e2e.py stop   ({source}, {build} replaced;
                                           SB_SOURCE_DIR and SB_BUILD_DIR set; run from the root)
    needs: windows                         optional: windows (the mingw-w64 build in
                                           build-windows, tests under wine; only with
                                           --windows), display (an X server; a private Xvfb
                                           is started when DISPLAY is unset)

A value of several lines follows its key on lines of its own, each starting with "| "
(the bar and one space are taken off, the rest is kept as it is); an empty after: removes
the text. Lines starting with # are comments.

Exit code: 0 when every mutation run was killed, 1 when one survived or did not build, 2
for a list or set-up fault (a text not found exactly once, an unknown target, tests that
fail on the real code).
"""
import argparse
import fnmatch
import os
import re
import shutil
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KEYS = ("file", "context", "before", "after", "targets", "ctest", "command", "needs")
TEST_TIMEOUT = 600  # seconds for one mutation's tests: a hang is a kill, not a wait for ever


class ListFault(Exception):
    pass


class Stop(Exception):
    """SIGTERM or SIGHUP: taken as Ctrl+C is, so the file is put back."""


def on_stop_signal(number, frame):
    raise Stop(signal.Signals(number).name)


# ---- the list --------------------------------------------------------------------------------------
def read_list(path):
    mutations, current, key = [], None, None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            where = "%s:%d" % (os.path.relpath(path, ROOT), number)
            if line.startswith("| ") or line == "|":
                if current is None or key not in ("context", "before", "after") or \
                        (current[key] != "" and key not in current["_block"]):
                    raise ListFault(where + ": a '| ' line that continues no value of its own "
                                    "(context:, before: or after: left empty on its line)")
                if key in current["_block"]:
                    current[key] += "\n" + line[2:]
                else:
                    current[key] = line[2:]
                    current["_block"].add(key)
                continue
            key = None
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            m = re.fullmatch(r"\[([A-Za-z0-9_.+-]+)\]\s*", line)
            if m:
                current = {k: None for k in KEYS}
                current.update(id=m.group(1), where=where, _block=set())
                if any(x["id"] == current["id"] for x in mutations):
                    raise ListFault(where + ": the id %s is used twice" % current["id"])
                mutations.append(current)
                continue
            m = re.fullmatch(r"([a-z]+):(.*)", line)
            if not m or current is None or m.group(1) not in KEYS:
                raise ListFault(where + ": not a mutation's line: %r" % line)
            key = m.group(1)
            if current[key] is not None:
                raise ListFault(where + ": %s given twice for %s" % (key, current["id"]))
            current[key] = m.group(2).strip()
    for m in mutations:
        for key in ("file", "before", "after", "targets"):
            if m[key] is None:
                raise ListFault("%s: [%s] has no %s:" % (m["where"], m["id"], key))
        if (m["ctest"] is None) == (m["command"] is None):
            raise ListFault("%s: [%s] needs one of ctest: and command:" % (m["where"], m["id"]))
        if m["before"] == "" or m["before"] == m["after"]:
            raise ListFault("%s: [%s]: before: is empty or the same as after:" % (m["where"], m["id"]))
        m["targets"] = m["targets"].split()
        m["needs"] = set((m["needs"] or "").split())
        unknown = m["needs"] - {"windows", "display"}
        if unknown:
            raise ListFault("%s: [%s]: unknown needs: %s" % (m["where"], m["id"], " ".join(sorted(unknown))))
    return mutations


def source_file(given):
    """The file's path from the root; a file moved since the list was written is looked up
    by its name under runtime/."""
    if os.path.isfile(os.path.join(ROOT, given)):
        return given
    name = os.path.basename(given)
    found = []
    for folder, _, files in os.walk(os.path.join(ROOT, "runtime")):
        if name in files:
            found.append(os.path.relpath(os.path.join(folder, name), ROOT))
    if len(found) == 1:
        return found[0]
    if not found:
        raise ListFault("%s: no such file, and no file of that name under runtime/" % given)
    raise ListFault("%s: not there, and several files of that name under runtime/: %s" %
                    (given, ", ".join(sorted(found))))


def locate(m):
    """Where the mutation applies: (path, text, start, end). Faults when a text is not
    found exactly once."""
    path = source_file(m["file"])
    with open(os.path.join(ROOT, path), encoding="utf-8", newline="") as f:
        text = f.read()
    base = 0
    scope = text
    if m["context"] is not None:
        count = text.count(m["context"])
        if count != 1:
            raise ListFault("[%s] %s: the context is found %d times, not once:\n    %s" %
                            (m["id"], path, count, m["context"].replace("\n", "\n    ")))
        base = text.index(m["context"])
        scope = m["context"]
    count = scope.count(m["before"])
    if count != 1:
        raise ListFault("[%s] %s: before: is found %d times%s, not once:\n    %s" %
                        (m["id"], path, count, " in the context" if m["context"] is not None else "",
                         m["before"].replace("\n", "\n    ")))
    start = base + scope.index(m["before"])
    return path, text, start, start + len(m["before"])


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


# ---- building and running ---------------------------------------------------------------------------
def log_path(build_dir, name):
    folder = os.path.join(build_dir, "mutate-logs")
    os.makedirs(folder, exist_ok=True)
    return os.path.join(folder, name)


def run_logged(args, log, cwd=ROOT, env=None, timeout=None):
    """Runs `args` with its output in the file `log`; its exit code, or None on timeout."""
    with open(log, "w") as out:
        out.write("$ %s\n" % " ".join(args) if isinstance(args, list) else "$ %s\n" % args)
        out.flush()
        process = subprocess.Popen(args, cwd=cwd, env=env, stdout=out, stderr=subprocess.STDOUT,
                                   shell=isinstance(args, str), start_new_session=True)
        try:
            return process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        finally:
            if process.poll() is None:
                # The whole session: a test's own children too.
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()


class build_tree:
    def __init__(self, folder, windows):
        self.folder = folder
        self.windows = windows
        self.known_targets = None

    def configure(self):
        if os.path.isfile(os.path.join(self.folder, "CMakeCache.txt")):
            return True
        args = ["cmake", "--preset", "windows"] if self.windows else \
            ["cmake", "-S", ROOT, "-B", self.folder, "-DCMAKE_BUILD_TYPE=RelWithDebInfo"]
        print("configuring %s ..." % os.path.relpath(self.folder, ROOT), flush=True)
        os.makedirs(self.folder, exist_ok=True)
        return run_logged(args, log_path(self.folder, "configure.log")) == 0

    def targets(self):
        if self.known_targets is None:
            out = subprocess.run(["cmake", "--build", self.folder, "--target", "help"], cwd=ROOT,
                                 capture_output=True, text=True).stdout
            self.known_targets = set(re.findall(r"^\.\.\. (\S+)", out, re.M))
        return self.known_targets

    def build(self, targets, log):
        args = ["nice", "-n", "10", "cmake", "--build", self.folder, "-j2", "--target"] + targets
        return run_logged(args, log) == 0

    def test(self, m, log):
        """True when the tests pass, False when one fails, None when they ran out of time."""
        if m["ctest"] is not None:
            args = ["ctest", "--test-dir", self.folder, "-R", m["ctest"], "--no-tests=error",
                    "--stop-on-failure", "--output-on-failure", "--timeout", "300"]
            code = run_logged(args, log, timeout=TEST_TIMEOUT)
        else:
            command = m["command"].replace("{source}", ROOT).replace("{build}", self.folder)
            env = dict(os.environ, SB_SOURCE_DIR=ROOT, SB_BUILD_DIR=self.folder)
            code = run_logged(command, log, env=env, timeout=TEST_TIMEOUT)
        return None if code is None else code == 0


# ---- an X server for the mutations that need one -------------------------------------------------------
class private_display:
    def __init__(self):
        self.processes = []

    def start(self):
        if os.environ.get("DISPLAY") or not shutil.which("Xvfb"):
            return bool(os.environ.get("DISPLAY"))
        for n in range(90, 141):
            if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n):
                break
        else:
            return False
        display = ":%d" % n
        self.processes.append(subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        for _ in range(100):
            if os.path.exists("/tmp/.X11-unix/X%d" % n):
                break
            time.sleep(0.05)
        os.environ["DISPLAY"] = display
        if shutil.which("openbox"):  # for the close requests the window tests send
            self.processes.append(subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL))
            time.sleep(0.5)
        print("a private X server on %s for the mutations that need one" % display, flush=True)
        return True

    def stop(self):
        for p in reversed(self.processes):
            p.terminate()
            p.wait()


# ---- the pass ------------------------------------------------------------------------------------------
def backup_path(build_dir):
    return os.path.join(build_dir, "mutate-logs", "file-being-mutated")


def restore_left_over(build_dirs):
    """A pass killed outright (SIGKILL) leaves its mutated file: put back from the copy kept."""
    for folder in build_dirs:
        kept = backup_path(folder)
        if not os.path.isfile(kept + ".path"):
            continue
        with open(kept + ".path") as f:
            path = f.read()
        shutil.copyfile(kept, os.path.join(ROOT, path))
        os.remove(kept)
        os.remove(kept + ".path")
        print("put back %s, left mutated by a pass that was killed" % path)


def apply_and_test(m, tree, touched):
    path, text, start, end = locate(m)  # again: an earlier mutation's file was put back since
    full = os.path.join(ROOT, path)
    mutated = text[:start] + m["after"] + text[end:]
    kept = backup_path(tree.folder)
    os.makedirs(os.path.dirname(kept), exist_ok=True)
    shutil.copyfile(full, kept)
    with open(kept + ".path", "w") as f:
        f.write(path)
    began = time.time()
    try:
        with open(full, "w", encoding="utf-8", newline="") as f:
            f.write(mutated)
        if not tree.build(m["targets"], log_path(tree.folder, m["id"] + ".build.log")):
            outcome = "not built"
        else:
            passed = tree.test(m, log_path(tree.folder, m["id"] + ".test.log"))
            outcome = "survived" if passed else "killed" if passed is False else "killed (timeout)"
    finally:
        with open(full, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        os.remove(kept + ".path")
        os.remove(kept)
        touched.add(tree)
    return outcome, time.time() - began, "%s:%d" % (path, line_of(text, start))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("patterns", nargs="*", help="ids to run (shell patterns: 'replay.*'); all when none")
    parser.add_argument("--list", default=os.path.join(ROOT, "tools", "mutations.txt"))
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--windows", action="store_true",
                        help="also the mutations of the Windows build (build-windows, tests under wine)")
    parser.add_argument("--check", action="store_true", help="only find every mutation's place and targets")
    parser.add_argument("--no-baseline", action="store_true",
                        help="skip running the tests on the real code first")
    parser.add_argument("--keep-going", action="store_true", help="past a mutation that cannot be found")
    args = parser.parse_args()

    try:
        mutations = read_list(args.list)
    except (ListFault, OSError) as fault:
        print("mutate: %s" % fault, file=sys.stderr)
        return 2
    if args.patterns:
        mutations = [m for m in mutations if any(fnmatch.fnmatchcase(m["id"], p) for p in args.patterns)]
        if not mutations:
            print("mutate: no mutation matches %s" % " ".join(args.patterns), file=sys.stderr)
            return 2
    trees = {False: build_tree(os.path.abspath(args.build_dir), False),
             True: build_tree(os.path.join(ROOT, "build-windows"), True)}
    restore_left_over([t.folder for t in trees.values()])

    results = []  # (id, where, outcome, seconds, tests)
    runnable = []
    faults = 0
    for m in mutations:
        tests = m["ctest"] if m["ctest"] is not None else m["command"]
        if "windows" in m["needs"] and not args.windows:
            results.append((m["id"], m["file"], "skipped (--windows)", 0.0, tests))
            continue
        try:
            path, text, start, _ = locate(m)
        except (ListFault, OSError) as fault:
            print("mutate: %s" % fault, file=sys.stderr)
            faults += 1
            results.append((m["id"], m["file"], "not found", 0.0, tests))
            continue
        runnable.append(m)
        if args.check:
            results.append((m["id"], "%s:%d" % (path, line_of(text, start)), "found", 0.0, tests))
    if faults and not args.keep_going:
        print("mutate: %d mutation(s) not found exactly once; fix the list (or --keep-going)" % faults,
              file=sys.stderr)
        return 2

    display = private_display()
    signal.signal(signal.SIGTERM, on_stop_signal)
    signal.signal(signal.SIGHUP, on_stop_signal)
    stopped = None
    touched = set()  # the build trees a mutation was built in
    try:
        used = sorted({"windows" in m["needs"] for m in runnable})
        for windows in used:
            tree = trees[windows]
            if not tree.configure():
                print("mutate: %s could not be configured (see its mutate-logs/configure.log)" % tree.folder,
                      file=sys.stderr)
                return 2
            wanted = {t for m in runnable if ("windows" in m["needs"]) == windows for t in m["targets"]}
            missing = sorted(wanted - tree.targets())
            if missing:
                print("mutate: no such target in %s: %s" % (tree.folder, " ".join(missing)), file=sys.stderr)
                return 2
        if args.check:
            order = {m["id"]: i for i, m in enumerate(mutations)}
            print_table(sorted(results, key=lambda r: order[r[0]]))
            return 2 if faults else 0
        if any("display" in m["needs"] for m in runnable) and not display.start():
            print("mutate: no X display and no Xvfb: the mutations that need one are skipped", file=sys.stderr)
            for m in [m for m in runnable if "display" in m["needs"]]:
                runnable.remove(m)
                results.append((m["id"], m["file"], "skipped (no X)", 0.0, m["ctest"] or m["command"]))

        if not args.no_baseline:
            # The real code first: its tests must pass, or a kill would mean nothing.
            for windows in used:
                tree = trees[windows]
                group = [m for m in runnable if ("windows" in m["needs"]) == windows]
                targets = sorted({t for m in group for t in m["targets"]})
                print("building the real code (%s): %s ..." % (os.path.relpath(tree.folder, ROOT),
                                                                " ".join(targets)), flush=True)
                if not tree.build(targets, log_path(tree.folder, "baseline.build.log")):
                    print("mutate: the real code does not build (see %s)" %
                          log_path(tree.folder, "baseline.build.log"), file=sys.stderr)
                    return 2
                seen = set()
                for m in group:
                    key = m["ctest"] or m["command"]
                    if key in seen:
                        continue
                    seen.add(key)
                    if not tree.test(m, log_path(tree.folder, "baseline.%s.test.log" % m["id"])):
                        print("mutate: the tests of [%s] fail on the real code (see %s)" %
                              (m["id"], log_path(tree.folder, "baseline.%s.test.log" % m["id"])), file=sys.stderr)
                        return 2
                print("the real code passes the tests of %d mutation(s)" % len(group), flush=True)

        for i, m in enumerate(runnable, 1):
            tree = trees["windows" in m["needs"]]
            print("[%d/%d] %s ..." % (i, len(runnable), m["id"]), end=" ", flush=True)
            outcome, seconds, where = apply_and_test(m, tree, touched)
            print("%s (%.0f s)" % (outcome, seconds), flush=True)
            results.append((m["id"], where, outcome, seconds, m["ctest"] or m["command"]))
    except (KeyboardInterrupt, Stop) as why:
        stopped = str(why) or "Ctrl+C"
        print("\nmutate: stopped (%s); the file being mutated was put back" % stopped, file=sys.stderr)
    finally:
        display.stop()
    if touched and stopped is None:
        # The build left as the real code has it, not as the last mutation had it.
        for tree in touched:
            targets = sorted({t for m in runnable if trees["windows" in m["needs"]] is tree for t in m["targets"]})
            print("rebuilding the real code (%s) ..." % os.path.relpath(tree.folder, ROOT), flush=True)
            tree.build(targets, log_path(tree.folder, "final.build.log"))
    order = {m["id"]: i for i, m in enumerate(mutations)}
    print_table(sorted(results, key=lambda r: order[r[0]]))
    if stopped is not None:
        return 130
    bad = [r for r in results if r[2] in ("survived", "not built", "not found")]
    return 1 if bad else 0


def print_table(results):
    if not results:
        return
    header = ("mutation", "where", "result", "time", "tests")
    rows = [(i, w, o, "%.0f s" % s if s else "", t) for i, w, o, s, t in results]
    widths = [max(len(str(r[k])) for r in rows + [header]) for k in range(4)]
    print()
    for r in [header] + rows:
        print("  ".join(str(r[k]).ljust(widths[k]) for k in range(4)) + "  " + r[4])
    counted = {}
    for r in results:
        kind = r[2].split(" (")[0]
        counted[kind] = counted.get(kind, 0) + 1
    print("\n" + ", ".join("%d %s" % (n, k) for k, n in sorted(counted.items())))
    survivors = [r[0] for r in results if r[2] == "survived"]
    if survivors:
        print("survived (add the case that fails without the rule): " + " ".join(survivors))


if __name__ == "__main__":
    sys.exit(main())
