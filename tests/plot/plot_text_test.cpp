// The texts cellplot composes for the terminal and the page.
#include "plot/plot_text.h"

#include <gtest/gtest.h>

namespace {

using namespace cell::plot;

TEST(PlotText, EscapesWhatWouldNotPrintAsItself) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"resp.txt: line 3", "resp.txt: line 3"},
      {"tab\there", "tab\\x09here"},
      {"cr\r\nlf", "cr\\x0D\\x0Alf"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"esc\x1b[31m", "esc\\x1B[31m"},
      {"del\x7f", "del\\x7F"},
      {"Gr\xc3\xbc\xc3\x9f" "e \xe2\x89\xa4 \xf0\x9f\x99\x82", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x89\xa4 \xf0\x9f\x99\x82"},
      {"\x89PNG", "\\x89PNG"},                 // a lone continuation byte
      {"\xc3", "\\xC3"},                       // a character cut short
      {"\xc0\xaf", "\\xC0\\xAF"},              // an overlong form
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},     // a surrogate
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // beyond U+10FFFF
      {"back\\slash", "back\\slash"},
  };
  for (const auto& [text, printable] : cases) EXPECT_EQ(Printable(text), printable) << printable;
}

TEST(PlotText, ShortNumbersStayDistinct) {
  const std::vector<std::pair<std::vector<double>, std::vector<std::string>>> cases = {
      {{0.0058538995686139}, {"0.005854"}},
      {{0.01, 0.02, 2e-8, 0}, {"0.01", "0.02", "2e-08", "0"}},
      {{0.0001, 0.00012, 1e-5}, {"0.0001", "0.00012", "1e-05"}},
      {{1.00001, 1.00002}, {"1.00001", "1.00002"}},
      {{0.1 + 0.2, 0.3}, {"0.30000000000000004", "0.3"}},
      {{-41.32904163719822}, {"-41.33"}},
      {{123456}, {"123456"}},  // the exact text where it is hardly longer
      {{0.000123456789}, {"0.0001235"}},
  };
  for (const auto& [values, texts] : cases) EXPECT_EQ(DistinctShortTexts(values), texts) << texts[0];
}

TEST(PlotText, WrapsWordsIntoLines) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(WrapWords("", 10), Lines{""});
  EXPECT_EQ(WrapWords("one two three four", 9), (Lines{"one two", "three", "four"}));
  EXPECT_EQ(WrapWords("  spaced   out  ", 40), Lines{"spaced out"});
  EXPECT_EQ(WrapWords("a verylongwordindeed b", 5), (Lines{"a", "verylongwordindeed", "b"}));
  EXPECT_EQ(WrapWords("na \xe2\x89\xa4 0.01 ok", 9), (Lines{"na \xe2\x89\xa4 0.01", "ok"}));  // ≤ counts once
}

TEST(PlotText, LabelsAxesWithoutMadeUpUnits) {
  EXPECT_EQ(AxisLabel("t", "", ""), "t");
  EXPECT_EQ(AxisLabel("t", "min", ""), "t (min)");
  EXPECT_EQ(AxisLabel("na", "", "unit of datap.txt"), "na (unit of datap.txt)");
  EXPECT_EQ(AxisLabel("na", "mM", "unit of datap.txt"), "na (mM)");
}

}  // namespace
