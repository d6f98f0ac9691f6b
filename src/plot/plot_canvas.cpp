/*
 * Draws a picture through PLplot into a memory buffer and hands over the bytes once they are known
 * to be complete. The constructor sets up device, stream, page and colours; after that NewPage
 * begins each page, the drawing methods fill it, and Finish closes the stream and checks the
 * result. Panel sets the viewport and remembers the axes that Dots, Series, Bar and ZeroLine rely
 * on, so it has to come before them. Viewport, pen colour and text size are state of the one
 * PLplot stream: whatever a method leaves set applies to the next call.
 */
#include "plot/plot_canvas.h"

#include <plstream.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "plot/picture_bytes.h"

#include "plot/plot_text.h"

namespace cell::plot {

namespace {

struct Rgb {
  int r, g, b;
};

// Okabe-Ito colours beside white, near-black ink and a light grid grey.
constexpr std::array<Rgb, kColourCount> kPalette = {{
    {255, 255, 255},  // background
    {25, 25, 25},     // ink
    {222, 222, 222},  // grid
    {0, 114, 178},    // blue
    {230, 159, 0},    // orange
    {0, 158, 115},    // green
    {213, 94, 0},     // vermillion
    {204, 121, 167},  // purple
    {86, 180, 233},   // sky blue
    {176, 138, 0},    // gold (darkened yellow, readable on white)
    {110, 110, 110},  // grey
}};

// The continuous scale: anchors from dark blue through teal and green to a
// yellow dark enough to read on white, interpolated into kScaleSteps colours
// after the palette.
constexpr int kScaleSteps = 64;
constexpr std::array<Rgb, 5> kScaleAnchors = {{
    {68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {215, 200, 30}}};

// Spreads steps 0 to 63 over the four gaps between the five anchors. Step 21 lands at 21 / 63 * 4
// = 1.33, a third of the way from anchor 1 to anchor 2, which gives {50, 103, 139}.
Rgb ScaleRgb(int step) {
  const double at = static_cast<double>(step) / (kScaleSteps - 1) * (kScaleAnchors.size() - 1);
  // The last step lands exactly on 4; capping i at 3 keeps i + 1 inside the array and yields the
  // last anchor with f = 1.
  const auto i = std::min(static_cast<std::size_t>(at), kScaleAnchors.size() - 2);
  const double f = at - static_cast<double>(i);
  const auto mix = [f](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * f)); };
  return {mix(kScaleAnchors[i].r, kScaleAnchors[i + 1].r), mix(kScaleAnchors[i].g, kScaleAnchors[i + 1].g),
          mix(kScaleAnchors[i].b, kScaleAnchors[i + 1].b)};
}

// Markers, as text so that every driver draws them with the same font.
constexpr std::array<const char*, 6> kSymbols = {"●", "■", "▲", "◆", "▼", "⬟"};

// PLplot ends the process on an internal error, through a C callback; no
// file has been written then, since every picture is drawn into memory.
int ReportDrawingFailure(const char* message) {
  std::fprintf(stderr, "cellplot: drawing failed: %s\n", message ? message : "");
  return 1;
}

const char* DeviceOf(OutputFormat format) {
  switch (format) {
    case OutputFormat::Png:
      return "pngcairo";
    case OutputFormat::Svg:
      return "svgcairo";
    case OutputFormat::Pdf:
      return "pdfcairo";
  }
  return "pngcairo";
}

// True when PLplot has the file device `name` (a driver may be missing, and
// PLplot would then ask on the terminal for another one).
bool HasDevice(const char* name) {
  // Goes in as the capacity of both arrays and comes back as the number of devices listed.
  int count = 256;
  std::vector<const char*> menus(static_cast<std::size_t>(count)), names(static_cast<std::size_t>(count));
  const char** menu = menus.data();
  const char** device = names.data();
  plgFileDevs(&menu, &device, &count);
  for (int i = 0; i < count; ++i) {
    if (device[i] && std::strcmp(device[i], name) == 0) return true;
  }
  return false;
}

}  // namespace

const std::vector<Colour>& SeriesColours() {
  static const std::vector<Colour> colours = {kBlue, kOrange, kGreen, kVermillion, kPurple, kSky, kGold, kGrey};
  return colours;
}

