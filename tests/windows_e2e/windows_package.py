#!/usr/bin/env python3
"""End-to-end checks of the Windows packages, made here by cpack from the Windows build
into a folder of their own: the ZIP's file list, and the NSIS installer under wine (in the
tests' private prefix, on the test run's X server): a silent install, the installed game
reaching its first menu with its record in %LOCALAPPDATA%\\spellbattle\\, an uninstall
refused while it runs (the program and its marker kept), and a silent uninstall that leaves
nothing of the installation but that record.

Usage: windows_package.py zip|nsis   (needs SB_BUILD_DIR: the Windows build, SB_SOURCE_DIR;
nsis also DISPLAY and SB_LINUX_BUILD_DIR as windows_e2e.py)
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

WINDOWS_BUILD = os.environ["SB_BUILD_DIR"]
SOURCE = os.environ["SB_SOURCE_DIR"]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\spellbattle"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def make_package(generator, folder):
    result = subprocess.run(["cpack", "-G", generator, "-B", folder, "--config",
                             os.path.join(WINDOWS_BUILD, "CPackConfig.cmake")], capture_output=True, text=True)
    found = glob.glob(os.path.join(folder, "spellbattle-*-win64." + ("zip" if generator == "ZIP" else "exe")))
    if result.returncode != 0 or len(found) != 1:
        fail("cpack -G %s: code %d\n%s%s" % (generator, result.returncode, result.stdout, result.stderr))
    return found[0]


def check_zip():
    folder = tempfile.mkdtemp(prefix="sb_zip_")
    try:
        package = make_package("ZIP", folder)
        top = os.path.basename(package)[:-len(".zip")]
        with zipfile.ZipFile(package) as z:
            names = sorted(n for n in z.namelist() if not n.endswith("/"))
            expected = sorted(top + "/" + n for n in ("spellbattle.exe", "README.txt", "COPYRIGHT.txt"))
            # No spellbattle.installed: an unzipped copy keeps its record beside itself.
            if names != expected:
                fail("the zip holds %s, expected %s" % (names, expected))
            readme = z.read(top + "/README.txt")
            if readme != open(os.path.join(SOURCE, "README.md"), "rb").read().replace(b"\n", b"\r\n"):
                fail("README.txt is not README.md with CRLF line ends")
            copyright_text = z.read(top + "/COPYRIGHT.txt")
            if copyright_text != open(os.path.join(SOURCE, "dist", "copyright"), "rb").read().replace(b"\n", b"\r\n"):
                fail("COPYRIGHT.txt is not dist/copyright with CRLF line ends")
            program = z.read(top + "/spellbattle.exe")
            if program[:2] != b"MZ":
                fail("spellbattle.exe in the zip is no Windows program")
            # Stripped: the build's debug sections (a tenfold size) stay out of the package.
            if b".debug_info" in program:
                fail("spellbattle.exe in the zip keeps its debug sections (%d bytes)" % len(program))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("zip: ok (%s)" % ", ".join(expected))


def wine_output(windows_env, *command):
    with tempfile.TemporaryFile() as out:
        code = subprocess.run(["wine"] + list(command), env=windows_env, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.DEVNULL).returncode
        out.seek(0)
        return code, out.read().decode(errors="replace").replace("\r", "").strip()


def unix_path(windows_env, path):
    # Through the prefix's dosdevices\c: link: resolved, so it compares with drive_c's paths.
    return os.path.realpath(subprocess.run(["winepath", "-u", path], env=windows_env, capture_output=True,
                                           text=True, check=True).stdout.strip())


def everything_under(folder):
    found = set()
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(root, name), folder))
    return found


def check_nsis():
    # Without an X server the installed program shows no window: stop before the prefix's
    # installation and record folder are touched.
    if not os.environ.get("DISPLAY"):
        fail("DISPLAY is not set (the installed program needs an X server)")
    # Imported here: windows_e2e reads the Linux build's settings, which the zip check needs not.
    from windows_e2e import WINE_ENV, prepare_prefix, wine_game
    from game_driver import shows

    folder = tempfile.mkdtemp(prefix="sb_nsis_")
    try:
        installer = make_package("NSIS", folder)
        prepare_prefix()
        _, local = wine_output(WINE_ENV, "cmd.exe", "/c", "echo %LOCALAPPDATA%")
        record_folder = os.path.join(unix_path(WINE_ENV, local), "spellbattle")
        program_folder = unix_path(WINE_ENV, "C:\\Program Files\\spellbattle")
        menu_folder = unix_path(WINE_ENV, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\spellbattle")
        # The prefix is the tests' own: what an earlier run left is cleared.
        for old in (record_folder, program_folder, menu_folder):
            shutil.rmtree(old, ignore_errors=True)
        wine_output(WINE_ENV, "reg", "delete", UNINSTALL_KEY, "/f")
        drive_c = os.path.realpath(os.path.join(WINE_ENV["WINEPREFIX"], "drive_c"))
        prefix_before = everything_under(drive_c)

        code = subprocess.run(["wine", installer, "/S"], env=WINE_ENV, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60).returncode
        if code != 0:
            fail("silent install: exit code %d" % code)
        installed = sorted(os.listdir(program_folder)) if os.path.isdir(program_folder) else []
        expected = sorted(["spellbattle.exe", "spellbattle.installed", "README.txt", "COPYRIGHT.txt",
                           "Uninstall.exe"])
        if installed != expected:
            fail("Program Files\\spellbattle holds %s, expected %s" % (installed, expected))
        shortcut = os.path.join(menu_folder, "spellbattle.lnk")
        if not os.path.exists(shortcut):
            fail("no Start-menu entry spellbattle.lnk")
        # Its strings (UTF-16 made ASCII): the target and the icon's file are both the
        # installed program.
        link = open(shortcut, "rb").read().replace(b"\0", b"")
        if link.count(b"C:\\Program Files\\spellbattle\\spellbattle.exe") < 2:
            fail("the Start-menu entry does not start spellbattle.exe with its icon: %r" % link)

        # The installed program, started from its own folder (wine_game runs a copy; here
        # the copy's folder is replaced by the installed one).
        g = wine_game.__new__(wine_game)
        g.folder = tempfile.mkdtemp(prefix="sb_nsis_shots_", dir=folder)
        # By its Windows path, as the Start-menu entry starts it (a Unix path is another
        # drive's to wine).
        g.process = subprocess.Popen(["wine", "C:\\Program Files\\spellbattle\\spellbattle.exe"], cwd=program_folder,
                                     env=WINE_ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        g.window = None
        deadline = time.time() + 30
        while time.time() < deadline and not g.window and g.process.poll() is None:
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Untitled$"],
                                 capture_output=True, text=True).stdout.split()
            if out:
                g.window = out[0]
            else:
                time.sleep(0.1)
        if not g.window:
            g.stop()
            fail("the installed program shows no window")
        try:
            g.wait_for(shows("press x when done"), "the installed program's first menu", timeout=30)
            record = os.path.join(record_folder, "HIWINS.DAT")
            if not os.path.isfile(record) or open(record, "rb").read() != b"":
                fail("no new empty HIWINS.DAT in %LOCALAPPDATA%\\spellbattle\\")
            if os.path.exists(os.path.join(program_folder, "HIWINS.DAT")):
                fail("HIWINS.DAT was made beside the installed program")
            # Uninstalling while the game runs: the uninstaller stops and keeps everything,
            # the marker above all, which the running copy still needs. Run in place (_?=,
            # so that its exit code is its work's), from a batch file: _?= takes the rest of
            # the command line as it is, and wine would quote a path with spaces.
            batch = os.path.join(folder, "uninstall_in_place.bat")
            with open(batch, "w", newline="\r\n") as f:
                f.write('"C:\\Program Files\\spellbattle\\Uninstall.exe" /S _?=C:\\Program Files\\spellbattle\n'
                        'exit %ERRORLEVEL%\n')
            code = subprocess.run(["wine", "cmd", "/c", wine_output(WINE_ENV, "winepath", "-w", batch)[1]],
                                  env=WINE_ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=60).returncode
            if code == 0:
                fail("the silent uninstall reported success while the game ran")
            kept = sorted(os.listdir(program_folder)) if os.path.isdir(program_folder) else []
            if kept != expected:
                fail("uninstalling while the game ran left %s, expected %s" % (kept, expected))
            if wine_output(WINE_ENV, "reg", "query", UNINSTALL_KEY)[0] != 0:
                fail("uninstalling while the game ran removed its uninstall entry")
            if g.process.poll() is not None:
                fail("the game ended while it was being uninstalled")
            subprocess.run(["wmctrl", "-i", "-c", g.window], check=True)
            if g.exit_code(timeout=30) != 0:
                fail("the installed program did not end with code 0 after the close box")
        finally:
            g.stop()

        # The uninstaller copies itself to the temporary folder, starts that copy and
        # ends at once: its work is done when the program folder is gone.
        code = subprocess.run(["wine", os.path.join(program_folder, "Uninstall.exe"), "/S"], env=WINE_ENV,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=60).returncode
        if code != 0:
            fail("silent uninstall: exit code %d" % code)
        deadline = time.time() + 30
        while os.path.exists(program_folder) and time.time() < deadline:
            time.sleep(0.2)
        if os.path.exists(program_folder):
            fail("the uninstaller left %s" % sorted(os.listdir(program_folder)))
        if os.path.exists(menu_folder):
            fail("the uninstaller left the Start-menu folder")
        if os.listdir(record_folder) != ["HIWINS.DAT"]:
            fail("the record folder holds %s after the uninstall" % os.listdir(record_folder))
        # Nothing else of the installation on drive C: but the record (wine's own files
        # under windows\ and the temporary folder change by themselves).
        left = everything_under(drive_c) - prefix_before
        left = {p for p in left if "spellbattle" in p.lower() and "/temp/" not in p.lower()}
        record_paths = {os.path.relpath(p, drive_c)
                        for p in (record_folder, os.path.join(record_folder, "HIWINS.DAT"))}
        if left != record_paths:
            fail("left after the uninstall: %s" % sorted(left - record_paths))
        code, _ = wine_output(WINE_ENV, "reg", "query", UNINSTALL_KEY)
        if code == 0:
            fail("the uninstall entry is still in the registry")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("nsis under wine: ok (silent install, record in %LOCALAPPDATA%, silent uninstall keeps only it)")


if __name__ == "__main__":
    {"zip": check_zip, "nsis": check_nsis}[sys.argv[1]]()
