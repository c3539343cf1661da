/*
 * Locates and drives an engraving script run by Node. FindEngraver takes the locations from the
 * environment or built-in defaults and probes the script with --check. Engrave writes the MEI
 * pieces to a JSON file, runs the script once, and reads back one SVG per piece. Both shell out
 * through std::system with quoted words, and on Windows both return failure.
 */
#include "tools/sim/engraver.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engrave_folder.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace sim {

namespace {

// A word for the POSIX shell, quoted whole.
std::string Quoted(const std::string& word) {
    std::string quoted = "'";
    // Each single quote closes the quoting, adds an escaped quote and reopens it, so it's becomes
    // 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

#ifndef _WIN32
std::string FromEnvironment(const char* name, const char* otherwise) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so the default applies.
    return value != nullptr && value[0] != '\0' ? value : otherwise;
}
#endif

// The engraver's exit code, -1 when it did not start or ended otherwise.
int RunEngraver(const Engraver& engraver, const std::string& arguments) {
#ifdef _WIN32
    (void)engraver;
    (void)arguments;
    return -1;
#else
    // The engraver's own words go to standard error, never into the report.
    const std::string command =
        Quoted(engraver.node) + " " + Quoted(engraver.folder + "/engrave.js") + " " + arguments + " 1>&2";
    // Flushing every stream first keeps output buffered in this process ahead of the child's
    // output.
    fflush(nullptr);
    const int status = std::system(command.c_str());
    // A status of -1, or a child that did not exit normally (for instance one killed by a signal),
    // gives -1. Otherwise the child's exit code is returned.
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

}  // namespace

bool FindEngraver(Engraver& engraver, std::string& reason) {
#ifdef _WIN32
    (void)engraver;
    reason = "engraving runs on the Linux build only";
    return false;
#else
    engraver.node = FromEnvironment("NOTAVO_NODE", "node");
    engraver.folder = FromEnvironment("NOTAVO_ENGRAVE_DIR", NOTAVO_ENGRAVE_FOLDER);
    if (!std::ifstream(engraver.folder + "/engrave.js")) {
        reason = "the engraver " + engraver.folder + "/engrave.js is missing (NOTAVO_ENGRAVE_DIR)";
        return false;
    }
    // The probe's exit code picks the reason: 0 means ready, 3 is read as the library missing, and
    // 127 is the shell's code for a command it could not find.
    switch (RunEngraver(engraver, "--check 2>/dev/null")) {
        case 0: return true;
        case 3:
            reason = "Verovio is not installed in " + engraver.folder +
                     " (scripts/setup-machine.sh installs it, or npm ci there)";
            return false;
        case 127: reason = "Node (" + engraver.node + ") was not found (NOTAVO_NODE names it)"; return false;
        default: reason = "Node (" + engraver.node + ") did not run the engraver"; return false;
    }
#endif
}

bool Engrave(const Engraver& engraver, const std::vector<std::string>& meis, const std::string& scratch,
             std::vector<std::string>& svgs, std::string& version, std::string& reason) {
    const std::string in = scratch + ".in.json", out = scratch + ".out.json";
    bool done = false;
    {
        std::ofstream file(in, std::ios::binary);
        file << nlohmann::json{{"pieces", meis}}.dump();
        // A failed flush sets reason, and a non-empty reason skips running the engraver.
        if (!file.flush()) reason = "cannot write " + in;
    }
    if (reason.empty()) {
        const int code = RunEngraver(engraver, Quoted(in) + " " + Quoted(out));
        std::ifstream file(out, std::ios::binary);
        if (code != 0 || !file) {
            reason = "the engraver failed (exit code " + std::to_string(code) + ")";
        } else {
            std::stringstream text;
            text << file.rdbuf();
            // Parsing with exceptions off yields a discarded value on malformed JSON, which fails
            // is_object and ends in the error branch.
            const nlohmann::json answer = nlohmann::json::parse(text.str(), nullptr, false);
            if (answer.is_object() && answer.contains("svgs") && answer["svgs"].size() == meis.size()) {
                svgs = answer["svgs"].get<std::vector<std::string>>();
                version = answer.value("verovio", "");
                done = true;
            } else {
                reason = "the engraver answered something other than one SVG a piece";
            }
        }
    }
    // Both scratch files are removed on every path, whether or not they were created.
    std::remove(in.c_str());
    std::remove(out.c_str());
    return done;
}

}  // namespace sim
