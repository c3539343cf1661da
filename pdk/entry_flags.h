// The bits of an entry record's flag words and of a note record's flag word,
// as the framework tests and sets them. Bits not named here are never tested
// and, apart from the copy mask below, never changed.
#ifndef PDK_ENTRY_FLAGS_H
#define PDK_ENTRY_FLAGS_H

#include <cstdint>

// Entry flag word (EXENTRY::flags).
constexpr uint32_t ENTRYFLAG_STEM_UP = 0x00000001u;
// The entry starts a beam group ("Beam/Beat").
constexpr uint32_t ENTRYFLAG_BEAM_BEAT = 0x00000800u;
// The entry carries special alterations of its notes' pitches.
constexpr uint32_t ENTRYFLAG_SPECIAL_ALTS = 0x00001000u;
// The entry starts at least one tuplet.
constexpr uint32_t ENTRYFLAG_TUPLET = 0x00080000u;
// The entry carries articulations (records of NX_TAG_ARTICULATION keyed by
// its entry number). The host keeps it; a run that reads articulations tests
// it first and asks nothing more of an entry without it.
constexpr uint32_t ENTRYFLAG_ARTICULATION = 0x00200000u;
// The entry carries note details (records keyed by the entry and a note).
constexpr uint32_t ENTRYFLAG_NOTE_DETAIL = 0x00400000u;
// The entry carries a placeholder note record although it has no note.
constexpr uint32_t ENTRYFLAG_PLACEHOLDER_NOTE = 0x01000000u;
// A note entry rather than a rest.
constexpr uint32_t ENTRYFLAG_IS_NOTE = 0x40000000u;

// A copied entry keeps only these flag bits: the others mark records that are
// attached to the old entry number.
constexpr uint32_t ENTRYFLAG_COPY_KEEP = 0xFF85AB3Fu;
static_assert((~ENTRYFLAG_COPY_KEEP & (ENTRYFLAG_SPECIAL_ALTS | ENTRYFLAG_TUPLET | ENTRYFLAG_ARTICULATION |
                                       ENTRYFLAG_NOTE_DETAIL)) ==
                  (ENTRYFLAG_SPECIAL_ALTS | ENTRYFLAG_TUPLET | ENTRYFLAG_ARTICULATION | ENTRYFLAG_NOTE_DETAIL),
              "a copy drops the marks of attached records");

// Second entry flag word (EXENTRY::flags2): cleared when an entry is copied.
constexpr uint16_t ENTRYFLAG2_COPY_CLEARED = 0x0020u;

// Note flag word (NX_NOTE_RECORD::flags).
// Set in every note record the framework creates, and in a rest's placeholder.
constexpr uint32_t NOTEFLAG_NEW = 0x80000000u;
// The note is tied to the next.
constexpr uint32_t NOTEFLAG_TIE = 0x40000000u;
// The note shows its accidental.
constexpr uint32_t NOTEFLAG_ACCIDENTAL = 0x01000000u;
// Copy of the low five bits of the note ID.
constexpr uint32_t NOTEFLAG_ID_COPY_MASK = 0x001F0000u;
// Where the copy of the note ID starts in the flag word.
constexpr int NOTEFLAG_ID_COPY_SHIFT = 16;

#endif
