/*
 * Checks how measurement text becomes observations: the header fixes the columns, and each filled
 * value cell then yields one observation with its row, quantity, value and sd. One test follows a
 * complete file through these results, a second covers a file in which no value lacks its sd, and
 * a table of malformed files pins the error messages to line and column. The last test checks the
 * scaling from a model state to the measured quantities, which lets the two be compared.
 */
#include "fit/measurements.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/usage_error.h"
#include "support/errors.h"

namespace {

using cell::fit::Quantity;

TEST(Measurements, ReadsColumnsInAnyOrderWithMissingCellsAndSd) {
  // The text begins with a UTF-8 byte order mark and has CRLF line ends, spaces around cells, a
  // blank line, a plus sign and an exponent. None of these may change what is read.
  const cell::fit::Measurements m = cell::fit::ParseMeasurements(
      "\xEF\xBB\xBFk, t ,sd_na,na,u_mv\r\n"
      "158,0,0.5,38,-41.5\r\n"
      "\r\n"
      ",2.5,,37.8,\r\n"
      "160.25 , 10, 0.25, +36.9, -4.2e1\r\n",
      "data.csv");
  EXPECT_EQ(m.t, (std::vector<double>{0, 2.5, 10}));
  EXPECT_EQ(m.line, (std::vector<int>{2, 4, 5}));
  EXPECT_EQ(m.columns, (std::vector<Quantity>{Quantity::kK, Quantity::kNa, Quantity::kPotential}));
  // Three rows of three value columns are nine cells; k and u_mv are empty in the second row,
  // which leaves seven.
  ASSERT_EQ(m.observations.size(), 7u);
  // Row by row, in column order; an empty cell is no observation.
  const struct {
    std::size_t row;
    Quantity q;
    // An sd of 0 means that none was given. It cannot be confused with one from the file, since a
    // zero there is refused.
    double value, sd;
  } expected[] = {{0, Quantity::kK, 158, 0},        {0, Quantity::kNa, 38, 0.5},   {0, Quantity::kPotential, -41.5, 0},
                  {1, Quantity::kNa, 37.8, 0},      {2, Quantity::kK, 160.25, 0}, {2, Quantity::kNa, 36.9, 0.25},
                  {2, Quantity::kPotential, -42, 0}};
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(m.observations[i].row, expected[i].row) << i;
    EXPECT_EQ(m.observations[i].quantity, expected[i].q) << i;
    EXPECT_EQ(m.observations[i].value, expected[i].value) << i;
    EXPECT_EQ(m.observations[i].sd, expected[i].sd) << i;
  }
  EXPECT_TRUE(m.anySd);
  EXPECT_FALSE(m.allSd);
}

TEST(Measurements, EverySdGiven) {
  const cell::fit::Measurements m =
      cell::fit::ParseMeasurements("t,volume,sd_volume\n0,15,0.1\n1,,\n2,14.8,0.2\n", "v.csv");
  EXPECT_TRUE(m.allSd);
  // The row at t = 1 has neither value nor sd. It gives no observation, so it does not count as a
  // value without sd.
  EXPECT_EQ(m.observations.size(), 2u);
}

TEST(Measurements, BadFilesNameTheLineAndColumn) {
  const struct {
    const char* csv;
    const char* message;
  } cases[] = {
      {"", "d.csv:1: the file is empty"},
      {"\n\n", "d.csv:2: the file is empty"},
      {"na,k\n1,2\n", "d.csv:1: the header has no 't' column"},
      {"t,na,pots\n", "d.csv:1: column 3: unknown column 'pots'"},
      {"t,na,NA\n", "d.csv:1: column 3: unknown column 'NA'"},
      {"t,na,na\n", "d.csv:1: column 3: column 'na' appears twice"},
      {"t,t,na\n", "d.csv:1: column 2: column 't' appears twice"},
      {"t\n0\n", "d.csv:1: the header names no measured column"},
      {"t,k,sd_na\n", "d.csv:1: column 3: column 'sd_sodium' has no column 'sodium' beside it"},
      {"t,na\n0,38\n1,3x\n", "d.csv:3: column 2: '3x' is not a number"},
      {"t,na\n0,38\n1,3,5\n", "d.csv:3: the line has 3 cells, the header 2"},
      {"t,na\n0,38\n1\n", "d.csv:3: the line has 1 cells, the header 2"},
      {"t,na\n0,1e999\n", "d.csv:2: column 2: '1e999' is not a number"},
      {"t,na\n0,nan\n", "d.csv:2: column 2: 'nan' is not a number"},
      {"t,na\n0,38,\n", "d.csv:2: the line has 3 cells"},
      {"t,na\n0,3,8\n", "d.csv:2: the line has 3 cells"},
      {"t,na\n0,\"38\"\n", "d.csv:2: column 2: '\"38\"' is not a number"},
      {"t,na\n0,38\n,37\n", "d.csv:3: column 1: the time 't' is missing"},
      {"t,na\n-1,38\n", "d.csv:2: column 1: the time '-1' is negative"},
      {"t,na\n0,38\n5,37\n5,36\n", "d.csv:4: column 1: the time '5' does not increase"},
      {"na,t\n38,2\n37,1\n", "d.csv:3: column 2: the time '1' does not increase"},
      {"t,na,sd_na\n0,38,0\n", "d.csv:2: column 3: a standard deviation must be positive, not '0'"},
      {"t,na,sd_na\n0,38,-1\n", "d.csv:2: column 3: a standard deviation must be positive"},
      {"t,na\n0,\n1,\n", "d.csv:3: the file holds no measured value"},
      {"t,na\n", "d.csv:1: the file holds no measured value"},
  };
  for (const auto& c : cases) {
    const std::string message =
        cell::testing::ErrorMessage<cell::UsageError>([&] { cell::fit::ParseMeasurements(c.csv, "d.csv"); });
    // Only the beginning is compared, so some entries of the table give just the first part of a
    // longer message.
    EXPECT_TRUE(message.starts_with(c.message)) << c.csv << ": " << message << "\nexpected: " << c.message;
  }
}

TEST(Measurements, QuantitiesAsTheTableShowsThem) {
  cell::ModelState s;
  s.na = 38;
  s.k = 158;
  s.l = 0.5;
  s.cl = 48;
  s.VA = 0.01504;
  s.U = -1.5;
  EXPECT_EQ(cell::fit::QuantityOf(s, Quantity::kNa), 38);
  EXPECT_EQ(cell::fit::QuantityOf(s, Quantity::kL), 0.5);
  // The same product as in the conversion, not a rounded literal, because the comparison is exact.
  EXPECT_EQ(cell::fit::QuantityOf(s, Quantity::kVolume), 0.01504 * 1000.0);
  EXPECT_EQ(cell::fit::QuantityOf(s, Quantity::kPotential), -1.5 * 26.7);
}

}  // namespace
