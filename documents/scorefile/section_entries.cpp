// Entries and notes: "cells", the entries of each measure, staff and layer,
// with their notes and (section_articulations.cpp) their articulations.
#include <limits>

#include "pdk/entry_flags.h"
#include "sections.h"

namespace scorefile {

namespace {

// Articulation records are handed out per entry here. Any left unmarked fall to the generic
// records section.
const uint32_t kEntryTags[] = {NX_TAG_ARTICULATION};

// Where an entry was read: its cell's index and its own (ScoreFileReader::entries).
uint64_t EntryLocation(size_t cell, size_t entry) { return (uint64_t{cell} << 32) | entry; }
// The high 32 bits hold the cell index and the low 32 bits the entry index. For example, cell 2,
// entry 5 gives (2 << 32) | 5, which reads back as ".../2/entries/5".
std::string EntryPath(uint64_t location) {
    return ElementPath(kCellsSection, static_cast<size_t>(location >> 32)) + "/entries/" +
           std::to_string(location & 0xFFFFFFFFu);
}

// An entry, into `entry` (all zeros); its faults name places from the entry
// (Within).
// The fields of the objects a score holds most of: each with a key bit of
// its own, so that reading them compares no keys.
constexpr std::string_view kEntryFields[] = {"number", "duration", "position", "flags",
                                             "flags2", "clef",     "notes",    "articulations"};
constexpr std::string_view kNoteFields[] = {"displacement", "raiseLower", "id", "flags"};
constexpr std::string_view kCellFields[] = {"measure", "staff", "layer", "entries"};
// Checked at compile time for all three field lists.
static_assert(DistinctKeyBits(kEntryFields) && DistinctKeyBits(kNoteFields) && DistinctKeyBits(kCellFields));

void ReadEntry(ScoreFileReader& reader, const Value& value, uint64_t location, EXENTRY& entry) {
    // The path is empty because Within in the caller supplies the entry's place for any fault.
    Fields fields(value, std::string(), kEntryFields);
    entry.entryNumber = static_cast<int32_t>(ReadRange(fields, "number", 1, std::numeric_limits<int32_t>::max()));
    uint64_t earlier = 0;
    // reader.entries maps each entry number to where it was read, so a duplicate is caught across
    // all cells and its error names the first place.
    if (!reader.entries.Add(entry.entryNumber, location, earlier)) {
        Fail(fields.PathOf("number"),
             "entry number " + std::to_string(entry.entryNumber) + " is already used at " + EntryPath(earlier));
    }
    // Duration and position are required; the remaining fields default to 0.
    entry.duration = ReadField<int16_t>(fields, "duration");
    entry.durationPos = ReadField<int32_t>(fields, "position");
    entry.flags2 = ReadOptionalField<uint16_t>(fields, "flags2", 0);
    entry.clef = ReadOptionalField<int16_t>(fields, "clef", 0);

    size_t noteCount = 0;
    if (fields.Has("notes")) {
        const Value notes = ReadArray(fields, "notes");
        // The count is checked before any note is written into entry.notes.
        if (notes.Size() > static_cast<size_t>(NX_MAX_NOTES)) {
            Fail(fields.PathOf("notes"), "an entry has at most " + std::to_string(NX_MAX_NOTES) + " notes, found " +
                                             std::to_string(notes.Size()));
        }
        for (size_t i = 0; i < notes.Size(); ++i) {
            Within([&] { return fields.PathOf("notes") + "/" + std::to_string(i); },
                   [&] {
                       Fields note(notes[i], std::string(), kNoteFields);
                       // Each absent note field reads as 0.
                       entry.notes[i].displacement = ReadOptionalField<int16_t>(note, "displacement", 0);
                       entry.notes[i].raiseLower = ReadOptionalField<int16_t>(note, "raiseLower", 0);
                       entry.notes[i].noteID = ReadOptionalField<int16_t>(note, "id", 0);
                       entry.notes[i].flags = ReadOptionalField<uint32_t>(note, "flags", 0);
                   });
        }
        noteCount = notes.Size();
    }
    entry.noteCount = static_cast<int16_t>(noteCount);

    size_t articulationCount = 0;
    if (fields.Has("articulations")) {
        const Value articulations = ReadArray(fields, "articulations");
        // Capped at 32767 so that every index fits the int16_t incidence.
        if (articulations.Size() > 32767) Fail(fields.PathOf("articulations"), "too many articulations");
        for (size_t i = 0; i < articulations.Size(); ++i) {
            Within([&] { return fields.PathOf("articulations") + "/" + std::to_string(i); },
                   [&] {
                       // Each articulation becomes its own record, keyed by the entry number and
                       // its index in the list.
                       ReadEntryArticulation(reader, articulations[i], std::string(), entry.entryNumber,
                                             static_cast<int16_t>(i));
                   });
        }
        articulationCount = articulations.Size();
    }

    // Read last, once the counts are known. For example, 2 notes and no articulations give
    // ENTRYFLAG_IS_NOTE only. A given "flags" replaces the derived value entirely.
    uint32_t derivedFlags =
        (noteCount > 0 ? ENTRYFLAG_IS_NOTE : 0u) | (articulationCount > 0 ? ENTRYFLAG_ARTICULATION : 0u);
    entry.flags = ReadOptionalField<uint32_t>(fields, "flags", derivedFlags);
}

// The cell's measure, staff and layer as one key, for cells given twice.
uint64_t CellKeyValue(int16_t measure, int16_t staff, int16_t layer) {
    // Bits 32-47 hold the measure, 16-31 the staff and 0-15 the layer. For example, measure 3,
    // staff 2, layer 1 give 0x000000030002 0001 without the gap: 0x0000000300020001.
    return (uint64_t{static_cast<uint16_t>(measure)} << 32) | (uint64_t{static_cast<uint16_t>(staff)} << 16) |
           static_cast<uint16_t>(layer);
}

void ReadCell(ScoreFileReader& reader, const Value& value, size_t index, ListState& state, const Section& section) {
    simhost::Document& document = reader.document;
    Fields cell(value, ElementPath(section, index), kCellFields);
    // Measures, staves and layers are read before cells, so all three checks below have their
    // bounds.
    auto measure = static_cast<int16_t>(ReadRange(cell, "measure", 1, document.measureCount));
    auto staff = ReadField<int16_t>(cell, "staff");
    if (!reader.HasStaff(staff)) Fail(cell.PathOf("staff"), StaffNotInStaves(staff));
    // The layer must index shownLayers, from 0 to size - 1.
    auto layer =
        static_cast<int16_t>(ReadRange(cell, "layer", 0, static_cast<int64_t>(document.shownLayers.size()) - 1));
    size_t earlier = 0;
    if (!state.seen.Add(CellKeyValue(measure, staff, layer), index, earlier)) {
        Fail(cell.Path(), "this measure, staff and layer are already at " + ElementPath(section, earlier));
    }

    std::vector<EXENTRY>& entries = document.entries.Entries(measure, staff, layer);
    const Value list = ReadArray(cell, "entries");
    // Reserving once avoids repeated reallocation while entries are added one at a time.
    entries.reserve(entries.size() + list.Size());
    for (size_t j = 0; j < list.Size(); ++j) {
        // Read where it stays; a fault ends the whole reading, entries and all.
        EXENTRY& entry = entries.emplace_back();
        Within([&] { return cell.PathOf("entries") + "/" + std::to_string(j); },
               [&] { ReadEntry(reader, list[j], EntryLocation(index, j), entry); });
    }
}

ordered_json Entry(ScoreFileWriter& writer, const EXENTRY& record) {
    ordered_json entry;
    entry["number"] = pdk::Unpacked(record.entryNumber);
    entry["duration"] = pdk::Unpacked(record.duration);
    entry["position"] = pdk::Unpacked(record.durationPos);
    // Flags are always written, in hexadecimal, so reading keeps them as they are instead of
    // deriving them again.
    entry["flags"] = HexNumber(record.flags);
    if (record.flags2 != 0) entry["flags2"] = pdk::Unpacked(record.flags2);
    if (record.clef != 0) entry["clef"] = pdk::Unpacked(record.clef);
    int16_t noteCount = record.noteCount;
    if (noteCount > 0) {
        ordered_json notes = ordered_json::array();
        // Bounded by NX_MAX_NOTES as well, even when noteCount is larger.
        for (int16_t i = 0; i < noteCount && i < NX_MAX_NOTES; ++i) {
            ordered_json note;
            note["displacement"] = pdk::Unpacked(record.notes[i].displacement);
            note["raiseLower"] = pdk::Unpacked(record.notes[i].raiseLower);
            note["id"] = pdk::Unpacked(record.notes[i].noteID);
            note["flags"] = HexNumber(record.notes[i].flags);
            notes.push_back(note);
        }
        entry["notes"] = notes;
    }
    // Articulation records of an entry numbered 0 belong to no entry.
    if (record.entryNumber != 0) {
        // EntryArticulations marks each record it writes, so the generic records section skips
        // them.
        ordered_json articulations = EntryArticulations(writer, record.entryNumber);
        if (!articulations.empty()) entry["articulations"] = articulations;
    }
    return entry;
}

// The cells by measure, staff and layer; each entry is printed as it is made.
void WriteCells(ScoreFileWriter& writer, JsonWriter& out, const Section& section) {
    out.Key(section.name);
    out.BeginArray();
    // Cells are written in the container's own iteration order.
    for (const auto& cell : writer.document.entries.cells) {
        out.BeginObject();
        out.Key("measure");
        out.Value(std::get<0>(cell.first));
        out.Key("staff");
        out.Value(std::get<1>(cell.first));
        out.Key("layer");
        out.Value(std::get<2>(cell.first));
        out.Key("entries");
        out.BeginArray();
        // Each entry is built and printed one at a time, so the whole list is never held in
        // memory.
        for (const EXENTRY& record : cell.second.entries) out.Value(Entry(writer, record));
        out.End();
        out.End();
    }
    out.End();
}

}  // namespace

// Needs measures, staves and shown layers, because ReadCell checks each cell against all three.
const Section kCellsSection = {
    "cells",    ReadWhen::Given,  {SectionId::Measures, SectionId::Staves, SectionId::ShownLayers},
    nullptr,    ReadCell,         nullptr,
    WriteCells, Tags(kEntryTags), nullptr};

}  // namespace scorefile
