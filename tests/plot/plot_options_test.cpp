// The command line of cellplot.
#include "plot/plot_options.h"

#include <gtest/gtest.h>

namespace {

using namespace cell::plot;

// Gives ParsePlotOptions made-up command lines and checks the options or the error that come back,
// then the helpers that tell a picture's format and name its second page. Parse plays the part of
// main: it puts the program name in front, closes argv with a null pointer and leaves that pointer
// out of the count. The pointers lead into its own copy of the strings, which lives until the call
// has returned.
OptionsResult Parse(std::vector<std::string> args) {
  // This must come before the pointers are taken, since inserting at the front moves the strings
  // they would point to.
  args.insert(args.begin(), "cellplot");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return ParsePlotOptions(static_cast<int>(args.size()), argv.data());
}

TEST(PlotOptions, ReadsGnuStyleOptions) {
  const OptionsResult a = Parse({"resp.txt", "-o", "a.png"});
  ASSERT_TRUE(a.options) << a.error;
  EXPECT_EQ(a.options->respFile, "resp.txt");
  EXPECT_EQ(a.options->output, "a.png");

  // Operand first, --name=VALUE, abbreviated names, -oVALUE.
  const OptionsResult b =
      Parse({"r.txt", "--flu=f.svg", "-oout.PDF", "--size", "800x600", "--time-u=s", "--title", "run #2"});
  // Stops the test here on a refusal, because the lines below dereference the options.
  ASSERT_TRUE(b.options) << b.error;
  EXPECT_EQ(b.options->fluxesOutput, "f.svg");
  EXPECT_EQ(b.options->output, "out.PDF");
  EXPECT_EQ(b.options->width, 800);
  EXPECT_EQ(b.options->height, 600);
  EXPECT_EQ(b.options->timeUnit, "s");
  EXPECT_EQ(b.options->concUnit, "");  // no unit is made up
  EXPECT_EQ(b.options->title, "run #2");

  const OptionsResult c = Parse({"--sweep", "dir", "--output", "s.svg"});
  ASSERT_TRUE(c.options) << c.error;
  EXPECT_EQ(c.options->sweepDir, "dir");

  // Neither an input nor an output is given, yet options come back: a request for help or the
  // version must not fail on what the other command lines require.
  EXPECT_TRUE(Parse({"--help"}).options->help);
  EXPECT_TRUE(Parse({"-V"}).options->version);
}

// Each row pairs a command line with a part of the message it must give. Two paths can be the same
// file without being the same text, as a.png and ./a.png are, and standard output counts as one
// file too, so it cannot take both pictures.
TEST(PlotOptions, NamesTheProblemOfABadCommandLine) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"r.txt"}, "no output: give -o OUT"},
      {{"-o", "a.png"}, "no input"},
      {{"r.txt", "s.txt", "-o", "a.png"}, "more than one input file: 's.txt'"},
      {{"r.txt", "-o", "a.jpg"}, "unknown picture format of 'a.jpg'"},
      {{"r.txt", "-o", "a"}, "unknown picture format of 'a'"},
      {{"r.txt", "-o", "a.png", "--fluxes", "b.gif"}, "unknown picture format of 'b.gif'"},
      {{"r.txt", "-o", "a.png", "--fluxes", "./a.png"}, "-o and --fluxes name the same file"},
      {{"--sweep", "d", "r.txt", "-o", "a.png"}, "not both"},
      {{"--sweep", "d", "--fluxes", "b.png", "-o", "a.png"}, "--fluxes does not go with --sweep"},
      {{"r.txt", "-o", "a.png", "--colour"}, "unknown option --colour"},
      {{"r.txt", "-o"}, "option -o needs a value"},
      {{"r.txt", "-o", "a.png", "--fluxes"}, "option --fluxes needs a value"},
      // A long option is named as written, even when its short form exists.
      {{"r.txt", "--output"}, "option --output needs a value"},
      {{"r.txt", "--out"}, "option --out needs a value"},
      {{"r.txt", "-x", "-o", "a.png"}, "unknown option -x"},
      {{"r.txt", "--colour=red", "-o", "a.png"}, "unknown option --colour"},
      {{"r.txt", "-o", "a.png", "--size", "big"}, "--size wants WIDTHxHEIGHT"},
      {{"r.txt", "-o", "a.png", "--size", "100x100"}, "--size wants WIDTHxHEIGHT"},
      {{"r.txt", "-o", "-", "--format", "jpg"}, "--format wants png, svg or pdf, not 'jpg'"},
      {{"-", "-o", "-", "--fluxes", "-"}, "-o and --fluxes name the same file"},
  };
  for (const auto& [args, error] : cases) {
    SCOPED_TRACE(args.back());
    const OptionsResult r = Parse(args);
    EXPECT_FALSE(r.options);
    // Only a part is looked for, so the rest of the message may be reworded without touching the
    // table.
    EXPECT_NE(r.error.find(error), std::string::npos) << r.error;
  }
}

TEST(PlotOptions, TellsFormatsAndTheSecondPage) {
  EXPECT_EQ(FormatOfPath("a.png"), OutputFormat::Png);
  EXPECT_EQ(FormatOfPath("dir.v2/A.SVG"), OutputFormat::Svg);
  EXPECT_EQ(FormatOfPath("a.pdf"), OutputFormat::Pdf);
  EXPECT_EQ(FormatOfPath("a.png.txt"), std::nullopt);
  EXPECT_EQ(FormatOfPath("png"), std::nullopt);
  EXPECT_TRUE(HoldsSeveralPages(OutputFormat::Pdf));
  EXPECT_FALSE(HoldsSeveralPages(OutputFormat::Png));
  // The suffix goes before the last dot only, so run.v1.svg gives run.v1-2.svg and the picture
  // keeps its format.
  EXPECT_EQ(SecondPagePath("out/run.png"), "out/run-2.png");
  EXPECT_EQ(SecondPagePath("run.v1.svg"), "run.v1-2.svg");
}

TEST(PlotOptions, TakesTheStandardStreamsAndAFormatForThem) {
  const OptionsResult plain = Parse({"-", "-o", "-"});
  ASSERT_TRUE(plain.options) << plain.error;
  EXPECT_EQ(plain.options->respFile, "-");
  // A stream has no extension to go by, so without --format it gets PNG.
  EXPECT_EQ(FormatOf(*plain.options, "-"), OutputFormat::Png);
  EXPECT_EQ(FormatOf(*plain.options, "a.svg"), OutputFormat::Svg);

  const OptionsResult pdf = Parse({"-", "-o", "-", "--format=pdf", "--fluxes", "f"});
  ASSERT_TRUE(pdf.options) << pdf.error;
  EXPECT_EQ(FormatOf(*pdf.options, "-"), OutputFormat::Pdf);
  EXPECT_EQ(FormatOf(*pdf.options, "f"), OutputFormat::Pdf);  // --format stands for any extension
}

}  // namespace
