// cellexplore: serves a page with a slider for every parameter and live
// charts of the run, on 127.0.0.1 only, to whoever holds the printed token.
//
// The HTTP library (cpp-httplib) moves bytes; every answer comes from
// explore::Explorer, which runs each request in its own Simulate call.
// SIGINT and SIGTERM are taken by a thread of their own (sigwait), which
// stops the server: the requests under way are answered, then it ends.
#include <getopt.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <httplib.h>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/command_line.h"
#include "base/printable.h"
#include "explore/explorer.h"

namespace {

constexpr int kFailStatus = 1;
constexpr int kUsageStatus = 2;

constexpr const char* kHelpText =
    "Usage: cellexplore [FILE] [--port N] [--chart-library FILE]\n"
    "       cellexplore --help | --version\n"
    "Serves a page on this machine with a slider and a number box for every\n"
    "parameter, the time course and the fluxes of the run redrawn as you\n"
    "move them, a pinned run to compare, and the downloads datap.txt,\n"
    "resp.txt (byte for byte cellbalance's) and the course as CSV.\n"
    "FILE is the parameter file to start from (default: the shipped example).\n"
    "\n"
    "The server listens on 127.0.0.1 only and prints the page's address with\n"
    "an access token in it; only requests that carry the token, name the\n"
    "server by that address and come from its own page are answered.\n"
    "Ctrl-C (SIGINT) or SIGTERM stops it.\n"
    "\n"
    "  -p, --port N             listen on port N (default: a free port)\n"
    "      --chart-library FILE the Chart.js script to serve (default: the\n"
    "                           file of Debian's libjs-chart.js)\n"
    "  -h, --help               show this help and exit\n"
    "  -V, --version            show the version and exit\n"
    "\n"
    "Examples:\n"
    "  cellexplore                    explore the shipped example cell\n"
    "  cellexplore run1/datap.txt --port 8765\n"
    "                                 start from run1's parameters, on port 8765\n"
    "  curl -H 'Authorization: Bearer TOKEN' -H 'Content-Type: application/json' \\\n"
    "       -d '{\"parameters\":{\"beta\":0}}' http://127.0.0.1:8765/api/run\n"
    "                                 a run through the JSON API\n"
    "See cellexplore(1) and docs/cellexplore.md for the page and the API.\n";

// The status is handed back rather than passed to exit, so main can write "return Fail(...)" and
// its locals are still destroyed in order.
int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "cellexplore: %s\n", message.c_str());
  return status;
}

// The defaults carry meaning: an empty file starts from the shipped example, port 0 asks for a
// free port, and an empty chartLibrary searches the usual places.
struct Options {
  std::string file;
  int port = 0;
  std::string chartLibrary;
};

// The Chart.js files Debian's libjs-chart.js has installed over the years,
// after the one found when the program was built.
std::vector<std::string> ChartLibraryPlaces() {
  std::vector<std::string> places;
  if (std::string(CELLEXPLORE_CHART_LIBRARY) != "") places.emplace_back(CELLEXPLORE_CHART_LIBRARY);
  for (const char* name : {"chart.umd.js", "chart.min.js", "chart.js"}) {
    const std::string place = std::string("/usr/share/javascript/chart.js/") + name;
    // The path found at build time may be one of these three; skipping it here keeps it from being
    // tried twice and listed twice in the error message.
    if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
  }
  return places;
}

