/*
 * Judges from its first and last bytes alone whether a picture in memory is complete; nothing
 * between them is parsed.
 */
#include "plot/picture_bytes.h"

namespace cell::plot {

namespace {

std::string_view WithoutTrailingSpace(std::string_view bytes) {
  while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\n' || bytes.back() == '\r' || bytes.back() == '\t')) {
    bytes.remove_suffix(1);
  }
  return bytes;
}

}  // namespace

bool IsWholePicture(std::string_view bytes, OutputFormat format) {
  switch (format) {
    case OutputFormat::Png: {
      // The last chunk: length 0, type IEND, and the CRC of "IEND".
      constexpr std::string_view kIend("\0\0\0\0IEND\xae\x42\x60\x82", 12);
      // The size test keeps the 8 signature bytes and the 12 closing bytes from overlapping.
      return bytes.starts_with("\x89PNG\r\n\x1a\n") && bytes.size() >= 8 + 12 && bytes.ends_with(kIend);
    }
    case OutputFormat::Svg: {
      // An XML declaration or comment may precede the element, so it is searched for, not expected
      // at byte 0.
      const std::string_view head = bytes.substr(0, 1024);
      return head.find("<svg") != std::string_view::npos && WithoutTrailingSpace(bytes).ends_with("</svg>");
    }
    case OutputFormat::Pdf:
      return bytes.starts_with("%PDF-") && WithoutTrailingSpace(bytes).ends_with("%%EOF");
  }
  return false;
}

}  // namespace cell::plot
