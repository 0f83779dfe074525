// Text between the runtime and the Win32 wide-character calls: the runtime's paths and
// messages are UTF-8, the system's are UTF-16. Only for the win32_*.cpp files
// (implemented in win32_platform.cpp).
#pragma once

#include <cstddef>
#include <string>

// UTF-8 to UTF-16; a byte sequence that is not UTF-8 is taken in the system's ANSI code
// page instead, as the narrow ("A") calls would take it.
std::wstring win32_wide(const char* text);
// UTF-16 (`length` units) to UTF-8.
std::string win32_utf8(const wchar_t* text, size_t length);
// Copies `text` with its terminating zero into `buffer`; false (and "" when there is
// room for it) when it does not fit.
bool win32_copy_out(const std::string& text, char* buffer, size_t size);
