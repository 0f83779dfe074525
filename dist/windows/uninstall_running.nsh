; The uninstaller's first step, before any file is removed (cmake/windows_package.cmake).
; The program goes before its marker: a game still running from here would otherwise go on
; without its marker and write the record beside itself. A running copy of this folder's
; program is found by its window (the window class is the program's own), or, without one
; (the screen reader, a replay without a window), by its program file refusing to go, as
; Windows keeps a running program's file (wine does not). The player is asked to close
; the game and retry; silently (/S) the uninstall stops there, exit code 2, all in place.
sb_remove_program:
  StrCpy $1 0
sb_next_window:
  FindWindow $1 "spellbattle_window" "" 0 $1
  StrCmp $1 0 sb_no_window_of_ours
  System::Call 'user32::GetWindowThreadProcessId(p r1, *i .r2)'
  System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i r2) p .r3'
  StrCpy $4 ""
  System::Call 'kernel32::QueryFullProcessImageNameW(p r3, i 0, w .r4, *i 1024)'
  System::Call 'kernel32::CloseHandle(p r3)'
  ; Another copy of the game (an unzipped one elsewhere) is not this installation's.
  StrCmp $4 "$INSTDIR\spellbattle.exe" sb_program_running sb_next_window
sb_no_window_of_ours:
  ClearErrors
  Delete "$INSTDIR\spellbattle.exe"
  IfErrors 0 sb_program_removed
sb_program_running:
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "spellbattle is running. Close the game, then choose Retry." /SD IDCANCEL IDRETRY sb_remove_program
  Abort "spellbattle is running: nothing was uninstalled."
sb_program_removed:
  Delete "$INSTDIR\spellbattle.installed"
