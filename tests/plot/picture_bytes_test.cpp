// Telling a whole picture file from one cut off.
#include "plot/picture_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace cell::plot;

// Hands IsWholePicture small made-up files of the three formats and compares its verdict with the
// table's. Each picture has only a recognisable start and end with filler between, so cutting a
// few bytes off one end, or asking for another format, must turn the answer to false.
TEST(PictureBytes, KnowsWholePicturesByBothEnds) {
  // The lengths are given because the last chunk begins with NUL bytes: a plain C string would end
  // there and lose IEND.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(25, 'x') + std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  const std::string svg = "<?xml version=\"1.0\"?>\n<svg width=\"10\">\n<g/>\n</svg>\n";
  const std::string pdf = "%PDF-1.5\n1 0 obj\nendobj\nstartxref\n6642\n%%EOF\r\n";
  struct Case {
    const char* label;
    std::string bytes;
    OutputFormat format;
    bool whole;
  };
  const std::vector<Case> cases = {
      {"png", png, OutputFormat::Png, true},
      {"png_cut_in_iend", png.substr(0, png.size() - 1), OutputFormat::Png, false},
      {"png_empty", "", OutputFormat::Png, false},
      {"png_without_signature", png.substr(1), OutputFormat::Png, false},
      {"svg", svg, OutputFormat::Svg, true},
      {"svg_cut", svg.substr(0, svg.size() - 3), OutputFormat::Svg, false},
      {"svg_closing_tag_alone", "</svg>", OutputFormat::Svg, false},
      {"pdf", pdf, OutputFormat::Pdf, true},
      {"pdf_cut", pdf.substr(0, pdf.size() - 4), OutputFormat::Pdf, false},
      {"png_as_pdf", png, OutputFormat::Pdf, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(IsWholePicture(c.bytes, c.format), c.whole);
  }
}

}  // namespace
