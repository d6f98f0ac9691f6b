// What the programs that make many runs share: stopping on SIGINT/SIGTERM
// between batches, the command line as stored with the results, and the
// progress line on a terminal.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "base/shell_word.h"

namespace cell::app {

// Installs handlers that set StopRequested() on SIGINT and SIGTERM (the
// runs finish their batch and the program says how to go on), and ignores
// SIGXFSZ, so that a file-size limit makes writes fail with EFBIG instead
// of killing the program.
void InstallStopSignalHandlers();
// Set by the handlers; the sweep engine polls it.
std::atomic<bool>* StopRequested();
// The signal that asked to stop, 0 while none did.
int StopSignal();
// The exit status after a stop: 128 + the signal (SIGINT when none).
int StopStatus();
// "SIGINT" or "SIGTERM".
const char* StopSignalName();

// The body of a program's main: ignores SIGXFSZ from the start (a
// file-size limit then makes a write fail with EFBIG, reported as any
// write error, instead of killing the program without a word) and runs
// `run`; an exception that escapes it becomes "PROGRAM: what" on standard
// error and exit status 1.
int RunMain(const char* program, int (*run)(int, char*[]), int argc, char* argv[]);

using cell::ShellQuoted;
// `program` and the arguments, each ShellQuoted.
std::string CommandLineText(const char* program, int argc, char* argv[]);

// Seconds as M:SS, or H:MM:SS from an hour on.
std::string ClockText(double seconds);

// The progress line on standard error, redrawn in place ("cellsweep:
// 120/1600 points, 0:03 elapsed, about 0:37 left"); only when enabled (on a
// terminal). The estimate counts only what this run has done, so a resumed
// run is not thought faster than it is, and it is smoothed: the rate is
// that of the last half minute or so (sums of the units done and of the
// time, both weighted down exponentially with age), so that a short burst
// or pause moves it by a little, not by minutes.
class ProgressLine {
 public:
  ProgressLine(std::string program, std::string unit, bool enabled);
  void Show(std::uint64_t done, std::uint64_t total);
  // Ends a line left unfinished (after a stop) and shows nothing more.
  void End();
  // The text Show writes, `seconds` after the line was made (Show passes
  // the clock's time; tests pass chosen times), without the leading CR and
  // the erasing escape; updates the smoothed rate.
  std::string Text(std::uint64_t done, std::uint64_t total, double seconds);

  // The time constant of the smoothed rate, in seconds.
  static constexpr double kSmoothingSeconds = 30.0;

 private:
  std::string program_, unit_;
  bool enabled_;
  bool first_ = true;
  bool moving_ = false;  // the rate has a value: something was done
  std::uint64_t startDone_ = 0;
  std::uint64_t lastDone_ = 0;
  double lastSeconds_ = 0.0;
  double recentUnits_ = 0.0;    // units done, weighted by age
  double recentSeconds_ = 0.0;  // time, weighted by age
  std::chrono::steady_clock::time_point start_;
};

}  // namespace cell::app
