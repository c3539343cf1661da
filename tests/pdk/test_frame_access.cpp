// CleanTGF over frames built in the test, and the write-side wrappers that
// run it before the host sees the frame.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "pdk/frame_access.h"
#include "simhost/simhost.h"
#include "test_records.h"

using simhost::Callback;

namespace {

// Marked as a note entry, with the count raised once per ID given.
EXENTRY EntryWithNoteIDs(std::initializer_list<int16_t> ids) {
    EXENTRY entry{};
    entry.flags = ENTRYFLAG_IS_NOTE;
    for (int16_t id : ids) entry.notes[entry.noteCount++].noteID = id;
    return entry;
}

// A slot counts as cleared only if all its bytes equal a zero-initialized note record.
bool SlotIsZero(const EXENTRY& entry, int slot) {
    static const NX_NOTE_RECORD zero{};
    return memcmp(&entry.notes[slot], &zero, sizeof zero) == 0;
}

class CleanTGFTest : public ::testing::Test {
protected:
    // CanAddNoteRecordToRests is global, so it is put back to true after each test to keep a test
    // that turns it off from leaking.
    void TearDown() override { CanAddNoteRecordToRests = true; }
};

struct RenumberCase {
    std::vector<int16_t> before;
    std::vector<int16_t> after;
};

class CleanTGFRenumbering : public CleanTGFTest, public ::testing::WithParamInterface<RenumberCase> {};

}  // namespace

TEST_P(CleanTGFRenumbering, GivesEveryNoteAnIDOfItsOwn) {
    EXENTRY entry{};
    for (int16_t id : GetParam().before) entry.notes[entry.noteCount++].noteID = id;
    TestFrame frame({entry});
    CleanTGF(&frame.header);
    EXPECT_EQ(NoteIDs(frame.entry(0)), GetParam().after);
}

// A zero or repeated ID takes one above the highest ID, and the note holding an ID last keeps it:
// {2, 5, 2} becomes {6, 5, 2}. Negative IDs are kept. Once the highest is 32767, the smallest free
// positive ID is used: {32766, 0, 0} becomes {32766, 32767, 1}.
INSTANTIATE_TEST_SUITE_P(Cases, CleanTGFRenumbering,
                         ::testing::Values(RenumberCase{{0, 0}, {1, 2}}, RenumberCase{{3, 3}, {4, 3}},
                                           RenumberCase{{2, 5, 2}, {6, 5, 2}},
                                           RenumberCase{{7, 0, 7, 7}, {8, 9, 10, 7}}, RenumberCase{{-4, 0}, {-4, 1}},
                                           // Past the 16-bit range: the smallest free positive ID, never a wrap.
                                           RenumberCase{{32767, 0}, {32767, 1}},
                                           RenumberCase{{32767, 32767}, {1, 32767}},
                                           RenumberCase{{1, 32767, 0, 0}, {1, 32767, 2, 3}},
                                           RenumberCase{{32766, 0, 0}, {32766, 32767, 1}}));

TEST_F(CleanTGFTest, CopiesTheLowFiveBitsOfTheIDIntoTheNoteFlags) {
    EXENTRY entry = EntryWithNoteIDs({33, 31});
    entry.notes[0].flags = 0xC01F0001u;
    entry.notes[1].flags = 0x00000000u;
    TestFrame frame({entry});
    CleanTGF(&frame.header);
    // The ID's low five bits replace bits 16 to 20 and nothing else: 33 puts 1 there, turning
    // 0xC01F0001 into 0xC0010001, and 31 puts 0x1F there.
    EXPECT_EQ(pdk::Unpacked(frame.entry(0).notes[0].flags), 0xC0010001u);
    EXPECT_EQ(pdk::Unpacked(frame.entry(0).notes[1].flags), 0x001F0000u);
}

