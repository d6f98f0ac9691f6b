// The progress line of long runs, driven by chosen times in place of the
// clock: no estimate before anything is done, the true time left at a
// steady rate, and a short burst or pause that moves the estimate a little.
#include <gtest/gtest.h>

#include <cstdint>

#include "app/long_run.h"

namespace {

struct Moment {
  double seconds;
  std::uint64_t done;
  const char* text;
};

void ExpectLines(std::uint64_t total, std::initializer_list<Moment> moments) {
  cell::app::ProgressLine line("cellsweep", "points", true);
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.seconds);
    EXPECT_EQ(line.Text(m.done, total, m.seconds), m.text);
  }
}

TEST(ProgressLine, EstimatesFromTheFirstPointsAndSmoothsTheRate) {
  ExpectLines(1000, {
                        {0, 0, "cellsweep: 0/1000 points, 0:00 elapsed"},
                        {5, 0, "cellsweep: 0/1000 points, 0:05 elapsed"},
                        // 10 points a second from the start, the wait included.
                        {10, 100, "cellsweep: 100/1000 points, 0:10 elapsed, about 1:30 left"},
                        {20, 200, "cellsweep: 200/1000 points, 0:20 elapsed, about 1:20 left"},
                        {30, 300, "cellsweep: 300/1000 points, 0:30 elapsed, about 1:10 left"},
                        // 50 points in a second: the mean of the last half minute rises a little.
                        {31, 350, "cellsweep: 350/1000 points, 0:31 elapsed, about 0:55 left"},
                        // Nothing for 10 s: it falls again.
                        {41, 350, "cellsweep: 350/1000 points, 0:41 elapsed, about 1:29 left"},
                        {51, 450, "cellsweep: 450/1000 points, 0:51 elapsed, about 1:07 left"},
                        {60, 1000, "cellsweep: 1000/1000 points, 1:00 elapsed"},
                    });
}

TEST(ProgressLine, AResumedRunCountsOnlyWhatItDoes) {
  ExpectLines(5000, {
                        {0, 4000, "cellsweep: 4000/5000 points, 0:00 elapsed"},
                        {10, 4100, "cellsweep: 4100/5000 points, 0:10 elapsed, about 1:30 left"},
                        {20, 4200, "cellsweep: 4200/5000 points, 0:20 elapsed, about 1:20 left"},
                    });
}

}  // namespace