// Gives the colour index of a place on the scale, whose colours follow the palette in the table
// the constructor loads. 0.5 becomes 31.5, rounded to step 32. Values outside 0 to 1 take the
// nearest end; NaN and both infinities take step 0.
Colour ScaleColour(double fraction) {
  const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  return static_cast<Colour>(kColourCount + static_cast<int>(std::lround(clamped * (kScaleSteps - 1))));
}

// PLplot reads # as the start of an escape sequence and prints ## as a single #, so "a#b" must be
// passed as "a##b". Text from outside goes through here once, right before it is drawn.
std::string Literal(const std::string& text) {
  std::string out;
  for (const char c : text) {
    out += c;
    if (c == '#') out += '#';
  }
  return out;
}

// PLplot writes its output through a C stream; this one appends to memory.
struct Canvas::Sink {
  std::string bytes;
  bool failed = false;  // memory ran out
  bool closed = false;  // PLplot closed the stream

  static ssize_t Write(void* cookie, const char* data, std::size_t size) {
    auto* sink = static_cast<Sink*>(cookie);
    // The C library calls this function, so no exception may leave it; the flag carries the
    // failure to Finish instead.
    try {
      sink->bytes.append(data, size);
    } catch (...) {
      sink->failed = true;
      return 0;
    }
    return static_cast<ssize_t>(size);
  }
  static int Close(void* cookie) {
    static_cast<Sink*>(cookie)->closed = true;
    return 0;
  }
};

// The sizes arrive in pixels, but height_ and width_ hold millimetres once the body has run, and
// the text methods count on that. Device, stream and page size must be set before init(), which
// opens the device with them.
Canvas::Canvas(OutputFormat format, int width, int height, int textPageHeight)
    : format_(format), sink_(std::make_unique<Sink>()), height_(height), width_(width), textHeight_(0) {
  plsexit(ReportDrawingFailure);
  if (!HasDevice(DeviceOf(format))) {
    throw PlotError(std::string("PLplot has no ") + DeviceOf(format) + " driver (install plplot-driver-cairo)");
  }
  // The stream keeps a bare pointer to the Sink, which therefore has to stay at its address until
  // PLplot has closed the stream.
  FILE* stream = ::fopencookie(sink_.get(), "w", {nullptr, &Sink::Write, nullptr, &Sink::Close});
  if (stream == nullptr) throw PlotError(std::string("cannot begin a picture: ") + std::strerror(errno));

  pls_ = std::make_unique<plstream>();
  pls_->sdev(DeviceOf(format));
  pls_->sfile(stream);  // PLplot closes it when the stream ends
  // Pixels for PNG at 90 per inch; points for the vector formats.
  const double dpi = format == OutputFormat::Png ? 90.0 : 72.0;
  pls_->spage(dpi, dpi, width, height, 0, 0);
  height_ = height / dpi * 25.4;  // page height in mm
  width_ = width / dpi * 25.4;
  // One line of body text in mm. A PNG 900 pixels high is 254 mm, so its text is 254 / 52 = 4.9
  // mm. A textPageHeight of 0 or less means the page's own height.
  textHeight_ = (textPageHeight > 0 ? textPageHeight : height) / dpi * 25.4 / kLinesPerPage;
  std::array<PLINT, kColourCount + kScaleSteps> r{}, g{}, b{};
  for (int i = 0; i < kColourCount + kScaleSteps; ++i) {
    const Rgb colour = i < kColourCount ? kPalette[i] : ScaleRgb(i - kColourCount);
    r[i] = colour.r;
    g[i] = colour.g;
    b[i] = colour.b;
  }
  pls_->scmap0(r.data(), g.data(), b.data(), kColourCount + kScaleSteps);
  pls_->init();
  pls_->sfont(PL_FCI_SANS, PL_FCI_UPRIGHT, PL_FCI_MEDIUM);
}

// Defined here because deleting the Sink needs its complete type.
Canvas::~Canvas() = default;

void Canvas::NewPage() {
  pls_->adv(0);
  started_ = true;
  TextSize(1.0);
  pls_->col0(kInk);
}

