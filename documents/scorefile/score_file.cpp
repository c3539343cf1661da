#include "score_file.h"

#include <fstream>
#include <sstream>
#include <utility>

#include "input_file.h"
#include "json_tree.h"
#include "sections.h"

namespace simhost {

namespace {

using scorefile::Fields;
using scorefile::ReadWhen;
using scorefile::Section;

// The sections of the top-level object: unknown ones are faults; each is read
// in its pass, and the staves given as objects after all others.
void ReadSections(const scorefile::json& root, scorefile::ScoreReader& reader) {
    const std::vector<Section> sections = scorefile::ScoreSections();
    std::vector<const char*> names;
    for (const Section& section : sections) names.push_back(section.name);
    Fields fields(root, "", names);
    for (const Section& section : sections) {
        if (section.when == ReadWhen::Always || (section.when == ReadWhen::Given && fields.Has(section.name))) {
            section.read(reader, fields, section);
        }
    }
    for (const Section& section : sections) {
        if (section.when == ReadWhen::GivenAfterGenericRecords && fields.Has(section.name)) {
            section.read(reader, fields, section);
        }
    }
    for (const Section& section : sections) {
        if (section.readLast != nullptr) section.readLast(reader, fields, section);
    }
}

}  // namespace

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

// The document of a parsed file, or the fault: the tree is released as its
// sections are read (ScoreReader::Release).
bool ReadParsed(scorefile::json& root, const std::string& source, Document& document, std::string& error,
                std::set<uint32_t>* genericTags) {
    Document loaded;
    // The host being played stays the same; the file's records are laid out
    // for it.
    loaded.hostVersion = document.hostVersion;
    std::set<uint32_t> tags;
    try {
        scorefile::ScoreReader reader(loaded, tags, root);
        ReadSections(root, reader);
    } catch (const scorefile::Fault& fault) {
        error = source + ": " + scorefile::PlaceText(fault.path) + ": " + fault.what;
        return false;
    } catch (const std::exception& e) {
        error = source + ": cannot be read: " + e.what();
        return false;
    }
    document = std::move(loaded);
    if (genericTags != nullptr) *genericTags = std::move(tags);
    return true;
}

}  // namespace

bool ReadScore(const std::string& text, const std::string& source, Document& document, std::string& error,
               std::set<uint32_t>* genericTags) {
    scorefile::json root;
    std::string message;
    if (!scorefile::ParseJsonTree(text, root, message)) {
        error = source + ": " + message;
        return false;
    }
    return ReadParsed(root, source, document, error, genericTags);
}

bool ReadScoreFile(const std::string& path, Document& document, std::string& error, std::set<uint32_t>* genericTags) {
    std::ifstream file;
    if (!OpenInputFile(path, file, error)) return false;
    // The text is parsed as it is read (a pipe as it comes), so that a large
    // score is never held as text beside its tree and its document.
    const bool empty = std::ifstream::traits_type::eq_int_type(file.peek(), std::ifstream::traits_type::eof());
    if (file.bad()) {
        error = path + ": cannot read the file";
        return false;
    }
    if (empty) {
        error = path + ": the file is empty, not a score file";
        return false;
    }
    scorefile::json root;
    std::string message;
    const bool parsed = scorefile::ParseJsonTree(file, root, message);
    if (file.bad()) {
        error = path + ": cannot read the file";
        return false;
    }
    if (!parsed) {
        error = path + ": " + message;
        return false;
    }
    return ReadParsed(root, path, document, error, genericTags);
}

std::string WriteScore(const Document& document, const std::set<uint32_t>& otherTags) {
    std::ostringstream out;
    WriteScore(out, document, otherTags);
    return out.str();
}

void WriteScore(std::ostream& out, const Document& document, const std::set<uint32_t>& otherTags) {
    scorefile::ScoreWriter writer(document, otherTags);
    scorefile::JsonWriter json(out);
    json.BeginObject();
    for (const Section& section : scorefile::ScoreSections()) section.write(writer, json, section);
    json.End();
    out << '\n';
}

}  // namespace simhost
