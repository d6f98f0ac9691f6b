// The page's own files (page/index.html, explore.js, explore.css), made
// part of the program when it is built: the server reads no file of its own
// at run time but the chart library's.
#pragma once

#include <span>
#include <string_view>

namespace cell::explore {

struct PageFile {
  std::string_view name;         // "explore.js"
  std::string_view contentType;  // "text/javascript; charset=utf-8"
  std::string_view bytes;
};

std::span<const PageFile> PageFiles();

}  // namespace cell::explore
