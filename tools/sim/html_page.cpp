/*
 * Writes an HTML page that shows, for each measure a plug-in run changed, the measure before and
 * after the run side by side as SVG, followed by the text report. FindChanges collects the changed
 * measures, staves and entries from articulation differences and entry record changes.
 * WriteHtmlPage turns up to kMostMeasuresDrawn of those measures into before and after MEI
 * excerpts and engraves them all in one engraver run. Page then assembles the document with two
 * SVGs per drawn measure. The page is written only when engraving succeeded or there was nothing
 * to engrave.
 */
#include "tools/sim/html_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "cli/command_line.h"
#include "documents/mei/mei_writer.h"
#include "loader/native_path.h"

namespace sim {

namespace {

// What the run changed in one measure: the staves, and the entries by number.
struct MeasureChanges {
    std::set<int16_t> staves;
    std::set<int32_t> entries;
};

// Where the run changed something, by measure; and how many entries.
struct Changes {
    std::map<int16_t, MeasureChanges> byMeasure;
    size_t entries = 0;
};

Changes FindChanges(const ReportInput& input) {
    Changes changes;
    // The count rises only when the entry number is new to its measure's set, so an entry found
    // both by articulations and by a record change counts once.
    auto note = [&changes](const EntryView& entry) {
        MeasureChanges& measure = changes.byMeasure[static_cast<int16_t>(entry.measure)];
        measure.staves.insert(static_cast<int16_t>(entry.staff));
        changes.entries += measure.entries.insert(entry.number).second ? 1 : 0;
    };
    // An entry with no before view is compared against this empty list, so any articulation on a
    // new entry marks it changed.
    const std::vector<ArticulationView> none;
    input.before.Compare(input.document, [&](const EntryView* before, const EntryView& after) {
        if ((before != nullptr ? before->articulations : none) != after.articulations) note(after);
    });
    for (const EntryRecordChange& change : input.before.EntryRecordChanges(input.document)) note(change.place);
    return changes;
}

// The staves of the set in the document's slot order.
std::vector<int16_t> InSlotOrder(const simhost::Document& document, const std::set<int16_t>& staves) {
    std::vector<int16_t> ordered;
    // Walking staffBySlot rather than the set orders the staves by slot instead of by staff
    // number.
    for (int16_t staff : document.staffBySlot) {
        if (staves.count(staff) != 0) ordered.push_back(staff);
    }
    return ordered;
}

mei::Excerpt ExcerptOf(const ReportInput& input, int16_t measure, const MeasureChanges& changes, const char* side) {
    mei::Excerpt excerpt;
    excerpt.firstMeasure = excerpt.lastMeasure = measure;
    excerpt.staves = InSlotOrder(input.document, changes.staves);
    for (int16_t staff : excerpt.staves) {
        auto name = input.staffNames.find(staff);
        if (name != input.staffNames.end()) excerpt.labels[staff] = name->second;
    }
    excerpt.marked = changes.entries;
    // The prefix keeps ids distinct between the drawings that share the page, for instance
    // m12-before- and m12-after-.
    excerpt.idPrefix = "m" + std::to_string(measure) + "-" + side + "-";
    return excerpt;
}

// The SVG as the engraver wrote it, without an XML declaration, which has
// no place inside HTML.
std::string InlineSvg(const std::string& svg) {
    const size_t start = svg.find("<svg");
    return start == std::string::npos ? svg : svg.substr(start);
}

// The report as notavo-sim prints it.
std::string TextReport(const ReportInput& input) {
    // WriteTextReport writes to a FILE*, so the report goes to a temporary file and is read back
    // whole.
    FILE* file = std::tmpfile();
    if (file == nullptr) return "(the text report could not be made: no temporary file)\n";
    WriteTextReport(file, input, false);
    std::string text;
    std::rewind(file);
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
    std::fclose(file);
    return text;
}

std::string MenuText(const RunRecord& run) {
    // An item index past the menu list gives an empty name rather than reading out of range.
    if (run.item >= run.menuItems.size()) return "";
    const char* text = run.menuItems[run.item].menuText;
    // strnlen bounds the length by the field's size, so text filling its field without a
    // terminating zero stops at the field's end.
    return std::string(text, strnlen(text, sizeof run.menuItems[run.item].menuText));
}

const char kStyle[] =
    "body{font-family:sans-serif;margin:1.5em;color:#111;background:#fff}"
    "h1{font-size:1.4em}h2{font-size:1.15em;margin-top:1.5em}"
    ".pair{display:flex;gap:2em;align-items:flex-start}"
    "figure{margin:0;padding:.5em;border:1px solid #bbb;flex:1 1 0;min-width:0}"
    "figcaption{font-weight:bold;margin-bottom:.3em}"
    "figure svg{max-width:100%;height:auto;overflow:visible}"
    // The engraver measures text with metrics of its own Times-like font: a
    // condensed face, a little smaller than it asks, keeps the boxed codes
    // inside their boxes whatever serif font the browser has.
    "g.dir text{font-family:'DejaVu Serif Condensed','Liberation Serif',serif;font-stretch:condensed;"
    "font-style:normal}g.dir tspan tspan tspan{font-size:340px}"
    "pre{background:#f4f4f4;padding:1em;overflow-x:auto}";

std::string Page(const ReportInput& input, const Changes& changes, const std::vector<int16_t>& drawn,
                 const std::vector<std::string>& svgs, const std::string& version) {
    const std::string title = "notavo-sim: " + input.scoreName;
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                       mei::EscapedXml(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
    page += "<h1>" + mei::EscapedXml(title) +
            "</h1>\n<section id=\"summary\">\n<p>Plug-in: " + mei::EscapedXml(MenuText(input.run)) +
            ". Selection: measures " + std::to_string(input.run.region.startMeas) + " to " +
            std::to_string(input.run.region.endMeas) + ", slots " + std::to_string(input.run.region.startSlot) +
            " to " + std::to_string(input.run.region.endSlot) + ".</p>\n<p>The run changed " +
            std::to_string(changes.entries) + " entries in " + std::to_string(changes.byMeasure.size()) +
            " measures. Each changed measure is drawn before and " +
            "after the run, on the staves the run changed there; the changed entries are <span style=\"color:" +
            mei::kMarkColour + "\">red</span>.</p>\n";
    // This cannot underflow, because drawn holds at most one entry per changed measure.
    const size_t leftOut = changes.byMeasure.size() - drawn.size();
    if (leftOut > 0) {
        page += "<p id=\"left-out\">" + std::to_string(leftOut) + " changed measures are not drawn: the page draws " +
                "the first " + std::to_string(kMostMeasuresDrawn) + ".</p>\n";
    }
    page += "</section>\n";
    // svgs holds two per drawn measure, before at 2i and after at 2i + 1, in the order meis was
    // built.
    for (size_t i = 0; i < drawn.size(); ++i) {
        const std::string measure = std::to_string(drawn[i]);
        page += "<section class=\"measure\" id=\"measure-" + measure + "\">\n<h2>Measure " + measure +
                "</h2>\n<div class=\"pair\">\n<figure class=\"before\"><figcaption>Before</figcaption>\n" +
                InlineSvg(svgs[2 * i]) + "\n</figure>\n<figure class=\"after\"><figcaption>After</figcaption>\n" +
                InlineSvg(svgs[2 * i + 1]) + "\n</figure>\n</div>\n</section>\n";
    }
    page += "<section id=\"report\">\n<h2>Report</h2>\n<pre>" + mei::EscapedXml(TextReport(input)) + "</pre>\n";
    if (!version.empty()) page += "<p>Engraved with Verovio " + mei::EscapedXml(version) + ".</p>\n";
    page += "</section>\n</body>\n</html>\n";
    return page;
}

}  // namespace

bool WriteHtmlPage(const std::string& path, const Engraver& engraver, const simhost::Document& before,
                   const ReportInput& input, std::string& reason) {
    const Changes changes = FindChanges(input);
    std::vector<int16_t> drawn;
    std::vector<std::string> meis;
    for (const auto& measure : changes.byMeasure) {
        // byMeasure is ordered by measure number, so the cap keeps the lowest-numbered changed
        // measures.
        if (drawn.size() == kMostMeasuresDrawn) break;
        drawn.push_back(measure.first);
        meis.push_back(mei::WriteMei(before, ExcerptOf(input, measure.first, measure.second, "before")));
        meis.push_back(mei::WriteMei(input.document, ExcerptOf(input, measure.first, measure.second, "after")));
    }
    std::vector<std::string> svgs;
    std::string version;
    // With no changes the engraver is not run, and the page has only the summary and the report.
    // The scratch files are named from the output path plus .engrave.
    if (!meis.empty() && !Engrave(engraver, meis, loader::NativePath(path) + ".engrave", svgs, version, reason))
        return false;
    return cli::WriteWholeFile(loader::NativePath(path), Page(input, changes, drawn, svgs, version), reason);
}

}  // namespace sim
