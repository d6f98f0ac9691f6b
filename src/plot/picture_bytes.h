// What a whole picture file looks like at its two ends, to tell a picture the
// drawing library finished from one it cut off.
#pragma once

#include <string_view>

#include "plot/plot_options.h"

namespace cell::plot {

// True when `bytes` begin and end as a file of `format` must: PNG with its
// signature and the IEND chunk last; SVG with an <svg element and the closing
// </svg> tag last; PDF with %PDF- and %%EOF last (blanks and line ends after
// the tag or %%EOF allowed).
bool IsWholePicture(std::string_view bytes, OutputFormat format);

}  // namespace cell::plot
