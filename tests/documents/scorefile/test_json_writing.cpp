// The JSON writer that score files and notavo-sim's --json report are written
// with: value by value, it must give the library's own dump of the whole
// document byte for byte, and a text that is not UTF-8 is refused or replaced
// as the writer was told.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "documents/scorefile/json_writing.h"

namespace {

using scorefile::JsonWriter;
using scorefile::ordered_json;

// One object written member by member, as text.
template <typename Write>
std::string Written(JsonWriter::InvalidText invalidText, Write write) {
    std::ostringstream out;
    JsonWriter writer(out, invalidText);
    writer.BeginObject();
    write(writer);
    writer.End();
    return out.str();
}

TEST(JsonWriter, GivesTheLibrarysDumpByteForByte) {
    const ordered_json nested = {
        {"a", 1}, {"list", {1, {{"b", "c"}}, ordered_json::array()}}, {"empty", ordered_json::object()}};
    const std::vector<ordered_json> items = {nested, "text", 3, ordered_json::array()};
    const std::string invalid =
        "Sol\xff"
        "vane";
    const auto everyKind = [&](JsonWriter& writer) {
        writer.Member("score", "x");
        writer.Member("nested", nested);
        writer.Key("items");
        writer.BeginArray();
        for (const ordered_json& item : items) writer.Value(item);
        writer.End();
        writer.Key("none");
        writer.BeginArray();
        writer.End();
        writer.Key("left out");
        writer.BeginArray(true);
        writer.End();
        writer.Member("text", invalid);
    };
    struct Case {
        const char* what;
        ordered_json whole;
        std::string written;
    };
    const Case cases[] = {
        {"no member", ordered_json::object(), Written(JsonWriter::InvalidText::Replace, [](JsonWriter&) {})},
        {"members of every kind",
         {{"score", "x"}, {"nested", nested}, {"items", items}, {"none", ordered_json::array()}, {"text", invalid}},
         Written(JsonWriter::InvalidText::Replace, everyKind)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.written, c.whole.dump(2, ' ', false, ordered_json::error_handler_t::replace)) << c.what;
    }
}

TEST(JsonWriter, RefusesATextThatIsNotUtf8UnlessToldToReplaceIt) {
    const auto badText = [](JsonWriter& writer) { writer.Member("text", "Sol\xff"); };
    EXPECT_THROW(Written(JsonWriter::InvalidText::Refuse, badText), ordered_json::type_error);
    EXPECT_EQ(Written(JsonWriter::InvalidText::Replace, badText), "{\n  \"text\": \"Sol\xEF\xBF\xBD\"\n}");
}

}  // namespace