TEST_F(CleanTGFTest, ClearsTheNoteSlotsAboveTheNoteCount) {
    EXENTRY three = EntryWithNoteIDs({1, 2, 3});
    EXENTRY twelve = EntryWithNoteIDs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // Junk in every slot above the count, which must come out zeroed.
    for (int slot = 3; slot < NX_MAX_NOTES; ++slot) three.notes[slot] = {5, 5, 5, 5u};
    TestFrame frame({three, twelve});
    CleanTGF(&frame.header);
    for (int slot = 0; slot < NX_MAX_NOTES; ++slot) {
        EXPECT_EQ(SlotIsZero(frame.entry(0), slot), slot >= 3) << slot;
        EXPECT_FALSE(SlotIsZero(frame.entry(1), slot)) << slot;
    }
}

// An entry without the note flag is a rest; the switch decides whether it gets one blank new note
// or none.
TEST_F(CleanTGFTest, RestsGetAPlaceholderNoteWhileTheSwitchIsOn) {
    for (bool placeholder : {true, false}) {
        SCOPED_TRACE(placeholder);
        CanAddNoteRecordToRests = placeholder;
        EXENTRY rest{};
        rest.notes[0] = {1, 2, 3, 4u};
        TestFrame frame({rest});
        CleanTGF(&frame.header);
        const EXENTRY& cleaned = frame.entry(0);
        EXPECT_EQ(pdk::Unpacked(cleaned.noteCount), placeholder ? 1 : 0);
        EXPECT_EQ((cleaned.flags & ENTRYFLAG_PLACEHOLDER_NOTE) != 0, placeholder);
        EXPECT_EQ(pdk::Unpacked(cleaned.notes[0].flags), placeholder ? NOTEFLAG_NEW : 0u);
        EXPECT_EQ(pdk::Unpacked(cleaned.notes[0].noteID), 0);
        EXPECT_EQ(pdk::Unpacked(cleaned.notes[0].displacement), 0);
        for (int slot = 1; slot < NX_MAX_NOTES; ++slot) EXPECT_TRUE(SlotIsZero(cleaned, slot));
    }
}

// A null frame, a count of 0 or -1, or a null entry array with a count must pass without touching
// anything.
TEST_F(CleanTGFTest, LeavesFramesWithoutEntriesAlone) {
    CleanTGF(nullptr);
    for (int16_t count : {int16_t{0}, int16_t{-1}}) {
        TestFrame frame({EntryWithNoteIDs({0, 0})});
        frame.header.entryCount = count;
        CleanTGF(&frame.header);
        EXPECT_EQ(NoteIDs(frame.entry(0)), (std::vector<int16_t>{0, 0}));
    }
    TestFrame noArray({});
    noArray.header.entries = nullptr;
    noArray.header.entryCount = 3;
    CleanTGF(&noArray.header);
}

TEST_F(CleanTGFTest, NoteCountsOutsideTheTwelveSlotsStayInsideTheRecord) {
    // The twelfth ID is 0 and becomes 12, one above the highest.
    EXENTRY tooMany = EntryWithNoteIDs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0});
    tooMany.noteCount = 200;
    // Fields after the note slots must come out unchanged, which shows the clamped count kept the
    // writes inside the record.
    tooMany.durationPos = 0x11223344;
    tooMany.clef = 0x5566;
    EXENTRY negative = EntryWithNoteIDs({});
    negative.noteCount = -5;
    negative.notes[0].noteID = 9;
    TestFrame frame({tooMany, negative});
    CleanTGF(&frame.header);
    EXPECT_EQ(pdk::Unpacked(frame.entry(0).noteCount), NX_MAX_NOTES);
    EXPECT_EQ(pdk::Unpacked(frame.entry(0).notes[11].noteID), 12);
    EXPECT_EQ(pdk::Unpacked(frame.entry(0).durationPos), 0x11223344);
    EXPECT_EQ(pdk::Unpacked(frame.entry(0).clef), 0x5566);
    // A negative count means no notes: the entry becomes a rest with its placeholder.
    EXPECT_EQ(pdk::Unpacked(frame.entry(1).noteCount), 1);
    EXPECT_EQ(pdk::Unpacked(frame.entry(1).notes[0].noteID), 0);
    EXPECT_EQ(pdk::Unpacked(frame.entry(1).notes[0].flags), NOTEFLAG_NEW);
}

