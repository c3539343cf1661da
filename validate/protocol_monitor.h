// The host's judge of a plug-in's calls, shared by notavo-validate and the
// tests' fault sweeps (tests/host_sweep.h).
//
// InstallProtocolMonitor puts a judge in front of the record and frame
// handlers of the substitute host (simhost::GetHandlers) and keeps the
// handlers it found to do the work. Every call that reaches a handler is
// judged against the document before it runs; a call that the fault plan
// fails never reaches a handler and is not judged. A call the host cannot
// honour as the plug-in meant it is a breach, noted with the call, its
// arguments and the record (for an entry's details, the entry) it names:
// - NX_SaveEData or NX_DeleteEData of a record the document does not hold
//   (the plug-in works on a record that is not there: a wrong incidence
//   after the host renumbered an entry's details, for one);
// - NX_SaveEData shorter than the stored record (it cuts off bytes the
//   plug-in never read);
// - NX_SaveEData or NX_CreateEData with a size that the layout of a known
//   record (articulation, articulation definition, tuplet definition) does
//   not have;
// - any of them, or NX_LoadEData, without a key, and NX_LoadEData with a
//   buffer but no size;
// - NX_LoadTGF of slot 0 or below: the host's answer for a staff it does not
//   have, passed back as if it were one;
// - by the rules of a run: NX_CreateEData of a tag the run creates no
//   records of, NX_SaveTGF from a run that saves no cell.
// A load of a record that is not there is no breach: it is how a plug-in
// asks whether the record exists, and it answers 0. Frames used after they
// were freed are recorded by the host itself (simhost::FrameViolations).
//
// The monitor also counts the writes that reached the host: saves (records
// and cells), creates and deletes, so that a check can say how much of a
// plug-in's work it saw.
#ifndef VALIDATE_PROTOCOL_MONITOR_H
#define VALIDATE_PROTOCOL_MONITOR_H

#include <cstdint>
#include <string>
#include <vector>

namespace validate {

struct ProtocolRules {
    // Whether the run may create records of any tag; when not, of
    // `createTag` only (0: of none).
    bool createsAny = true;
    uint32_t createTag = 0;
    // Whether the run may save cells (NX_SaveTGF).
    bool savesCells = true;
};

struct ProtocolWrites {
    uint64_t saves = 0;
    uint64_t creates = 0;
    uint64_t deletes = 0;
    uint64_t total() const { return saves + creates + deletes; }
};

// Puts the monitor in front of the handlers now installed, with no breach
// and no write seen yet. simhost::Reset takes it away again.
void InstallProtocolMonitor(const ProtocolRules& rules = ProtocolRules{});
// The breaches seen since the monitor was installed, in call order.
const std::vector<std::string>& ProtocolBreaches();
// The writes that reached the host since the monitor was installed.
const ProtocolWrites& ProtocolWriteCounts();

// A record of the current document's tag as the reports name it:
// "record 'edIM' of entry 12, incidence 1" (the key as its tag's layout reads it).
std::string RecordKeyText(uint32_t tag, const void* key);

}  // namespace validate

#endif
