// Captures what the code under test writes to file descriptor 1 (the process's
// standard output), byte for byte, by pointing the descriptor at a temporary
// file for the life of the capture.
#ifndef TESTS_FRAMEWORK_CAPTURE_STDOUT_H
#define TESTS_FRAMEWORK_CAPTURE_STDOUT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <io.h>
#define CAPTURE_DUP _dup
#define CAPTURE_DUP2 _dup2
#define CAPTURE_CLOSE _close
#define CAPTURE_FILENO _fileno
#else
#include <unistd.h>
#define CAPTURE_DUP dup
#define CAPTURE_DUP2 dup2
#define CAPTURE_CLOSE close
#define CAPTURE_FILENO fileno
#endif

class StdoutCapture {
public:
    StdoutCapture() {
        fflush(stdout);
        file_ = tmpfile();
        if (file_ == nullptr) return;
        saved_ = CAPTURE_DUP(1);
        if (saved_ < 0 || CAPTURE_DUP2(CAPTURE_FILENO(file_), 1) < 0) Restore();
    }
    ~StdoutCapture() {
        Restore();
        if (file_ != nullptr) fclose(file_);
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    bool Active() const { return saved_ >= 0; }

    // Ends the capture and answers everything written to descriptor 1.
    std::string Finish() {
        Restore();
        std::string bytes;
        if (file_ == nullptr) return bytes;
        fseek(file_, 0, SEEK_SET);
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, file_)) > 0) bytes.append(buffer, got);
        return bytes;
    }

private:
    void Restore() {
        if (saved_ < 0) return;
        fflush(stdout);
        CAPTURE_DUP2(saved_, 1);
        CAPTURE_CLOSE(saved_);
        saved_ = -1;
    }

    FILE* file_ = nullptr;
    int saved_ = -1;
};

// What `write()` writes to the standard output.
template <typename Write>
std::string CapturedStdout(Write write) {
    StdoutCapture capture;
    EXPECT_TRUE(capture.Active()) << "the standard output could not be captured";
    write();
    return capture.Finish();
}

#endif
