#include "score_file.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

#include "input_file.h"
#include "score_reading.h"

namespace scorefile {

std::string TagText(uint32_t tag) {
    char text[5] = {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                    static_cast<char>(tag), 0};
    bool printable = true;
    for (int i = 0; i < 4; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        printable = printable && c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
    }
    if (!printable || scorefile::IsHexNumber(text)) return scorefile::HexNumber(tag);
    return text;
}

namespace {

// The document of a text between two iterators; `locate` gives the line and
// column of a byte offset into the text.
template <typename Iterator>
bool ReadText(Iterator first, Iterator last, std::function<std::string(size_t)> locate, const std::string& source,
              simhost::Document& document, std::string& error, std::set<uint32_t>* genericTags) {
    simhost::Document loaded;
    // The host being played stays the same; the file's records are laid out
    // for it.
    loaded.hostVersion = document.hostVersion;
    std::set<uint32_t> tags;
    scorefile::ScoreFileReader reader(loaded, tags);
    std::string message;
    if (!scorefile::ReadScoreEvents(std::move(first), std::move(last), std::move(locate), reader, message)) {
        error = source + ": " + message;
        return false;
    }
    document = std::move(loaded);
    if (genericTags != nullptr) *genericTags = std::move(tags);
    return true;
}

}  // namespace

bool ReadScore(const std::string& text, const std::string& source, simhost::Document& document, std::string& error,
               std::set<uint32_t>* genericTags) {
    return ReadText(
        text.data(), text.data() + text.size(),
        [&text](size_t offset) { return scorefile::LineAndColumn(text, offset); }, source, document, error,
        genericTags);
}

bool ReadScoreFile(const std::string& path, simhost::Document& document, std::string& error,
                   std::set<uint32_t>* genericTags) {
    std::ifstream file;
    if (!OpenInputFile(path, file, error)) return false;
    // The text is parsed as it is read (a pipe as it comes), in large
    // chunks: a large score is never held as text beside its document.
    const bool empty = std::ifstream::traits_type::eq_int_type(file.peek(), std::ifstream::traits_type::eof());
    if (file.bad()) {
        error = path + ": cannot read the file";
        return false;
    }
    if (empty) {
        error = path + ": the file is empty, not a score file";
        return false;
    }
    scorefile::ChunkedText text(file.rdbuf());
    std::string message;
    const bool read = ReadText(
        text.begin(), scorefile::ChunkedText::end(), [&text](size_t offset) { return text.LineAndColumnOf(offset); },
        path, document, message, genericTags);
    if (file.bad()) {
        error = path + ": cannot read the file";
        return false;
    }
    if (!read) error = message;
    return read;
}

std::string WriteScore(const simhost::Document& document, const std::set<uint32_t>& otherTags) {
    std::ostringstream out;
    WriteScore(out, document, otherTags);
    return out.str();
}

void WriteScore(std::ostream& out, const simhost::Document& document, const std::set<uint32_t>& otherTags) {
    scorefile::ScoreFileWriter writer(document, otherTags);
    scorefile::JsonWriter json(out);
    json.BeginObject();
    for (const scorefile::Section& section : scorefile::ScoreSections()) section.write(writer, json, section);
    json.End();
    out << '\n';
}

}  // namespace scorefile
