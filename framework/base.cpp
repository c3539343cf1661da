/*
 * Implements the root class's diagnostics and flag helpers. Every console line goes through
 * DebugOut, which opens the console on its first call through _ConsoleInit and then writes the
 * text and one line feed to standard output. The value writers and the notices share one
 * formatting path, Format into a fixed FormattedLine, so both cut text at the same length. Notices
 * go to modal message boxes instead of the console. The flag helpers change only the mask's bits
 * of a word that is read and written with the packed accessors.
 */
#include "framework/base.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pdk/packed_value.h"
#include "pdk/platform.h"

namespace {

// Formatted text is cut at this many characters (the terminating NUL aside).
constexpr size_t kMaxFormattedLength = 1000;

// Set as the console window's title and then used to find that window again, so both calls must
// use this same text.
const char kConsoleTitle[] = "Notavo PDK Framework Console";

// Holds kMaxFormattedLength characters plus the terminating NUL. Every formatted console line and
// notice is built in one of these on the stack.
struct FormattedLine {
    char text[kMaxFormattedLength + 1];
};

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// vsnprintf never writes past the buffer and always terminates it, so a
// longer line is simply cut at the limit.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void Format(FormattedLine& line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int written = vsnprintf(line.text, sizeof line.text, format, args);
    va_end(args);
    // A negative answer is an encoding error, after which the buffer's contents are not relied on,
    // so the line prints as empty.
    if (written < 0) line.text[0] = '\0';
}

// The three value formats shared by console lines and notices.
void FormatDigit(FormattedLine& line, const char* label, int32_t value) {
    Format(line, "%s %d", OrEmpty(label), static_cast<int>(value));
}
void FormatHex(FormattedLine& line, const char* label, int32_t value) {
    // Going through uint32_t prints a negative value as its two's-complement bits: -1 gives
    // "0xffffffff".
    Format(line, "%s 0x%x", OrEmpty(label), static_cast<unsigned int>(static_cast<uint32_t>(value)));
}
void FormatString(FormattedLine& line, const char* label, const char* text) {
    Format(line, "%s %s", OrEmpty(label), OrEmpty(text));
}

}  // namespace

__NCBase::~__NCBase() = default;

const char* __NCBase::ClassName() const { return "__NCBase"; }

void __NCBase::DebugDump() {
    FormattedLine line;
    Format(line, "======== DebugDump === Class Name: %s ========", OrEmpty(ClassName()));
    DebugOut(line.text);
}

void __NCBase::Set16BitFlag(uint16_t* word, uint16_t mask, bool state) {
    if (word == nullptr) return;
    const auto value = pdk::ReadPacked<uint16_t>(word, 0);
    // Example: value 0x00F0 with mask 0x0011 gives 0x00F1 when state is true and 0x00E0 when it is
    // false.
    pdk::WritePacked(word, 0, state ? static_cast<uint16_t>(value | mask) : static_cast<uint16_t>(value & ~mask));
}

void __NCBase::Set32BitFlag(uint32_t* word, uint32_t mask, bool state) {
    if (word == nullptr) return;
    const auto value = pdk::ReadPacked<uint32_t>(word, 0);
    pdk::WritePacked(word, 0, state ? (value | mask) : (value & ~mask));
}

void __NCBase::_ConsoleInit() {
    // Set after the first attempt whether or not the console opened, so a failure is not retried
    // and later lines are written to standard output as it is.
    static bool bInit = false;
    if (bInit) return;
    if (pdk::platform::CreateConsole()) {
        pdk::platform::SetConsoleWindowTitle(kConsoleTitle);
        // The window is then looked up by the title just set; when it is not found, the console
        // stays where it is.
        pdk::platform::SleepMilliseconds(40);
        void* window = pdk::platform::FindTopLevelWindow(kConsoleTitle);
        if (window != nullptr) pdk::platform::MoveWindowToBottom(window);
    }
    bInit = true;
}

void __NCBase::DebugOut(const char* text) {
    _ConsoleInit();
    const char* bytes = OrEmpty(text);
    pdk::platform::WriteStandardOutput(bytes, strlen(bytes));
    pdk::platform::WriteStandardOutput("\n", 1);
}

void __NCBase::DebugOutDigit(const char* label, int32_t value) {
    FormattedLine line;
    FormatDigit(line, label, value);
    DebugOut(line.text);
}

void __NCBase::DebugOutHex(const char* label, int32_t value) {
    FormattedLine line;
    FormatHex(line, label, value);
    DebugOut(line.text);
}

void __NCBase::DebugOutString(const char* label, const char* text) {
    FormattedLine line;
    FormatString(line, label, text);
    DebugOut(line.text);
}

void __NCBase::DebugOutBool(const char* label, bool value) {
    DebugOutString(label, value ? "TRUE" : "FALSE");
}

void __NCBase::DebugOutBlock(const void* bytes, int32_t length) {
    if (bytes == nullptr || length <= 0) return;
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    // Prefix with two full 32-bit indexes, then 8 bytes of three characters.
    char line[64];
    size_t used = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (i % 8 == 0) {
            // Each run of 8 bytes starts a new line whose prefix names the first and last index
            // the run could hold; a line holds at most 9 + 8 * 3 = 33 characters.
            int n = snprintf(line, sizeof line, "%03d-%03d: ", static_cast<int>(i), static_cast<int>(i + 7));
            used = n > 0 ? static_cast<size_t>(n) : 0;
        }
        // Appends after the prefix and the bytes already written; used is reset only when a full
        // line is printed.
        int n = snprintf(line + used, sizeof line - used, "%02x ", static_cast<unsigned int>(data[i]));
        if (n > 0) used += static_cast<size_t>(n);
        if (i % 8 == 7) {
            DebugOut(line);
            used = 0;
        }
    }
    // A last, shorter run is printed too, and its prefix still names a full run: length 10 ends
    // with a line prefixed "008-015: " that holds just two bytes.
    if (length % 8 != 0) DebugOut(line);
}

void __NCBase::DebugMsg(const char* text) { pdk::platform::ShowMessageBox(OrEmpty(text), "Info Message"); }

void __NCBase::DebugMsgDigit(const char* label, int32_t value) {
    FormattedLine line;
    FormatDigit(line, label, value);
    pdk::platform::ShowMessageBox(line.text, "Digit Info");
}

void __NCBase::DebugMsgHex(const char* label, int32_t value) {
    FormattedLine line;
    FormatHex(line, label, value);
    pdk::platform::ShowMessageBox(line.text, "Hex Digit Info");
}

void __NCBase::DebugMsgString(const char* label, const char* text) {
    FormattedLine line;
    FormatString(line, label, text);
    pdk::platform::ShowMessageBox(line.text, "String Info");
}