// Ends the drawing for good: the stream object is gone and the bytes are moved out, so nothing can
// be drawn afterwards. Running out of memory is tested first, since it would also leave the
// picture incomplete and be reported with the vaguer message.
std::string Canvas::Finish() {
  pls_.reset();  // ends the drawing, which flushes and closes the stream
  if (sink_->failed) throw PlotError("drawing failed: out of memory");
  if (!sink_->closed || !IsWholePicture(sink_->bytes, format_)) {
    throw PlotError("drawing failed: PLplot did not finish the picture");
  }
  return std::move(sink_->bytes);
}

// The scale is relative to body text and not to the size set before: 0.85 after 1.1 gives 0.85.
void Canvas::TextSize(double scale) { pls_->schr(textHeight_, scale); }

// Makes the whole page the viewport with a 0 to 1 window, so that text positions are page
// fractions. That viewport stays set, so a panel drawn next needs its own.
void Canvas::PageTitle(const std::string& title, const std::string& subtitle) {
  pls_->vpor(0, 1, 0, 1);
  pls_->wind(0, 1, 0, 1);
  pls_->col0(kInk);
  TextSize(1.35);
  pls_->ptex(0.5, 0.962, 1, 0, 0.5, Literal(title).c_str());
  if (!subtitle.empty()) {
    // One line where it fits; else smaller, in as many lines as it needs
    // (a sweep's slice of many parameters, a long list of run notes).
    const Box across{0.03, 0.97, 0, 0.924};
    // Measured at the same 0.9 the single line is drawn with. WrappedLines puts the size back to
    // 1.0, hence the TextSize call that follows.
    if (WrappedLines(across, subtitle, 0.9).size() == 1) {
      TextSize(0.9);
      pls_->col0(kGrey);
      pls_->ptex(0.5, 0.924, 1, 0, 0.5, Literal(subtitle).c_str());
    } else {
      // The box starts above 0.924 because TextLines puts its first line one character height
      // below the top.
      TextLines({across.left, across.right, 0, 0.94}, subtitle, 0.78, kGrey);
    }
  }
  TextSize(1.0);
  pls_->col0(kInk);
}

void Canvas::Message(const Box& box, const std::string& heading, const std::string& text) {
  pls_->vpor(box.left, box.right, box.bottom, box.top);
  pls_->wind(0, 1, 0, 1);
  pls_->col0(kGrid);
  pls_->width(1.0);
  pls_->box("bc", 0, 0, "bc", 0, 0);
  pls_->col0(kInk);
  TextSize(1.2);
  pls_->ptex(0.5, 0.56, 1, 0, 0.5, Literal(heading).c_str());
  // The text keeps 4% of the box's width free on each side and starts at 46% of its height, under
  // the heading at 56%.
  const Box inner{box.left + 0.04 * (box.right - box.left), box.right - 0.04 * (box.right - box.left), box.bottom,
                  box.bottom + 0.46 * (box.top - box.bottom)};
  TextLines(inner, text, 0.95, kGrey);
  // TextLines leaves the whole page as viewport. The box is set again so that a caller's mtex,
  // such as the heading over an empty panel, is placed relative to the box.
  pls_->vpor(box.left, box.right, box.bottom, box.top);
  pls_->wind(0, 1, 0, 1);
  pls_->col0(kInk);
  TextSize(1.0);
}

// Estimates how many characters fit across the box and wraps at that count. With 200 mm and
// characters 4 mm high it is 200 / (0.56 * 4) = 89. The minimum of 8 keeps a very narrow box from
// giving a count near zero.
std::vector<std::string> Canvas::WrappedLines(const Box& box, const std::string& text, double scale) {
  TextSize(scale);
  PLFLT defaultHeight = 0, height = 0;
  pls_->gchr(defaultHeight, height);  // character height in mm
  // Sans-serif text averages a little over half its height per character.
  const double boxWidth = (box.right - box.left) * width_;
  const auto perLine = static_cast<std::size_t>(std::max(8.0, boxWidth / (0.56 * height)));
  TextSize(1.0);
  return WrapWords(text, perLine);
}

