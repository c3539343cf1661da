// The top of every tool: what escapes a tool's work becomes one line naming
// the tool, the file and the stage, and the tool's exit code for it.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "cli/tool_guard.h"

namespace {

struct GuardCase {
    const char* name;
    void (*work)();
    const char* file;
    const char* line;  // on standard error
};

TEST(ToolGuard, WhatEscapesIsNamedWithFileAndStage) {
    const GuardCase cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, "big.json",
         "tool: big.json: reading the score: stopped: out of memory\n"},
        {"a library's exception", [] { throw std::length_error("basic_string::_M_create"); }, "big.json",
         "tool: big.json: reading the score: stopped: basic_string::_M_create\n"},
        {"anything else", [] { throw 7; }, "", "tool: reading the score: stopped: an unexpected fault\n"},
    };
    for (const GuardCase& row : cases) {
        cli::ToolStage stage;
        stage.Set(row.file, "reading the score");
        testing::internal::CaptureStderr();
        int code = cli::RunGuarded("tool", stage, [&] {
            row.work();
            return 0;
        });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.line) << row.name;
        EXPECT_EQ(code, cli::kExitStopped) << row.name;
    }
}

TEST(ToolGuard, TheWorksOwnAnswerPassesThrough) {
    cli::ToolStage stage;
    testing::internal::CaptureStderr();
    EXPECT_EQ(cli::RunGuarded("tool", stage, [] { return 3; }), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
