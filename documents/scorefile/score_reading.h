// Reading a score file straight from the parser's events: no tree of the
// whole file is built. The top-level object's fields are the sections; each
// is read as soon as it is complete in the text and the sections it needs
// are read, and a list is read one element at a time as the parser completes
// it (a small tree of that element alone, dropped once read). A section that
// comes before one it needs is kept as its own tree until then, or until the
// end of the text, where what is kept and the required sections left out are
// read in the reading order (score_file.h). A file in the written order
// keeps nothing but "staves", whose staff objects are read after all others.
#ifndef DOCUMENTS_SCOREFILE_SCORE_READING_H
#define DOCUMENTS_SCOREFILE_SCORE_READING_H

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "json_tree.h"
#include "sections.h"

namespace scorefile {

class SectionReading;

// The handler of the parser's events.
class ScoreEvents final : public ordered_json::json_sax_t {
public:
    // `locate` gives the line and column of a byte offset into the text.
    ScoreEvents(ScoreFileReader& reader, std::function<std::string(size_t)> locate);
    ~ScoreEvents() override;

    bool null() override;
    bool boolean(bool value) override;
    bool number_integer(number_integer_t value) override;
    bool number_unsigned(number_unsigned_t value) override;
    bool number_float(number_float_t, const string_t&) override;
    bool string(string_t& value) override;
    bool binary(binary_t&) override;
    bool start_object(std::size_t) override { return Open(ValueType::Object); }
    bool start_array(std::size_t) override { return Open(ValueType::Array); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    bool key(string_t& name) override;
    bool parse_error(std::size_t position, const std::string&, const ordered_json::exception& error) override;

    // Once the whole text is parsed: reads what was kept for later. False
    // on a fault.
    bool Finish();
    // What stopped the reading: "not a JSON document: ..." for malformed
    // text, else the place ("at ...") and the fault.
    const std::string& Message() const { return message_; }

private:
    enum class Mode {
        Start,      // before the top-level value
        Fields,     // in the top-level object, between its fields
        ListStart,  // after the name of a list read element by element
        Elements,   // in such a list, between its elements
        Tree,       // building the tree of a value
        Done,       // after the top-level value
    };
    // What the tree being built is.
    enum class TreeOf { Top, Section, Element };

    // A value that is not a container: `add` puts it into the tree and
    // answers whether the tree is complete.
    template <typename Add>
    bool Scalar(Add add);
    bool Open(ValueType container);
    bool Close();
    // A value completed in Tree mode.
    bool TreeDone();
    // A top-level field's name: unknown, given twice, or the start of a section.
    void TopKey(const std::string& name);
    // Starts building the tree of the value that begins here.
    void StartTree(TreeOf of);
    // A section's value, as the only field of an object (TreeBuilder::StartField).
    void StartSectionTree();
    // The place of the tree's value in the document.
    std::string TreeBase() const;
    std::string PendingPlace() const;
    // Runs a step of the reading; a fault stops the parser.
    template <typename Work>
    bool Guard(Work work);

    std::unique_ptr<SectionReading> sections_;
    std::function<std::string(size_t)> locate_;
    TreeBuilder tree_;
    Mode mode_ = Mode::Start;
    TreeOf treeOf_ = TreeOf::Top;
    bool topIsObject_ = false;
    size_t section_ = 0;  // the section being read
    std::string key_;     // its name as given
    size_t element_ = 0;  // the index of the list's next element
    std::string message_;
};

// Reads the text between `first` and `last` into the reader's document;
// false with the message on a fault.
template <typename Iterator>
bool ReadScoreEvents(Iterator first, Iterator last, std::function<std::string(size_t)> locate, ScoreFileReader& reader,
                     std::string& message) {
    ScoreEvents events(reader, std::move(locate));
    try {
        if (ordered_json::sax_parse(std::move(first), std::move(last), &events) && events.Finish()) return true;
    } catch (const std::exception& e) {
        message = "not a JSON document: " + ParserMessage(e.what());
        return false;
    }
    message = events.Message();
    return false;
}

}  // namespace scorefile

#endif