// Draws the wrapped lines centred, from the top of the box down; the box's bottom is not enforced.
// Returns the page fraction just under the last line, so that a caller can see how far the text
// reached.
double Canvas::TextLines(const Box& box, const std::string& text, double scale, Colour colour) {
  const std::vector<std::string> lines = WrappedLines(box, text, scale);
  TextSize(scale);
  PLFLT defaultHeight = 0, height = 0;
  pls_->gchr(defaultHeight, height);  // character height in mm
  const double lineStep = 1.7 * height / height_;  // in page fractions
  pls_->vpor(0, 1, 0, 1);
  pls_->wind(0, 1, 0, 1);
  pls_->col0(colour);
  const double centre = 0.5 * (box.left + box.right);
  double y = box.top - height / height_;
  for (const std::string& line : lines) {
    pls_->ptex(centre, y, 1, 0, 0.5, Literal(line).c_str());
    y -= lineStep;
  }
  pls_->col0(kInk);
  TextSize(1.0);
  // The loop leaves y one step below the last line, so that step is added back first.
  return y + lineStep - 0.7 * height / height_;
}

// PLplot's "l" option only changes ticks and labels; the window and the data must already be
// logarithms. On a log axis x must be above 0.
double Canvas::X(double x) const { return logX_ ? std::log10(x) : x; }

// Opens the viewport and window that later drawing calls use. The grid is drawn before the frame
// and before any data, so that both lie on top of it.
void Canvas::Panel(const Box& box, const Axis& x, const Axis& y, const std::string& title, bool xLabels) {
  x_ = x;
  y_ = y;
  // Must be set before the first X() call below, which reads it.
  logX_ = x.log;
  pls_->vpor(box.left, box.right, box.bottom, box.top);
  pls_->wind(X(x.lo), X(x.hi), y.lo, y.hi);
  const std::string xGrid = x.log ? "gl" : "g";
  pls_->col0(kGrid);
  pls_->width(1.0);
  pls_->box(xGrid.c_str(), 0, 0, "g", 0, 0);
  pls_->col0(kInk);
  TextSize(0.85);
  const std::string xOpt = std::string("bcst") + (xLabels ? "n" : "") + (x.log ? "l" : "");
  pls_->box(xOpt.c_str(), 0, 0, "bcnstv", 0, 0);
  TextSize(1.0);
  if (!x.label.empty()) pls_->mtex("b", 2.6, 0.5, 0.5, Literal(x.label).c_str());
  if (!y.label.empty()) pls_->mtex("l", 4.4, 0.5, 0.5, Literal(y.label).c_str());
  if (!title.empty()) {
    TextSize(1.1);
    pls_->mtex("t", 0.9, 0.0, 0.0, Literal(title).c_str());
    TextSize(1.0);
  }
}

// Points that are not finite, or not above 0 on a log axis, are dropped. If the lengths differ,
// the shorter vector counts. The pen keeps `colour` afterwards.
void Canvas::Dots(const std::vector<double>& x, const std::vector<double>& y, Colour colour) {
  pls_->col0(colour);
  std::vector<PLFLT> px, py;
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
    if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || (logX_ && x[i] <= 0)) continue;
    px.push_back(X(x[i]));
    py.push_back(y[i]);
  }
  if (!px.empty()) pls_->poin(static_cast<PLINT>(px.size()), px.data(), py.data(), 1);
}

// Joins neighbouring points and breaks the line at each one that cannot be drawn. For y = 1, 2,
// NaN, 4 the first two are joined, and the 4 stands alone with only its marker. A negative symbol
// means no markers, as does having more than kMostMarkers points.
void Canvas::Series(const std::vector<double>& x, const std::vector<double>& y, Colour colour, int symbol) {
  pls_->col0(colour);
  pls_->width(2.2);
  std::vector<PLFLT> px, py;
  // A run of one point has no line to draw but must still be cleared, or it would be joined across
  // the gap.
  auto flush = [&] {
    if (px.size() > 1) pls_->line(static_cast<PLINT>(px.size()), px.data(), py.data());
    px.clear();
    py.clear();
  };
  std::vector<PLFLT> mx, my;
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
    const bool ok = std::isfinite(x[i]) && std::isfinite(y[i]) && (!logX_ || x[i] > 0);
    if (!ok) {
      flush();
      continue;
    }
    px.push_back(X(x[i]));
    py.push_back(y[i]);
    mx.push_back(X(x[i]));
    my.push_back(y[i]);
  }
  // Draws the last run, which no gap has ended.
  flush();
  if (symbol >= 0 && !mx.empty() && mx.size() <= kMostMarkers) {
    TextSize(0.7);
    pls_->string(static_cast<PLINT>(mx.size()), mx.data(), my.data(),
                 kSymbols[static_cast<std::size_t>(symbol) % kSymbols.size()]);
    TextSize(1.0);
  }
  pls_->width(1.0);
  pls_->col0(kInk);
}