// False when the file cannot be opened, with bytes left as they were, so a caller can go on to the
// next place. An empty file counts as read.
bool ReadWhole(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Copies the library's request into the explorer's own type. Parameters and headers become lists
// of pairs, so a name sent twice stays as two entries.
cell::explore::HttpRequest RequestOf(const httplib::Request& request) {
  cell::explore::HttpRequest copy{request.method, request.path, {}, {}, request.body};
  copy.query.assign(request.params.begin(), request.params.end());
  copy.headers.assign(request.headers.begin(), request.headers.end());
  return copy;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // The value 'c' is missing from the short option string below, so --chart-library has no
  // one-letter form; 'c' only labels its case in the switch.
  static const option kLongOptions[] = {
      {"port", required_argument, nullptr, 'p'},
      {"chart-library", required_argument, nullptr, 'c'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  cell::OptionReader reader(argc, argv, 1, "+:p:hV", kLongOptions);
  bool help = false, version = false;
  try {
    for (int c; (c = reader.Next()) != -1;) {
      switch (c) {
        // The bounds 0 to 65535 are what make the cast to int lossless.
        case 'p': options.port = static_cast<int>(cell::WholeNumberOption("--port", optarg, 0, 65535)); break;
        case 'c': options.chartLibrary = optarg; break;
        // Help and version are only noted in this loop. A UsageError thrown later on the same line
        // therefore still ends with status 2, while surplus operands, counted after the help text
        // is printed, do not hide it.
        default: reader.Common(c, help, version);
      }
    }
  } catch (const cell::UsageError& e) {
    return Fail(kUsageStatus, cell::Printable(e.what()) + " (try --help)");
  }
  if (cell::PrintHelpOrVersion(help, version, "cellexplore", kHelpText, CELLBALANCE_VERSION)) return 0;
  const std::vector<std::string> operands = reader.Operands();
  if (operands.size() > 1) return Fail(kUsageStatus, "one parameter file at most (try --help)");
  if (!operands.empty()) options.file = operands[0];

  cell::explore::ExplorerSetup setup;
  if (options.file.empty()) {
    setup.base = cell::Parameters::Example();
    setup.source = "the shipped example";
  } else {
    // This stream is only a probe: it gives the system's reason for a file that cannot be opened,
    // and the next call does the reading.
    if (!std::ifstream(options.file)) {
      return Fail(kFailStatus, "cannot read the parameter file " + cell::Printable(options.file) + ": " +
                                   std::strerror(errno));
    }
    cell::ParameterReading reading = cell::ReadParameterFile(options.file, cell::kBaseFileMaxBytes);
    if (!reading.parameters) {
      // The reader's words name the file as cellbalance knows it.
      std::string words = reading.explanation;
      // The 9 is the length of "datap.txt". With run1/datap.txt as FILE, words that begin
      // "datap.txt" then begin "run1/datap.txt"; a mention further on is left alone.
      if (words.starts_with("datap.txt")) words.replace(0, 9, cell::Printable(options.file));
      return Fail(kFailStatus, words);
    }
    setup.base = std::move(*reading.parameters);
    setup.source = options.file;
  }

  // A library named by the user replaces the search list instead of heading it, so a mistyped name
  // is reported rather than covered by another copy.
  const std::vector<std::string> places =
      options.chartLibrary.empty() ? ChartLibraryPlaces() : std::vector<std::string>{options.chartLibrary};
  bool found = false;
  for (const std::string& place : places) {
    // The assignment inside the condition is meant: the first place that can be read wins, and its
    // text stays in setup for the explorer to serve.
    if ((found = ReadWhole(place, setup.chartScript))) break;
  }
  if (!found) {
    std::string list;
    for (const std::string& place : places) list += (list.empty() ? "" : ", ") + cell::Printable(place);
    return Fail(kFailStatus, "the chart library Chart.js is missing (looked for " + list +
                                 "): install Debian's libjs-chart.js or name the file with --chart-library");
  }

  // Stop signals go to the waiting thread alone: block them here, before
  // any other thread is made, so that every thread inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A browser may close its connection in the middle of an answer; with the signal ignored, that
  // write fails with an error instead of ending the whole server.
  std::signal(SIGPIPE, SIG_IGN);

  httplib::Server server;
  // At least 16 threads: a machine with 4 cores gets 16, one with 32 gets 32. The floor also
  // covers hardware_concurrency returning 0 when it cannot tell.
  const unsigned threads = std::max(16u, std::thread::hardware_concurrency());
  // The server takes ownership of the pool and deletes it, hence the bare new.
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server.set_payload_max_length(cell::explore::kMaxBodyBytes);
  server.set_keep_alive_max_count(100'000);
  server.set_tcp_nodelay(true);
  // An idle connection holds a thread; a stop waits for them all.
  server.set_keep_alive_timeout(1);

  // Binding is split from listening because the real port must be known first: the access check
  // and the printed address both contain it. Either way of binding yields -1 on failure.
  const int port = options.port == 0 ? server.bind_to_any_port("127.0.0.1")
                                     : (server.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
  if (port < 0) {
    return Fail(kFailStatus, "cannot listen on 127.0.0.1:" + std::to_string(options.port) +
                                 " (is the port in use? --port 0 takes a free one)");
  }
  setup.access = {cell::explore::NewToken(), port};
  // The source and the address are taken out of setup here because the next step moves it into the
  // explorer.
  const std::string source = setup.source;
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/?token=" + setup.access.token;
  const cell::explore::Explorer explorer(std::move(setup));

  // The pool's threads call this at the same time on the one explorer, which is const. The
  // reference stays valid because main leaves listen_after_bind before the explorer is destroyed.
  const auto handler = [&explorer](const httplib::Request& request, httplib::Response& response) {
    // Bound to 127.0.0.1, the server hears only this machine; say so twice.
    if (!request.remote_addr.starts_with("127.")) {
      response.status = 403;
      return;
    }
    const cell::explore::HttpResponse answer = explorer.Handle(RequestOf(request));
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    response.set_content(answer.body, answer.contentType);
  };
  // The same catch-all pattern is set for each of these methods, so the explorer, not the library,
  // decides what an unknown path or an unsuitable method is told.
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Patch(".*", handler);
  server.Delete(".*", handler);
  server.Options(".*", handler);
  // Answers the HTTP library gives by itself (a body over the limit, a
  // request it cannot read) in the API's form.
  server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
    // The library calls this for any error status, the explorer's included, so an answer that
    // already has a body is kept. The bare 403 above has none and gets its words here.
    if (!response.body.empty()) return;
    const std::string message =
        response.status == 413 ? "the request body is larger than " + std::to_string(cell::explore::kMaxBodyBytes) + " bytes"
                               : "the request could not be answered (HTTP status " + std::to_string(response.status) + ")";
    const cell::explore::HttpResponse answer = cell::explore::ErrorResponse(response.status, message);
    response.set_content(answer.body, answer.contentType);
  });

  std::atomic<int> stopSignal = 0;
  std::thread waiter([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    // Stored before the stop: main reads it as soon as listening ends, and in the other order
    // could still see 0 and report a failure.
    stopSignal = signal;
    server.stop();
  });

  std::printf("%s\n", address.c_str());
  // Standard output is buffered when it is a pipe, and main is about to block; without the flush,
  // a script reading the address would wait for it.
  std::fflush(stdout);
  std::fprintf(stderr, "cellexplore: serving %s on 127.0.0.1:%d; open the address above; Ctrl-C stops\n",
               cell::Printable(source).c_str(), port);
  server.listen_after_bind();
  const int signal = stopSignal;
  // SIGTERM is blocked in the waiter too, so it is not fatal but makes sigwait return; otherwise
  // the join would never end. The local copy of the signal stays 0, so the failure is still
  // reported below.
  if (signal == 0) pthread_kill(waiter.native_handle(), SIGTERM);  // ended otherwise: wake the waiter
  waiter.join();
  if (signal == 0) return Fail(kFailStatus, "the server stopped: it could not go on listening");
  std::fprintf(stderr, "cellexplore: stopped (%s)\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
  return 0;
}
