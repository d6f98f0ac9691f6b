/*
 * Draws a single run as four panels over time: the ions together, lithium, the potential and the
 * volume per anion. The records are taken from the file once and feed the subtitle, the axes and
 * the curves alike. Without records the page still appears, with a message giving the reason in
 * place of the panels. Each panel is set up first and then gets its curves and marks, since these
 * go into the panel set up last.
 */
#include <plstream.h>

#include <cmath>
#include <cstdio>

#include "plot/page_captions.h"
#include "plot/plot_pages.h"
#include "plot/plot_text.h"

namespace cell::plot {

namespace {

std::string Number(double v, int decimals) {
  char buffer[64];
  // The buffer bounds the text at 63 characters; a longer number would be cut, not overrun it.
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}

// What the page says under its title about how the run went.
std::string RunSummary(const RespFile& file, const std::vector<Record>& records, const PageText& text) {
  std::vector<std::string> parts;
  // The guard is needed for front() and back(), as the summary is also written for a file without
  // records.
  if (!records.empty()) {
    parts.push_back(std::to_string(records.size()) + (records.size() == 1 ? " record" : " records") +
                    ", t = " + Number(records.front().value[kT], 0) + " to " + Number(records.back().value[kT], 0) +
                    (text.timeUnit.empty() ? "" : " " + text.timeUnit));
  }
  if (file.badInitialData) parts.push_back("BAD INITIAL DATA");
  if (file.rangeLimit) {
    // Without a table the limit was met before any step, so the wording speaks of the initial
    // state.
    parts.push_back(file.hasTable ? "ended at a range limit" : "range limit at the initial state");
  }
  if (file.lowSodium) {
    parts.push_back("low sodium at t = " + Number(file.lowSodium->t, 1) + " (na = " + Number(file.lowSodium->na, 4) +
                    ")");
  }
  if (file.osor) parts.push_back("OSOR = " + Number(*file.osor, 2));
  if (file.osorUndefined) parts.push_back("OSOR n/a");
  if (file.cutShort) parts.push_back("file cut short");
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "  ·  " : "") + parts[i];
  return out;
}

// Called only when there are no records. The range limit is tested first, because it also leaves
// the file without a table and would otherwise be reported as a file that ends early.
std::string NoTimeCourseReason(const RespFile& file) {
  if (file.rangeLimit && !file.hasTable) {
    return "The potential could not be bracketed for the initial state (range limit); the run went straight to "
           "the closing report.";
  }
  if (!file.hasTable) return "The file ends before the time-course table.";
  return "The file ends before the first record of the table.";
}

}  // namespace

namespace {

// The marks across the panel just set up, from `y.lo` to `y.hi`, with their
// labels along the lines when `labelled`.
void DrawMarks(Canvas& canvas, const std::vector<TimeMark>& marks, const Axis& y, bool labelled) {
  // Line style and text size are put back at the end but the pen stays grey, so whatever is drawn
  // next has to choose its colour.
  canvas.pls().col0(kGrey);
  canvas.pls().lsty(2);
  canvas.TextSize(0.7);
  for (const TimeMark& mark : marks) {
    canvas.pls().join(mark.t, y.lo, mark.t, y.hi);
    // The text runs upwards and ends 3% below the top of the panel: at 97 on an axis from 0 to
    // 100. The space added after it keeps it a little further from the edge.
    if (labelled) canvas.pls().ptex(mark.t, y.hi - 0.03 * (y.hi - y.lo), 0, 1, 1, (Literal(mark.label) + " ").c_str());
  }
  canvas.pls().lsty(1);
  canvas.TextSize(1.0);
}

}  // namespace

