/*
 * Supports a program that runs long: it turns signals into flags the program polls, wraps the body
 * of main, and formats the command line, clock times and a progress line. The signal handler only
 * stores into two process-wide atomics, and the stop functions read them back. The progress line's
 * Show takes the time since construction, lets Text update the smoothed rate and compose the
 * words, and redraws them in place until End turns it off.
 */
#include "app/long_run.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <exception>
#include <utility>

namespace cell::app {

namespace {

// Signal handlers can reach only what lives outside every run; these two
// are the process's answer to a signal and nothing else.
std::atomic<int> stopSignal{0};
std::atomic<bool> stopRequested{false};

extern "C" void OnStopSignal(int signal) {
  // The number is stored before the flag, so that whoever sees the flag set also finds the signal
  // behind it.
  stopSignal.store(signal);
  stopRequested.store(true);
}

}  // namespace

void InstallStopSignalHandlers() {
  struct sigaction action {};
  // The flags stay zero, without SA_RESTART, so a blocking system call may return EINTR after a
  // signal.
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
}

std::atomic<bool>* StopRequested() { return &stopRequested; }

int RunMain(const char* program, int (*run)(int, char*[]), int argc, char* argv[]) {
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    return 1;
  }
}
int StopSignal() { return stopSignal.load(); }
// SIGINT gives 130 and SIGTERM 143; with no signal recorded the result is 130 as well.
int StopStatus() { return 128 + (StopSignal() == 0 ? SIGINT : StopSignal()); }
const char* StopSignalName() { return StopSignal() == SIGTERM ? "SIGTERM" : "SIGINT"; }

std::string CommandLineText(const char* program, int argc, char* argv[]) {
  std::string text = program;
  for (int i = 1; i < argc; ++i) text += " " + ShellQuoted(argv[i]);
  return text;
}

std::string ClockText(double seconds) {
  // Rounding comes before the split into fields, so no field can show 60: 59.6 becomes 60 and
  // prints as "1:00", and 3599.5 prints as "1:00:00".
  const auto s = static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  }
  return text;
}

ProgressLine::ProgressLine(std::string program, std::string unit, bool enabled)
    : program_(std::move(program)), unit_(std::move(unit)), enabled_(enabled), start_(std::chrono::steady_clock::now()) {}

std::string ProgressLine::Text(std::uint64_t done, std::uint64_t total, double seconds) {
  // The first call fixes the baseline: a run resumed at 100 counts only the units beyond 100.
  if (first_) {
    first_ = false;
    startDone_ = done;
    lastDone_ = done;
    lastSeconds_ = 0.0;
  }
  if (!moving_ && done > startDone_ && seconds > 0.0) {
    // The first points: the mean rate since the start.
    moving_ = true;
    // Starting at 100 and standing at 120 after 10 seconds gives 20 units over 10 seconds.
    recentUnits_ = static_cast<double>(done - startDone_);
    recentSeconds_ = seconds;
  } else if (moving_ && seconds > lastSeconds_) {
    // Both sums forget at the same pace, so that their ratio is the rate
    // of the last kSmoothingSeconds or so, weighted by time.
    const double step = seconds - lastSeconds_;
    const double keep = std::exp(-step / kSmoothingSeconds);
    // The counts are unsigned, so `done` must not fall from one call to the next. A step of 30
    // seconds leaves about 0.37 of the old sums.
    recentUnits_ = recentUnits_ * keep + static_cast<double>(done - lastDone_);
    recentSeconds_ = recentSeconds_ * keep + step;
  }
  // Comes after the sums, which need the previous call's values for their differences.
  if (seconds > lastSeconds_ || done != lastDone_) {
    lastDone_ = done;
    lastSeconds_ = seconds;
  }
  std::string line = program_ + ": " + std::to_string(done) + "/" + std::to_string(total) + " " + unit_ + ", " +
                     ClockText(seconds) + " elapsed";
  // `done < total` also keeps the unsigned subtraction below from wrapping.
  if (moving_ && done < total && recentUnits_ > 0.0) {
    // With 20 units in 10 seconds and 280 to go, this is 280 * 10 / 20 = 140 seconds, "2:20".
    line += ", about " + ClockText(static_cast<double>(total - done) * recentSeconds_ / recentUnits_) + " left";
  }
  return line;
}

void ProgressLine::Show(std::uint64_t done, std::uint64_t total) {
  if (!enabled_) return;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // The escape erases to the end of the line, so a shorter text leaves no tail of the longer one
  // before it.
  std::string line = "\r" + Text(done, total, seconds) + "\x1b[K";
  if (done == total) line += "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void ProgressLine::End() {
  // `first_` is still true when no text was ever made, and then there is no line to end.
  if (enabled_ && !first_) std::fputs("\n", stderr);
  enabled_ = false;
}

}  // namespace cell::app
