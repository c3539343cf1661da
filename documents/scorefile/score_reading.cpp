#include "score_reading.h"

#include <vector>

namespace scorefile {

// The sections in their reading order: what is read, what is kept for
// later, and when a section's turn comes.
class SectionReading {
public:
    explicit SectionReading(ScoreFileReader& reader) : reader_(reader), sections_(ScoreSections()) {
        TreeBuilder empty;
        empty.Start();
        empty.Open(ValueType::Object);
        empty.Close();
        emptyRoot_ = empty.Take();
        const size_t count = sections_.size();
        given_.assign(count, false);
        read_.assign(count, false);
        kept_.resize(count);
        held_.assign(count, false);
        // The generic records' checks against the readable records need the
        // sections read before them to come first; the others follow.
        for (bool after : {false, true}) {
            for (size_t i = 0; i < count; ++i) {
                if ((sections_[i].when == ReadWhen::GivenAfterGenericRecords) == after) order_.push_back(i);
            }
        }
    }

    // The section of a top-level field; false for an unknown field.
    bool Find(const std::string& name, size_t& index) const {
        for (size_t i = 0; i < sections_.size(); ++i) {
            if (name == sections_[i].name) {
                index = i;
                return true;
            }
        }
        return false;
    }
    const Section& At(size_t index) const { return sections_[index]; }
    // False when the file gave the section before.
    bool Give(size_t index) {
        const bool first = !given_[index];
        given_[index] = true;
        return first;
    }
    // Whether the section's list is read element by element as it comes.
    bool Streams(size_t index) const { return sections_[index].readElement != nullptr && Ready(index); }

    void BeginList() { state_ = ListState{}; }
    void Element(size_t index, const Value& value, size_t element) {
        sections_[index].readElement(reader_, value, element, state_, sections_[index]);
    }
    void EndList(size_t index) {
        read_[index] = true;
        ReadKeptSections();
    }

    // A section's whole value (as the only field of an object): read now, or
    // kept until its turn.
    void Whole(size_t index, ValueTree&& value) {
        kept_[index] = std::move(value);
        held_[index] = true;
        ReadKeptSections();
    }

    // At the end of the text: what is kept, and the sections left out that
    // are read all the same, in the reading order; then the readings after
    // all others.
    void Finish() {
        for (size_t index : order_) {
            if (held_[index] || (!read_[index] && sections_[index].when == ReadWhen::Always)) Read(index);
        }
        for (size_t index = 0; index < sections_.size(); ++index) {
            const Section& section = sections_[index];
            if (section.readLast == nullptr) continue;
            section.readLast(reader_, Fields(Root(index).Root(), "", {section.name}), section);
        }
        reader_.OrderGenericRecords(sections_);
    }

private:
    bool Ready(size_t index) const {
        for (SectionId need : sections_[index].needs) {
            size_t needed = 0;
            if (need != SectionId::None && Find(SectionName(need), needed) && !read_[needed]) return false;
        }
        return true;
    }

    // The top-level object of the section alone (empty when not given).
    const ValueTree& Root(size_t index) const {
        return given_[index] && !kept_[index].Empty() ? kept_[index] : emptyRoot_;
    }

    // The kept sections whose turn has come, in the reading order.
    void ReadKeptSections() {
        for (size_t index : order_) {
            if (held_[index] && Ready(index)) Read(index);
        }
    }

    void Read(size_t index) {
        const Section& section = sections_[index];
        held_[index] = false;
        const Fields fields(Root(index).Root(), "", {section.name});
        if (section.read != nullptr) {
            section.read(reader_, fields, section);
        } else {
            const Value list = ReadArray(fields, section.name);
            ListState state;
            for (size_t i = 0; i < list.Size(); ++i) section.readElement(reader_, list[i], i, state, section);
        }
        read_[index] = true;
        // Read again after all others: kept until then.
        if (section.readLast == nullptr) kept_[index] = ValueTree();
    }

