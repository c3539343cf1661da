/*
 * Wraps the substitute host's record and frame handlers with checks that note protocol breaches
 * and count writes. InstallProtocolMonitor saves the handlers it finds in the single static
 * Monitor and puts the Monitored functions in their place. Each of those functions judges its call
 * against the current document and the run's rules. Except for a forbidden frame save, each then
 * forwards the call to the saved handler. Breaches and write counts build up in the same Monitor
 * until the next install clears them.
 */
#include "validate/protocol_monitor.h"

#include <cstring>

#include "cli/text_format.h"
#include "documents/scorefile/score_file.h"
#include "simhost/document.h"

namespace validate {

namespace {

// All of the monitor's state: the handlers it forwards to, the run's rules, the breach texts in
// call order, and the write counts.
struct Monitor {
    simhost::Handlers inner;
    ProtocolRules rules;
    std::vector<std::string> breaches;
    ProtocolWrites writes;
};

// A function-local static, so the handlers reach it without taking an argument.
Monitor& TheMonitor() {
    static Monitor monitor;
    return monitor;
}

void Breach(const std::string& call, const std::string& arguments, const std::string& what) {
    TheMonitor().breaches.push_back(call + "(" + arguments + "): " + what);
}

const std::vector<uint8_t>* Stored(uint32_t tag, const void* key) {
    return simhost::CurrentDocument().records.Find(tag, *static_cast<const _dataid*>(key));
}

// The size of a record whose layout the host knows; 0 for the others.
int32_t LayoutSize(uint32_t tag) {
    // Only these three tags have their size checked; any other tag returns 0, which JudgeSize
    // accepts at any size.
    if (tag == NX_TAG_ARTICULATION) return static_cast<int32_t>(sizeof(EDTArticulation));
    if (tag == NX_TAG_ARTICULATION_DEF) return static_cast<int32_t>(sizeof(EDTArticulationDef));
    if (tag == NX_TAG_TUPLET_DEF) return static_cast<int32_t>(sizeof(EXTUPLET::definition));
    return 0;
}

// The record's words for a report: its key, and the size written when there is one.
std::string Arguments(uint32_t tag, const void* key, const int32_t* size = nullptr) {
    std::string text = key == nullptr ? "record '" + scorefile::TagText(tag) + "', no key" : RecordKeyText(tag, key);
    if (size != nullptr) text += cli::Format(", %d bytes", static_cast<int>(*size));
    return text;
}

// A write whose size the record's layout does not have.
bool JudgeSize(const char* call, uint32_t tag, const void* key, int32_t size) {
    // An articulation write two bytes longer than sizeof(EDTArticulation) is a breach, and its
    // text names the layout's size.
    const int32_t layout = LayoutSize(tag);
    if (layout == 0 || size == layout) return true;
    Breach(call, Arguments(tag, key, &size),
           cli::Format("a record of '%s' has %d bytes", scorefile::TagText(tag).c_str(), layout));
    return false;
}

int16_t MonitoredLoadEData(uint32_t tag, void* key, void* buffer, int32_t* size, uint32_t version) {
    // These breaches are only noted: the call is forwarded either way, and loading a missing
    // record is no breach.
    if (key == nullptr) Breach("NX_LoadEData", Arguments(tag, key), "no record named");
    if (key != nullptr && buffer != nullptr && size == nullptr)
        Breach("NX_LoadEData", Arguments(tag, key), "a buffer but no size");
    return TheMonitor().inner.NX_LoadEData(tag, key, buffer, size, version);
}

int16_t MonitoredSaveEData(uint32_t tag, void* key, void* buffer, int32_t size, uint32_t version) {
    Monitor& monitor = TheMonitor();
    // The record is looked up only when there is a key, since Stored reads through it.
    const std::vector<uint8_t>* stored = key == nullptr ? nullptr : Stored(tag, key);
    if (stored == nullptr) {
        Breach("NX_SaveEData", Arguments(tag, key, &size), "no such record");
    } else if (size < 0 || static_cast<size_t>(size) < stored->size()) {
        // A save shorter than the record cuts off what the plug-in never read.
        Breach("NX_SaveEData", Arguments(tag, key, &size),
               cli::Format("shorter than the stored record of %u bytes", static_cast<unsigned>(stored->size())));
    } else {
        // The layout is judged only after the earlier checks pass, so one call notes at most one
        // breach.
        JudgeSize("NX_SaveEData", tag, key, size);
    }
    // Counted whether or not a breach was noted, and the save reaches the inner handler either
    // way.
    ++monitor.writes.saves;
    return monitor.inner.NX_SaveEData(tag, key, buffer, size, version);
}

int16_t MonitoredCreateEData(uint32_t tag, void* key, void* buffer, int32_t size, uint32_t version) {
    Monitor& monitor = TheMonitor();
    // A call without a key is judged first; without createsAny, the tag must then equal createTag.
    if (key == nullptr) {
        Breach("NX_CreateEData", Arguments(tag, key, &size), "no key to write the new record's into");
    } else if (!monitor.rules.createsAny && tag != monitor.rules.createTag) {
        Breach("NX_CreateEData", Arguments(tag, key, &size), "the run creates no such record");
    } else {
        JudgeSize("NX_CreateEData", tag, key, size);
    }
    ++monitor.writes.creates;
    return monitor.inner.NX_CreateEData(tag, key, buffer, size, version);
}

int16_t MonitoredDeleteEData(uint32_t tag, void* key, uint32_t version) {
    Monitor& monitor = TheMonitor();
    // The null check comes first so that Stored never reads through a null key.
    if (key == nullptr || Stored(tag, key) == nullptr) Breach("NX_DeleteEData", Arguments(tag, key), "no such record");
    ++monitor.writes.deletes;
    return monitor.inner.NX_DeleteEData(tag, key, version);
}

EXTGF2005a* MonitoredLoadTGF(uint16_t first, int16_t slot, int16_t measure, int16_t layer, int16_t mode,
                             uint32_t version) {
    // Slot 0 (or below) is the host's answer for a staff it does not have:
    // asking for its frame is a request the plug-in knows to be invalid.
    if (slot < 1)
        Breach("NX_LoadTGF", cli::Format("slot %d, measure %d, layer %d", slot, measure, layer), "no such staff");
    return TheMonitor().inner.NX_LoadTGF(first, slot, measure, layer, mode, version);
}

int16_t MonitoredSaveTGF(EXTGF2005a* frame, uint32_t version) {
    Monitor& monitor = TheMonitor();
    // Counted before the rules check, so a refused save still counts.
    ++monitor.writes.saves;
    if (!monitor.rules.savesCells) {
        Breach("NX_SaveTGF", frame == nullptr ? "no frame" : cli::Format("the frame of measure %d", frame->meas),
               "the run saves no cell");
        // A forbidden save is not forwarded and answers 0.
        return 0;
    }
    return monitor.inner.NX_SaveTGF(frame, version);
}

}  // namespace

void InstallProtocolMonitor(const ProtocolRules& rules) {
    Monitor& monitor = TheMonitor();
    monitor.breaches.clear();
    monitor.writes = ProtocolWrites{};
    monitor.rules = rules;
    simhost::Handlers& handlers = simhost::GetHandlers();
    // The handlers in place now become the ones the Monitored functions forward to, so whatever
    // was installed before keeps doing the work.
    monitor.inner = handlers;
    handlers.NX_LoadEData = MonitoredLoadEData;
    handlers.NX_SaveEData = MonitoredSaveEData;
    handlers.NX_CreateEData = MonitoredCreateEData;
    handlers.NX_DeleteEData = MonitoredDeleteEData;
    handlers.NX_LoadTGF = MonitoredLoadTGF;
    handlers.NX_SaveTGF = MonitoredSaveTGF;
}

const std::vector<std::string>& ProtocolBreaches() { return TheMonitor().breaches; }

const ProtocolWrites& ProtocolWriteCounts() { return TheMonitor().writes; }

std::string RecordKeyText(uint32_t tag, const void* key) {
    // Only the layout's bytes name a record (4 or 6); the caller's key may
    // be no longer than those.
    const simhost::KeyLayout layout = simhost::CurrentDocument().records.LayoutOf(tag);
    _dataid id{};
    // Only that many bytes are read from the caller's key; the rest of the zeroed id stays 0.
    memcpy(&id, key, layout == simhost::KeyLayout::Other ? 4 : 6);
    // The same id is read through whichever member matches the tag's layout.
    if (layout == simhost::KeyLayout::EntryDetail) {
        return cli::Format("record '%s' of entry %d, incidence %d", scorefile::TagText(tag).c_str(),
                           static_cast<int>(id.entryDetail.entryNumber), id.entryDetail.inci);
    }
    if (layout == simhost::KeyLayout::Detail) {
        return cli::Format("record '%s' %u/%u, incidence %d", scorefile::TagText(tag).c_str(), id.detail.cmper1,
                           id.detail.cmper2, id.detail.inci);
    }
    return cli::Format("record '%s' %u, incidence %d", scorefile::TagText(tag).c_str(), id.other.cmper, id.other.inci);
}

}  // namespace validate
