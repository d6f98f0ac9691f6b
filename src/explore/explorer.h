// cellexplore's answers: the page, its chart library, and the JSON API over
// the library's Simulate. Handle is a pure function of the request and the
// set-up, so many requests can be answered at once, each run in its own
// Simulate call; the server around it only moves bytes.
//
//   GET  /?token=T        the page (and a cookie with the token for its own requests)
//   GET  /explore.js, /explore.css, /chart.js
//   GET  /api/parameters  the parameter table, the base values, slider ranges
//   POST /api/run         a run (run_request.h) -> ResultJson, or
//                         ProtocolResultJson for a run through a protocol,
//                         with "steady": the steady state of the parameters
//                         the run ends with (steady_json.h)
//   POST /api/resp.txt    the same run's resp.txt, byte for byte cellbalance's
//                         (none for a protocol's run: cellbalance has none)
//   POST /api/datap.txt   the parameter file of the request's values
//   POST /api/course.csv  the run's records as CSV
//
// No request names a file: the paths above are all there is.
#pragma once

#include <cstddef>
#include <string>

#include "explore/access.h"
#include "explore/http_message.h"
#include "run/simulate.h"

namespace cell::explore {

// The largest request body answered; larger ones get 413.
inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;

struct ExplorerSetup {
  Parameters base;          // the values the page starts from and "reset" returns to
  std::string source;       // where they come from, for the page ("datap.txt")
  Access access;
  std::string chartScript;  // the chart library's script, as installed
};

class Explorer {
 public:
  explicit Explorer(ExplorerSetup setup);
  // The answer to `request`; safe to call from many threads at once.
  HttpResponse Handle(const HttpRequest& request) const;

 private:
  HttpResponse Route(const HttpRequest& request) const;

  ExplorerSetup setup_;
  std::string parameterTable_;  // ParameterTableJson of the base, made once
};

}  // namespace cell::explore