void DrawTimeCoursePage(Canvas& canvas, const RespFile& file, const PageText& text,
                        const std::vector<TimeMark>& marks) {
  const std::vector<Record> records = TimeCourseRecords(file);
  canvas.NewPage();
  canvas.PageTitle("Time course" + (text.title.empty() ? "" : " — " + text.title), RunSummary(file, records, text));
  if (records.empty()) {
    canvas.Message({0.1, 0.9, 0.25, 0.75}, "No time course", NoTimeCourseReason(file));
    return;
  }

  const std::vector<double> t = ColumnOf(records, kT);
  const TimeCourseAxes axes = AxesOfTimeCourse(records);
  // A marker at each record, as long as the records are as few as the
  // simulator writes; more would be a blot of text glyphs, slow to draw.
  const auto mark = [&records](int symbol) { return records.size() <= kRecordsWritten ? symbol : -1; };
  // Each axis is copied before its label is set, as axes is const. This one serves all four
  // panels, so a given time lies at the same place in each.
  Axis time = axes.time;
  time.label = TimeLabel(text);
  constexpr Box kTopLeft{0.085, 0.475, 0.535, 0.855}, kTopRight{0.585, 0.975, 0.535, 0.855};
  constexpr Box kBottomLeft{0.085, 0.475, 0.085, 0.405}, kBottomRight{0.585, 0.975, 0.085, 0.405};

  // Na, K and Cl share a panel; the legend names them above it.
  const std::vector<double> na = ColumnOf(records, kNa), k = ColumnOf(records, kK), cl = ColumnOf(records, kCl);
  Axis ions = axes.ions;
  ions.label = ConcentrationLabel("concentration", text);
  canvas.Panel(kTopLeft, time, ions, "");
  canvas.Series(t, na, kVermillion, mark(0));
  canvas.Series(t, k, kBlue, mark(1));
  canvas.Series(t, cl, kGreen, mark(2));
  DrawMarks(canvas, marks, ions, true);
  // The file's own low-sodium time is drawn like a mark, but its label is centred at half height,
  // away from the mark labels near the top.
  if (file.lowSodium) {
    canvas.pls().col0(kGrey);
    canvas.pls().lsty(2);
    canvas.pls().join(file.lowSodium->t, ions.lo, file.lowSodium->t, ions.hi);
    canvas.pls().lsty(1);
    canvas.TextSize(0.75);
    canvas.pls().ptex(file.lowSodium->t, ions.lo + 0.5 * (ions.hi - ions.lo), 0, 1, 0.5, " na ≤ 0.01");
    canvas.TextSize(1.0);
  }
  // Has to come before the next Panel call, because the legend is placed against the current
  // viewport. It repeats the symbols of the curves, so when there are too many records for markers
  // it shows none either.
  canvas.Legend({"Na", "K", "Cl"}, {kVermillion, kBlue, kGreen}, {mark(0), mark(1), mark(2)}, Canvas::kAbove, 3);

  Axis li = axes.li;
  li.label = StateAxisLabel(kStateL, text);
  canvas.Panel(kTopRight, time, li, std::string(kStateTexts[kStateL].title));
  canvas.Series(t, ColumnOf(records, kL), kPurple, mark(3));
  DrawMarks(canvas, marks, li, true);

  Axis u = axes.u;
  u.label = StateAxisLabel(kStateU, text);
  canvas.Panel(kBottomLeft, time, u, std::string(kStateTexts[kStateU].title));
  // A table's potential moves in visible steps of its last decimal.
  if (const std::string caption = PotentialCaption(file); !caption.empty()) {
    // The caption sits just above the panel, flush with its right edge. Text size and ink are
    // restored before the curve is drawn.
    canvas.TextSize(0.72);
    canvas.pls().col0(kGrey);
    canvas.pls().mtex("t", 0.9, 1.0, 1.0, Literal(caption).c_str());
    canvas.pls().col0(kInk);
    canvas.TextSize(1.0);
  }
  canvas.Series(t, ColumnOf(records, kU), kInk, mark(0));
  // The lower panels show the mark lines without labels, which already stand in the upper panels
  // at the same times.
  DrawMarks(canvas, marks, u, false);

  Axis va = axes.va;
  va.label = StateAxisLabel(kStateVA, text);
  canvas.Panel(kBottomRight, time, va, std::string(kStateTexts[kStateVA].title));
  canvas.Series(t, ColumnOf(records, kVA), kSky, mark(1));
  DrawMarks(canvas, marks, va, false);
}

}  // namespace cell::plot
