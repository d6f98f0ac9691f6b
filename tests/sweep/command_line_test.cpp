// The options of cellsweep.
#include "sweep/command_line.h"

#include <gtest/gtest.h>

#include "support/errors.h"
#include "base/usage_error.h"

namespace cell::sweep {
namespace {

// Takes args by value so that the program name can go in front, where main finds it; the cases
// then list just what a user types after it.
CommandLine Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "cellsweep");
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so nothing may be added to args from here on: a
  // reallocation would move the strings. They stay good until Parse returns.
  for (std::string& a : args) argv.push_back(a.data());
  // argv ends with a null pointer, as it does in main, and argc leaves it out: the count passed on
  // is args.size(), not argv.size().
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(CommandLine, TakesGnuStyleOptions) {
  // Mixes the spellings of a value: a separate word, after an equals sign, and attached to a short
  // option. The two --vary options must add up in the order given, not replace each other.
  const CommandLine cl = Parse({"--vary", "beta=1,2", "-o", "out", "--vary=inkcc=0:1:3", "--base=base.txt", "-j4",
                                "--shard", "2/5"});
  EXPECT_EQ(cl.varies, (std::vector<std::string>{"beta=1,2", "inkcc=0:1:3"}));
  EXPECT_EQ(cl.outputDir, "out");
  EXPECT_EQ(cl.base, "base.txt");
  EXPECT_EQ(cl.jobs, 4u);
  // An ASSERT, since the two checks after it dereference the optional.
  ASSERT_TRUE(cl.shard.has_value());
  EXPECT_EQ(cl.shard->index, 2u);
  EXPECT_EQ(cl.shard->count, 5u);

  // With nothing but the output directory, the optional settings stay empty rather than take a
  // default value, so a caller can tell "not given" from a number.
  const CommandLine defaults = Parse({"--output", "dir"});
  EXPECT_FALSE(defaults.base.has_value());
  EXPECT_FALSE(defaults.jobs.has_value());
  EXPECT_FALSE(defaults.shard.has_value());
  EXPECT_TRUE(defaults.varies.empty());
  EXPECT_FALSE(defaults.GivesDesign());

  // The seed is 2^64 - 1, the largest 64-bit value; reading it through a signed integer or a
  // double would lose it.
  const CommandLine sample = Parse({"--sample", "sobol:64", "--range", "pk=0.01:0.1:log", "--range=beta=0:1",
                                    "--seed", "18446744073709551615", "--resume", "--files", "-o", "d"});
  EXPECT_EQ(sample.sample, "sobol:64");
  EXPECT_EQ(sample.ranges, (std::vector<std::string>{"pk=0.01:0.1:log", "beta=0:1"}));
  EXPECT_EQ(sample.seed, 18446744073709551615u);
  EXPECT_TRUE(sample.resume && sample.files && sample.GivesDesign());

  // A numeric shard such as 2/5 leaves the slurm flag off.
  EXPECT_FALSE(cl.slurmShard);
  EXPECT_TRUE(Parse({"--shard=slurm", "-o", "d"}).slurmShard);  // the shard itself is read later

  // --va can be cut short because --version shares just --v with --vary; one letter less is
  // ambiguous and is among the refusals below.
  EXPECT_EQ(Parse({"--jobs=3", "--out", "d", "--va", "hp=1"}).jobs, 3u);  // unique abbreviations
  // Help and version are accepted without -o, which a sweep otherwise requires.
  EXPECT_TRUE(Parse({"--help"}).help);
  EXPECT_TRUE(Parse({"-V"}).version);
}

struct BadCase {
  std::vector<std::string> args;
  // A part of the expected text, not the whole: the test searches for it.
  const char* message;
};

TEST(CommandLine, RefusesMistakesWithOneLine) {
  // Most rows carry "-o d" so that the missing directory does not hide the mistake under test. The
  // limits are tried one step outside: 0 and 4097 for -j, and shard 3/3, since shards count from 0
  // and the last of three is 2/3.
  const BadCase cases[] = {
      {{"-o", "d", "--bogus"}, "unknown option --bogus"},
      {{"-o", "d", "-x"}, "unknown option -x"},
      {{"-o", "d", "--v", "beta=1"}, "unknown option --v"},  // ambiguous: --vary, --version
      {{"-o"}, "option -o needs a value"},
      {{"-o", "d", "--vary"}, "option --vary needs a value"},
      {{"-o", "d", "-j", "0"}, "-j needs a whole number from 1 to 4096, not '0'"},
      {{"-o", "d", "-j", "-2"}, "-j needs a whole number from 1 to 4096, not '-2'"},
      {{"-o", "d", "-j", "4097"}, "-j needs a whole number from 1 to 4096, not '4097'"},
      {{"-o", "d", "-j", "two"}, "-j needs a whole number"},
      {{"-o", "d", "-j", "4x"}, "-j needs a whole number"},
      {{"-o", "d", "--shard", "1/0"}, "0 <= I < N"},
      {{"-o", "d", "--shard", "3/3"}, "0 <= I < N"},
      {{"-o", "d", "--shard", "-1/3"}, "0 <= I < N"},
      {{"-o", "d", "--shard", "1"}, "--shard needs I/N"},
      {{"-o", "d", "--shard", "a/3"}, "--shard needs I/N"},
      {{"-o", "d", "stray"}, "unexpected argument 'stray'"},
      {{"--vary", "beta=1"}, "missing -o DIR"},
      {{"-o", ""}, "-o needs a directory name"},
      {{"-o", "d", "--seed", "-1"}, "--seed needs a whole number"},
      {{"merge", "out"}, "merge needs OUT and at least one database"},
      {{"merge", "out", "a", "--vary", "beta=1"}, "unknown option --vary"},
      {{"show", "dir"}, "show needs DIR and POINT"},
      {{"show", "dir", "x7"}, "show needs a point number (0, 1, ...), not 'x7'"},
      {{"show", "dir", "7", "--resp", "-o", "t"}, "-o is for both files"},
  };
  for (const BadCase& c : cases) {
    const std::string message = cell::testing::ErrorMessage<UsageError>([&] { Parse(c.args); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message << "\nexpected: " << c.message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

TEST(CommandLine, ReadsTheSubcommands) {
  // The first word after merge is the output; the others are inputs, kept in order, and may be
  // directories or database files.
  const CommandLine merge = Parse({"merge", "whole", "part0", "part1/sweep.db"});
  EXPECT_EQ(merge.command, Command::kMerge);
  EXPECT_EQ(merge.outputDir, "whole");
  EXPECT_EQ(merge.inputs, (std::vector<std::string>{"part0", "part1/sweep.db"}));

  // The option stands between DIR and POINT, so the positional words must be collected around it.
  // The directory that is read goes to inputs, which leaves outputDir free for -o.
  const CommandLine show = Parse({"show", "out", "--resp", "12"});
  EXPECT_EQ(show.command, Command::kShow);
  EXPECT_EQ(show.inputs, (std::vector<std::string>{"out"}));
  EXPECT_EQ(show.point, 12u);
  EXPECT_EQ(show.show, ShowWhat::kRespToOutput);
  EXPECT_EQ(Parse({"show", "out", "3", "-o", "here"}).outputDir, "here");
  EXPECT_EQ(Parse({"show", "out", "3", "--datap"}).show, ShowWhat::kDatapToOutput);
}

}  // namespace
}  // namespace cell::sweep
