#pragma once

#include <string>

// Windows only: UTF-8 paths to the wide functions, and the system's words for an error code.
namespace kestrova {

std::wstring WidenUtf8(const std::string& text);
// FormatMessage's text without its closing full stop and line end.
std::string SystemErrorText(unsigned long code);

} // namespace kestrova
