// notavo-sim --html: the run as one self-contained HTML page. The run's
// summary; then, for every measure in which the run changed an entry (its
// articulations, or the entry itself), the measure engraved before and after
// the run side by side, on the staves it changed there, with the changed
// entries in the mark colour; then the text report. The pictures are inline
// SVG (engraver.h draws the MEI of documents/mei); the page refers to
// nothing outside itself. At most kMostMeasuresDrawn measures are drawn, the
// first ones; the page says how many were left out.
#ifndef TOOLS_SIM_HTML_PAGE_H
#define TOOLS_SIM_HTML_PAGE_H

#include <cstddef>
#include <string>

#include "simhost/document.h"
#include "tools/sim/engraver.h"
#include "tools/sim/report.h"

namespace sim {

constexpr size_t kMostMeasuresDrawn = 200;

// Writes the page whole to `path`; `before` is the document as it was before
// the run, `input` the report's. False with the reason when the engraver
// fails or the file cannot be written.
bool WriteHtmlPage(const std::string& path, const Engraver& engraver, const simhost::Document& before,
                   const ReportInput& input, std::string& reason);

}  // namespace sim

#endif
