// The texts cellplot composes for the terminal and the page.
#include "plot/plot_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "plot/page_captions.h"

namespace {

using namespace cell::plot;

std::string ReadFixture(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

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

TEST(PlotText, LabelsAxesByOneRuleOfUnits) {
  // Every picture (cellplot's pages, cellfit's, the branch) labels its axes
  // here: concentrations in mmol/l and the model's time unless other units
  // are given; the volume is named for what it is, volume per anion.
  const PageText none, given{"", "s", "mM"};
  struct Case {
    std::string label, expected;
  };
  const Case cases[] = {
      {TimeLabel(none), "t (model time)"},
      {TimeLabel(given), "t (s)"},
      {FluxLabel(none), "flux (mmol/l per unit of t)"},
      {FluxLabel(given), "flux (mM per s)"},
      {ConcentrationLabel("concentration", none), "concentration (mmol/l)"},
      {StateAxisLabel(kStateNa, none), "Na (mmol/l)"},
      {StateAxisLabel(kStateL, given), "Li (mM)"},
      {StateAxisLabel(kStateU, given), "U (mV)"},
      {StateAxisLabel(kStateVA, none), "(V/A)·1000"},
      {std::string(kStateTexts[kStateVA].title), "Volume per anion"},
      {AxisLabel("x", "", ""), "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.label, c.expected);
}

TEST(PageCaptions, SayHowPreciseAndWhenTheDrawnStateIs) {
  // resp.txt's table rounds the potential to 0.1 mV; a cellrun course
  // carries the run's own numbers and needs no such word.
  const ParseResult parsed = ParseRespFile(ReadFixture(std::filesystem::path(PLOT_CASES_DIR) / "plaus-000" / "resp.txt"));
  ASSERT_TRUE(parsed.file) << parsed.error;
  RespFile file = *parsed.file;
  EXPECT_EQ(PotentialCaption(file), "resp.txt's 0.1 mV steps");
  EXPECT_EQ(FluxCaption(file),
            "Fluxes at t = 20, the last record (the end of the run, not a steady state), by pathway, inward positive");
  file.fullPrecision = true;
  EXPECT_EQ(PotentialCaption(file), "");
  file.records.clear();
  EXPECT_EQ(FluxCaption(file), "Fluxes of the closing report, by pathway, inward positive");

  const std::pair<double, const char*> times[] = {
      {20, "20"}, {19.999999999999996, "20"}, {0.30000000000000004, "0.3"}, {0, "0"}, {-0.5, "-0.5"}};
  for (const auto& [t, text] : times) EXPECT_EQ(TimeText(t), text) << t;
}

}  // namespace
