// printf into a string, for the tools' reports.
#ifndef CLI_TEXT_FORMAT_H
#define CLI_TEXT_FORMAT_H

#include <cstdarg>
#include <cstdio>
#include <string>

namespace cli {

// Texts longer than 1023 bytes are cut there.
inline std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

}  // namespace cli

#endif
