// A PLplot drawing into one picture file, and the few drawing pieces the
// pages share (framed panels, data lines, bars, text), in one house style:
// white background, black axes, light grid, sans-serif text, a palette that
// stays distinguishable for colour-blind readers.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "plot/axes.h"
#include "plot/page_layout.h"
#include "plot/plot_options.h"

class plstream;

namespace cell::plot {

// A picture that cannot be drawn or written.
class PlotError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Colours of the house palette (PLplot colour map 0 indices).
enum Colour : int {
  kBackground = 0,
  kInk,
  kGrid,
  kBlue,
  kOrange,
  kGreen,
  kVermillion,
  kPurple,
  kSky,
  kGold,
  kGrey,
  kColourCount
};

// The colours that data lines take in turn.
const std::vector<Colour>& SeriesColours();

// A colour of the continuous scale (dark blue through green to yellow) for
// `fraction` from 0 to 1: for many lines told apart by a value.
Colour ScaleColour(double fraction);

// Text as PLplot should print it literally ('#' is its escape character).
std::string Literal(const std::string& text);

// The most points of one data line that get a marker each.
constexpr std::size_t kMostMarkers = 2000;

// One picture, drawn into memory; Finish hands over its bytes, which the
// caller writes (see base/file_replace.h), so that nothing is written before
// the whole picture is there.
class Canvas {
 public:
  // Throws PlotError when PLplot lacks the format's driver. Text is as
  // large as on a page `textPageHeight` high (in the units of `height`;
  // 0: this page's height), so that a tall page of stacked panels keeps the
  // body text of an ordinary one.
  Canvas(OutputFormat format, int width, int height, int textPageHeight = 0);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Begins a new page (the first call begins page 1).
  void NewPage();
  // Ends the drawing and returns the picture file's bytes; throws PlotError
  // when the drawing library did not produce a whole picture.
  std::string Finish();

  plstream& pls() { return *pls_; }

  // Text size: 1 is the body text of the page.
  void TextSize(double scale);

  // Title and subtitle across the top of the page.
  void PageTitle(const std::string& title, const std::string& subtitle);
  // A message in the middle of `box`, in a light frame; the text is broken
  // into lines that fit the box.
  void Message(const Box& box, const std::string& heading, const std::string& text);
  // `text` in lines that fit the width of `box`, from its top down, at text
  // size `scale`; returns the page fraction where the last line ends.
  double TextLines(const Box& box, const std::string& text, double scale, Colour colour);
  // The lines TextLines would draw.
  std::vector<std::string> WrappedLines(const Box& box, const std::string& text, double scale);

  // Sets up a panel in `box` with the world ranges of the axes and draws its
  // grid, frame, ticks, tick labels and axis labels; `title` goes above it.
  // With `xLabels` false the x axis gets no numbers (the caller labels it).
  void Panel(const Box& box, const Axis& x, const Axis& y, const std::string& title, bool xLabels = true);

  // A dot at each point (x, y), without a line (a scatter of many points);
  // skips non-finite values.
  void Dots(const std::vector<double>& x, const std::vector<double>& y, Colour colour);

  // A data line through the points (x, y) with a marker at each (none when
  // there are more than kMostMarkers points: each marker is a text glyph,
  // and many thousands take minutes to draw); skips non-finite values,
  // breaking the line there. x is in data units (the canvas takes the
  // logarithm on a log axis).
  void Series(const std::vector<double>& x, const std::vector<double>& y, Colour colour, int symbol);

  // A filled bar from 0 to `value`, from x0 to x1 in world units.
  void Bar(double x0, double x1, double value, Colour colour);

  // A horizontal line at y = 0 across the panel.
  void ZeroLine();

  // Where a legend goes: just above the current viewport, or in its middle.
  enum Placement { kAbove, kCentred };

  // A legend in `columns` columns: each entry a line with a marker
  // (`symbols[i]` >= 0) or a filled box (symbol < 0) in its colour.
  void Legend(const std::vector<std::string>& names, const std::vector<Colour>& colours,
              const std::vector<int>& symbols, Placement placement, int columns);

 private:
  double X(double x) const;  // data x to world x

  struct Sink;  // where PLplot's output goes

  OutputFormat format_;
  std::unique_ptr<Sink> sink_;
  std::unique_ptr<plstream> pls_;
  bool started_ = false, logX_ = false;
  double height_, width_;  // page size in mm
  double textHeight_;      // body text height in mm
  Axis x_, y_;
};

}  // namespace cell::plot