// Each write-side wrapper cleans the frame before the host receives it.
namespace {

// Captureless handlers cannot capture, so they report the first note ID the host received here; -1
// means no call arrived.
int16_t g_idSeenByHost = -1;

void SeeFrame(const EXTGF2005a* frame) { g_idSeenByHost = frame->entries[0].notes[0].noteID; }

// A wrapper under test: which callback it counts as, a handler to install and the wrapped call to
// make.
struct WriteWrapper {
    Callback callback;
    void (*install)(simhost::Handlers&);
    void (*call)(EXTGF2005a*);
};

const WriteWrapper kWriteWrappers[] = {
    {Callback::NX_SaveTGF,
     [](simhost::Handlers& h) { h.NX_SaveTGF = [](EXTGF2005a* f, uint32_t) -> int16_t { return SeeFrame(f), 1; }; },
     [](EXTGF2005a* f) { NX_SaveTGF(f, NOTAVO_FRAMEWORK_VERSION); }},
    {Callback::NX_InsertEXENTRY,
     [](simhost::Handlers& h) {
         // Records what the host received and answers 1.
         h.NX_InsertEXENTRY = [](EXTGF2005a* f, int16_t, int16_t, uint32_t) -> int16_t { return SeeFrame(f), 1; };
     },
     [](EXTGF2005a* f) { NX_InsertEXENTRY(f, 0, 1, NOTAVO_FRAMEWORK_VERSION); }},
    {Callback::NX_DeleteEXENTRY,
     [](simhost::Handlers& h) {
         h.NX_DeleteEXENTRY = [](EXTGF2005a* f, int16_t, int16_t, uint32_t) -> int16_t { return SeeFrame(f), 1; };
     },
     [](EXTGF2005a* f) { NX_DeleteEXENTRY(f, 0, 1, NOTAVO_FRAMEWORK_VERSION); }},
    {Callback::NX_ReduceEntries,
     [](simhost::Handlers& h) {
         h.NX_ReduceEntries = [](EXTGF2005a* f, uint32_t, uint32_t) -> int16_t { return SeeFrame(f), 1; };
     },
     [](EXTGF2005a* f) { NX_ReduceEntries(f, 0, NOTAVO_FRAMEWORK_VERSION); }},
};

}  // namespace

TEST(FrameWrappers, WriteSideWrappersCleanTheFrameFirst) {
    for (const WriteWrapper& wrapper : kWriteWrappers) {
        SCOPED_TRACE(pdk::CallbackName(wrapper.callback));
        simhost::Reset();
        wrapper.install(simhost::GetHandlers());
        TestFrame frame({EntryWithNoteIDs({0})});
        g_idSeenByHost = -1;
        wrapper.call(&frame.header);
        // The frame went out with ID 0; seeing 1 proves the wrapper cleaned it before the host got
        // it.
        EXPECT_EQ(g_idSeenByHost, 1);
        EXPECT_EQ(simhost::CountCalls(wrapper.callback), 1u);
    }
}

TEST(FrameWrappers, LoadingDoesNotClean) {
    simhost::Reset();
    // Static so the captureless handler can return it.
    static TestFrame frame({EntryWithNoteIDs({0, 0})});
    simhost::GetHandlers().NX_LoadTGF = [](uint16_t, int16_t, int16_t, int16_t, int16_t, uint32_t) {
        return &frame.header;
    };
    EXTGF2005a* loaded = NX_LoadTGF(0, 1, 1, 0, 1, NOTAVO_FRAMEWORK_VERSION);
    ASSERT_EQ(loaded, &frame.header);
    // The duplicate zero IDs survive, so loading hands the host's frame back uncleaned.
    EXPECT_EQ(NoteIDs(loaded->entries[0]), (std::vector<int16_t>{0, 0}));
}
