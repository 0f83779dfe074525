"""What spellbattle.exe imports: Windows' own DLLs only (it is linked statically, so it runs
unzipped anywhere), and not winmm, which the program loads at run time once its first
picture is up: imported, it would bring ole32, combase, rpcrt4 and msacm32 into the process
before the window could open.

Usage: imports.py PROGRAM.exe   (OBJDUMP names the mingw objdump; default x86_64-w64-mingw32-objdump)
"""
import os
import subprocess
import sys

# The system's own libraries a Windows program may import without shipping them.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "opengl32.dll", "glu32.dll", "msvcrt.dll",
               "advapi32.dll", "shell32.dll", "comctl32.dll", "ntdll.dll", "imm32.dll"}
LOADED_AT_RUN_TIME = {"winmm.dll"}

program = sys.argv[1]
objdump = os.environ.get("OBJDUMP", "x86_64-w64-mingw32-objdump")
listing = subprocess.run([objdump, "-p", program], capture_output=True, text=True, check=True).stdout
imports = [line.split(":", 1)[1].strip().lower() for line in listing.splitlines()
           if line.strip().startswith("DLL Name:")]
failures = []
if "kernel32.dll" not in imports:
    failures.append(f"no import table read from {program} ({imports})")
for name in imports:
    if name in LOADED_AT_RUN_TIME:
        failures.append(f"{name} is imported: it is to be loaded at run time, after the first picture")
    elif name not in SYSTEM_DLLS:
        failures.append(f"{name} is imported: not one of Windows' own DLLs (a static link ships none)")
for failure in failures:
    print("FAIL " + failure)
print(("ok " if not failures else "") + "imports: " + ", ".join(imports))
sys.exit(1 if failures else 0)
