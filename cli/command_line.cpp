/*
 * Implements the helpers the command-line programs share: refusing a command line, strict number
 * and version parsing, base names, and writing files whole. Whole-file writing goes through
 * WholeFile. Its Write creates a temporary file beside the target on first use and fills it
 * through the caller's callback. Keep flushes the file to disk and renames it over the target. The
 * destructor removes any temporary file that was not kept. Sync and Replace cover the differences
 * between POSIX and Windows, and the failures of the platform calls are reported as errno's text
 * through Failed.
 */
#include "cli/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace cli {

int UsageError(const char* tool, const std::string& message, const char* usage) {
    fprintf(stderr, "%s: %s\n%s", tool, message.c_str(), usage);
    return kExitUsage;
}

bool ParseNumber(const std::string& text, int64_t min, int64_t max, int64_t& value) {
    // Only a leading '-' is taken as a sign, and a '+' is refused as a non-digit.
    const bool negative = !text.empty() && text[0] == '-';
    const size_t start = negative ? 1 : 0;
    // Empty text or a lone '-' leaves no digits, so start equals the size and the text is refused.
    if (start == text.size()) return false;
    uint64_t number = 0;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        number = number * 10 + static_cast<uint64_t>(text[i] - '0');
        // Past any int64_t: no range of a tool reaches it.
        if (number > (uint64_t{1} << 62)) return false;
    }
    // The sign is applied after the digits are read: "-12" gives number 12 and value -12, and the
    // range check then sees the signed value.
    value = negative ? -static_cast<int64_t>(number) : static_cast<int64_t>(number);
    return value >= min && value <= max;
}

bool ParseVersion(const std::string& text, uint32_t& value) {
    // "0x" alone has size 2 and is not taken as hexadecimal, so it is read as decimal and refused
    // at the 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // Ten decimal digits can still pass 32 bits (9999999999), which the check after the loop
    // refuses; eight hexadecimal digits never can.
    if (digits.empty() || digits.size() > (hex ? 8u : 10u)) return false;
    uint64_t number = 0;
    for (char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        number = number * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    }
    if (number > 0xFFFFFFFFu) return false;
    value = static_cast<uint32_t>(number);
    return true;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

bool Failed(std::string& reason) {
    // Reads errno, so it has to run right after the failing call, before another call can change
    // errno.
    reason = strerror(errno);
    return false;
}

#ifdef _WIN32
// Flushed to the disk; Windows flushes through a handle open for writing.
bool Sync(const std::string& path) {
    const int descriptor = _open(path.c_str(), _O_RDWR | _O_BINARY);
    bool synced = descriptor >= 0 && _commit(descriptor) == 0;
    if (descriptor >= 0) synced = _close(descriptor) == 0 && synced;
    return synced;
}

bool Replace(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    // Windows reports through GetLastError, so its error is mapped onto an errno value that Failed
    // can turn into text.
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}
#else
bool Sync(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY);
    bool synced = descriptor >= 0 && fsync(descriptor) == 0;
    if (descriptor >= 0) synced = close(descriptor) == 0 && synced;
    return synced;
}

bool Replace(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }
#endif

}  // namespace

WholeFile::WholeFile(std::string target) : target_(std::move(target)) {}

WholeFile::~WholeFile() {
    if (!temporary_.empty()) std::remove(temporary_.c_str());
}

bool WholeFile::Create(std::string& reason) {
    const std::string pattern = target_ + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp replaces the six X's in place with a unique suffix, so the name must be a writable
    // buffer ending in NUL.
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) return Failed(reason);
    temporary_ = name.data();
#ifdef _WIN32
    return _close(descriptor) == 0 || Failed(reason);
#else
    // mkstemp makes the file private; the target gets what any file gets.
    const mode_t mask = umask(0);
    umask(mask);
    // With a mask of 022 the file gets 0644.
    bool made = fchmod(descriptor, 0666 & ~mask) == 0;
    made = close(descriptor) == 0 && made;
    return made || Failed(reason);
#endif
}

bool WholeFile::Write(const std::function<void(std::ostream&)>& write, std::string& reason) {
    // Create runs only on the first Write. Later Writes truncate and refill the same temporary
    // file.
    if (temporary_.empty() && !Create(reason)) return false;
    std::ofstream file(temporary_, std::ios::binary | std::ios::trunc);
    if (file) write(file);
    file.close();
    // Checked after close, so a failure while flushing counts. When the stream did not open, the
    // callback is skipped and the fail state reports it.
    return !file.fail() || Failed(reason);
}

bool WholeFile::Keep(std::string& reason) {
    if (temporary_.empty() || !Sync(temporary_) || !Replace(temporary_, target_)) return Failed(reason);
    // Cleared so that the destructor does not remove the renamed file, which is now the target.
    temporary_.clear();
    return true;
}

bool WriteWholeFile(const std::string& target, const std::function<void(std::ostream&)>& write, std::string& reason) {
    WholeFile file(target);
    // Keep runs only after a successful Write. On any failure the destructor removes the temporary
    // file and leaves the target as it was.
    return file.Write(write, reason) && file.Keep(reason);
}

bool WriteWholeFile(const std::string& target, const std::string& text, std::string& reason) {
    const auto write = [&text](std::ostream& out) { out << text; };
    return WriteWholeFile(target, write, reason);
}

}  // namespace cli