    ScoreFileReader& reader_;
    std::vector<Section> sections_;
    std::vector<size_t> order_;
    std::vector<bool> given_;
    std::vector<bool> read_;
    std::vector<bool> held_;
    std::vector<ValueTree> kept_;
    ValueTree emptyRoot_;
    ListState state_;
};

ScoreEvents::ScoreEvents(ScoreFileReader& reader, std::function<std::string(size_t)> locate)
    : sections_(new SectionReading(reader)), locate_(std::move(locate)) {}

ScoreEvents::~ScoreEvents() = default;

template <typename Work>
bool ScoreEvents::Guard(Work work) {
    try {
        work();
        return true;
    } catch (const Fault& fault) {
        message_ = PlaceText(fault.path) + ": " + fault.what;
    } catch (const std::exception& e) {
        message_ = std::string("cannot be read: ") + e.what();
    }
    return false;
}

template <typename Add>
bool ScoreEvents::Scalar(Add add) {
    switch (mode_) {
        case Mode::Elements: StartTree(TreeOf::Element); break;
        case Mode::Start: StartTree(TreeOf::Top); break;
        case Mode::ListStart:
            // Not a list: the section's reader reports what it is.
            StartSectionTree();
            break;
        default: break;
    }
    return !add() || TreeDone();
}

bool ScoreEvents::null() {
    return Scalar([this] { return tree_.Add(ValueType::Null); });
}
bool ScoreEvents::boolean(bool value) {
    return Scalar([&] { return tree_.Add(ValueType::Boolean, value ? 1 : 0); });
}
bool ScoreEvents::number_integer(number_integer_t value) {
    return Scalar([&] { return tree_.Add(ValueType::Integer, value); });
}
bool ScoreEvents::number_unsigned(number_unsigned_t value) {
    return Scalar([&] { return tree_.AddUnsigned(value); });
}
bool ScoreEvents::number_float(number_float_t, const string_t&) {
    return Scalar([this] { return tree_.Add(ValueType::Float); });
}
bool ScoreEvents::string(string_t& value) {
    return Scalar([&] { return tree_.AddString(value); });
}
bool ScoreEvents::binary(binary_t&) {
    return Scalar([this] { return tree_.Add(ValueType::Other); });
}

bool ScoreEvents::Open(ValueType container) {
    switch (mode_) {
        case Mode::Start:
            topIsObject_ = container == ValueType::Object;
            if (topIsObject_) {
                mode_ = Mode::Fields;
                return true;
            }
            StartTree(TreeOf::Top);
            break;
        case Mode::ListStart:
            if (container == ValueType::Array) {
                mode_ = Mode::Elements;
                element_ = 0;
                sections_->BeginList();
                return true;
            }
            StartSectionTree();
            break;
        case Mode::Elements: StartTree(TreeOf::Element); break;
        default: break;
    }
    return !tree_.Open(container) || TreeDone();
}

bool ScoreEvents::Close() {
    switch (mode_) {
        case Mode::Fields: mode_ = Mode::Done; return true;
        case Mode::Elements: mode_ = Mode::Fields; return Guard([&] { sections_->EndList(section_); });
        default: return !tree_.Close() || TreeDone();
    }
}

bool ScoreEvents::TreeDone() {
    switch (treeOf_) {
        case TreeOf::Top: mode_ = Mode::Done; return true;
        case TreeOf::Section: mode_ = Mode::Fields; return Guard([&] { sections_->Whole(section_, tree_.Take()); });
        case TreeOf::Element:
            mode_ = Mode::Elements;
            return Guard([&] { sections_->Element(section_, tree_.Tree().Root(), element_++); });
    }
    return true;
}

bool ScoreEvents::key(string_t& name) {
    if (mode_ == Mode::Fields) return Guard([&] { TopKey(name); });
    if (tree_.Key(name)) return true;
    const Fault fault = tree_.KeyGivenTwice(name);
    message_ = PlaceText(TreeBase() + fault.path) + ": " + fault.what;
    return false;
}

void ScoreEvents::TopKey(const std::string& name) {
    if (!sections_->Find(name, section_)) Fail("", "unknown field " + Quoted(name));
    key_ = name;
    if (!sections_->Give(section_)) Fail(PendingPlace(), "field " + Quoted(name) + " is given twice");
    if (sections_->Streams(section_)) {
        mode_ = Mode::ListStart;
        return;
    }
    StartSectionTree();
}

void ScoreEvents::StartTree(TreeOf of) {
    mode_ = Mode::Tree;
    treeOf_ = of;
    tree_.Start();
}

void ScoreEvents::StartSectionTree() {
    mode_ = Mode::Tree;
    treeOf_ = TreeOf::Section;
    tree_.StartField(key_);
}

std::string ScoreEvents::TreeBase() const {
    return treeOf_ == TreeOf::Element ? ElementPath(sections_->At(section_), element_) : std::string();
}

std::string ScoreEvents::PendingPlace() const {
    switch (mode_) {
        case Mode::Start:
        case Mode::Done: return std::string();
        case Mode::Tree: return TreeBase() + tree_.PendingPath();
        case Mode::Elements: return ElementPath(sections_->At(section_), element_);
        default: return "/" + PointerStep(key_);
    }
}

bool ScoreEvents::parse_error(std::size_t position, const std::string&, const ordered_json::exception& error) {
    std::string message = ParserMessage(error.what());
    // Syntax errors carry their line and column; a number that does not
    // fit (1e400) carries neither, so the place is added here.
    if (message.rfind("parse error", 0) != 0) {
        const std::string place = PendingPlace();
        message = "parse error at " + locate_(position) + ", at " +
                  (place.empty() ? std::string("the top level") : place) + ": " + message;
    }
    message_ = "not a JSON document: " + message;
    return false;
}

bool ScoreEvents::Finish() {
    return Guard([&] {
        if (!topIsObject_) Fields(tree_.Tree().Root(), "", {});
        sections_->Finish();
    });
}

}  // namespace scorefile