// Fills from zero to the value, cut to the y range of the last Panel: 0.7 on an axis from -0.1 to
// 0.5 fills 0 to 0.5, and -0.2 fills -0.1 to 0.
void Canvas::Bar(double x0, double x1, double value, Colour colour) {
  if (!std::isfinite(value)) return;
  const PLFLT lo = std::max(std::min(0.0, value), y_.lo), hi = std::min(std::max(0.0, value), y_.hi);
  PLFLT bx[4] = {x0, x1, x1, x0};
  PLFLT by[4] = {lo, lo, hi, hi};
  pls_->col0(colour);
  pls_->fill(4, bx, by);
  pls_->col0(kInk);
}

// Spans the x range of the last Panel. Called after the bars, it stays visible over their ends.
void Canvas::ZeroLine() {
  pls_->col0(kInk);
  pls_->width(1.4);
  pls_->join(X(x_.lo), 0, X(x_.hi), 0);
  pls_->width(1.0);
}

// Places the legend in the current viewport, which the caller has to set. `colours` and `symbols`
// need an entry for each name, as they are indexed without a check.
void Canvas::Legend(const std::vector<std::string>& names, const std::vector<Colour>& colours,
                    const std::vector<int>& symbols, Placement placement, int columns) {
  const std::size_t n = names.size();
  if (n == 0) return;
  std::vector<std::string> texts;
  std::vector<const char*> textPointers, symbolPointers;
  std::vector<PLINT> opts(n), textColours(n, kInk), colourIndex(n), patterns(n, 0), styles(n, 1), symbolNumbers(n, 1);
  std::vector<PLFLT> boxScales(n, 0.8), boxWidths(n, 1.0), lineWidths(n, 2.2), symbolScales(n, 0.7);
  // All texts are stored before any pointer is taken, because a growing vector moves its strings
  // and would leave earlier c_str() pointers dangling.
  for (std::size_t i = 0; i < n; ++i) texts.push_back(Literal(names[i]));
  for (std::size_t i = 0; i < n; ++i) {
    const bool box = symbols[i] < 0;
    opts[i] = box ? PL_LEGEND_COLOR_BOX : (PL_LEGEND_LINE | PL_LEGEND_SYMBOL);
    colourIndex[i] = colours[i];
    textPointers.push_back(texts[i].c_str());
    // A colour box shows no marker, but its slot still gets a valid string.
    symbolPointers.push_back(kSymbols[box ? 0 : static_cast<std::size_t>(symbols[i]) % kSymbols.size()]);
  }
  // No more columns than names, and at least one; the rows round up, so 5 names in 3 columns take
  // (5 + 2) / 3 = 2 rows.
  const int cols = std::max(1, std::min<int>(columns, static_cast<int>(n)));
  const int rows = static_cast<int>((n + static_cast<std::size_t>(cols) - 1) / static_cast<std::size_t>(cols));
  // With TOP alone PLplot centres the legend across the viewport.
  const PLINT position = PL_POSITION_TOP | (placement == kAbove ? PL_POSITION_OUTSIDE : PL_POSITION_INSIDE);
  const PLINT opt = PL_LEGEND_ROW_MAJOR;
  PLFLT width = 0, height = 0;
  TextSize(0.9);
  pls_->legend(&width, &height, opt, position, 0.0, placement == kAbove ? 0.02 : 0.0, 0.06, kBackground, kGrid, 1, rows,
               cols, static_cast<PLINT>(n), opts.data(), 1.0, 1.0, 2.0, 0.0, textColours.data(), textPointers.data(),
               colourIndex.data(), patterns.data(), boxScales.data(), boxWidths.data(), colourIndex.data(),
               styles.data(), lineWidths.data(), colourIndex.data(), symbolScales.data(), symbolNumbers.data(),
               symbolPointers.data());
  TextSize(1.0);
}

}  // namespace cell::plot
