// The import in its steps: the XML parsed, read into the score model
// (score_reader.h), the document built from the model (document_builder.h).
#include "musicxml_import.h"

#include <algorithm>
#include <utility>

#include <pugixml.hpp>

#include "document_builder.h"
#include "score_reader.h"

namespace musicxml {

namespace {

// The line of a byte offset, for parse errors.
size_t LineOf(const std::string& text, ptrdiff_t offset) {
    if (offset < 0 || static_cast<size_t>(offset) > text.size()) return 0;
    return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
}

}  // namespace

bool ImportMusicXml(std::string xml, const std::string& source, simhost::Document& document, ImportReport& report,
                    std::string& error) {
    pugi::xml_document parsed;
    // Parsed in place, with the text of an element kept in the element
    // itself rather than in a node of its own: MusicXML is mostly small
    // elements of text, and the tree is then about half the size.
    pugi::xml_parse_result result =
        parsed.load_buffer_inplace(&xml[0], xml.size(), pugi::parse_default | pugi::parse_embed_pcdata);
    if (!result) {
        error = source + ": not well-formed XML: " + result.description() + " (line " +
                std::to_string(LineOf(xml, result.offset)) + ")";
        return false;
    }
    ImportReport fresh;
    try {
        ScoreModel model = ReadScore(parsed.document_element());
        simhost::Document built = BuildDocument(model, document.hostVersion, fresh);
        document = std::move(built);
    } catch (const Refusal& fault) {
        error = source + ": " + fault.message;
        return false;
    } catch (const TimeOutOfRange&) {
        error = source + ": " + kTimeOutOfRange;
        return false;
    }
    report = std::move(fresh);
    return true;
}

}  // namespace musicxml
