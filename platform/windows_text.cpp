/*
 * Converts UTF-8 to the wide text Windows calls take, and turns system error codes into UTF-8
 * messages. Both conversions call the system twice, first without a buffer to learn the length and
 * then to fill a string of that size; a failed measurement gives an empty string. SystemErrorText
 * sends the system's message through narrow and falls back to the bare number when no text
 * results.
 */
#include "platform/windows_text.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace kestrova {

namespace {

std::string narrow(const wchar_t* text, int length) {
    if (length <= 0) {
        return std::string();
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return std::string();
    }
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

} // namespace

std::wstring WidenUtf8(const std::string& text) {
    if (text.empty()) {
        return std::wstring();
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

std::string SystemErrorText(unsigned long code) {
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
    // buffer, hence the cast; LocalFree must release it. Inserts such as %1 stay as they are,
    // since no arguments are passed.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr) {
        DWORD end = length;
        // Trims the ending so that callers can add to the text: "Access is denied.\r\n" shrinks
        // from 19 characters to 16.
        while (end > 0 && (buffer[end - 1] == L'\r' || buffer[end - 1] == L'\n' ||
                           buffer[end - 1] == L' ' || buffer[end - 1] == L'.')) {
            --end;
        }
        text = narrow(buffer, static_cast<int>(end));
    }
    if (buffer != nullptr) {
        LocalFree(buffer);
    }
    if (text.empty()) {
        text = "System error " + std::to_string(code);
    }
    return text;
}

} // namespace kestrova
