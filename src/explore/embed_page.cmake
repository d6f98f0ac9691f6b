# Writes a C++ source that holds the page's files as byte arrays, for
# explore/page_files.h.
#   cmake -DOUTPUT=page_files.cpp -DFILES=a.html,b.js -P embed_page.cmake
string(REPLACE "," ";" FILES "${FILES}")
set(arrays "")
set(entries "")
set(index 0)
foreach(path IN LISTS FILES)
  get_filename_component(name "${path}" NAME)
  get_filename_component(extension "${path}" LAST_EXT)
  if(extension STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(extension STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  elseif(extension STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  else()
    message(FATAL_ERROR "${path}: no content type for ${extension}")
  endif()
  file(READ "${path}" hex HEX)
  file(SIZE "${path}" size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND arrays "constexpr char kFile${index}[] = {${bytes} 0};\n")
  string(APPEND entries "    {\"${name}\", \"${type}\", std::string_view(kFile${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "// Made by embed_page.cmake from the page's files; do not edit.\n"
  "#include \"explore/page_files.h\"\n\n#include <array>\n\nnamespace cell::explore {\n\nnamespace {\n${arrays}\n"
  "constexpr std::array<PageFile, ${index}> kFiles = {{\n${entries}}};\n\n}  // namespace\n\n"
  "std::span<const PageFile> PageFiles() { return kFiles; }\n\n}  // namespace cell::explore\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
