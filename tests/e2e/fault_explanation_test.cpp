// Every fault stop keeps its console line on standard output and says in
// plain words on standard error what went wrong: which value of datap.txt,
// which file, or what was being computed and when.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>

#include "e2e/program_runner.h"

namespace {

namespace fs = std::filesystem;

// Read anew on each call, so a test may change its copy freely.
std::string Example() { return e2e::ReadFile(fs::path(EXAMPLES_DIR) / "datap.txt"); }

// The example with the first `from` replaced by `to`.
std::string ExampleWith(const std::string& from, const std::string& to) {
  // If `from` is absent, the expectation names it and the replace then throws std::out_of_range,
  // so a changed example cannot pass unnoticed as an unmodified file. Only the first match is
  // replaced, so `from` has to be long enough to hit the intended value.
  std::string text = Example();
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// Values 1 to 23 with a blank at the end; each user appends hp. The regular expressions below rely
// on single blanks between the values.
const std::string kValues =
    "140 5.8 116 1.0 48.2 1 38 158 0.5 48 0.05 0.039 1.5 0.00382 0.0284 0.003 0.0227 "
    "0.00001 0.00001 0.00001 2e-8 1e-8 0.0001 ";

// One faulty parameter file and the complete reaction expected to it.
struct Case {
  const char* label;
  std::string datap;
  int status;
  std::string explanation;  // standard error without "cellbalance: " and the line end
};

// cellbalance on the case's datap.txt stops with its status, the console
// line of that fault and the explanation on standard error.
void ExpectExplained(const Case& c) {
  // The label goes into each failure message below, since the cases share these lines.
  SCOPED_TRACE(c.label);
  e2e::WorkDir dir;
  e2e::WriteFile(dir / "datap.txt", c.datap);
  const e2e::ProgramResult run = e2e::RunProgram(dir);
  EXPECT_EQ(run.status, c.status);
  // The location in the console line is masked, so these cases depend on the fault code only; the
  // location itself is not compared here.
  EXPECT_EQ(e2e::WithoutLocation(run.console), e2e::FaultLine(c.status));
  // Standard error is compared as a whole. Where warnings come before the explanation, the
  // expected text therefore contains the later "cellbalance: " prefixes itself, and only the first
  // one is added here.
  EXPECT_EQ(run.errors, "cellbalance: " + c.explanation + "\n");
}

TEST(FaultExplanation, NamesTheValueTheLineAndTheToken) {
  const Case cases[] = {
      {"decimal_comma", ExampleWith("0.039", "0,039"), 106,
       "datap.txt line 5: value 12 (beta): \"0,039\" is not a number (a decimal comma? write 0.039)"},
      {"letter_o", ExampleWith("0.00382", "0.OO382"), 106,
       "datap.txt line 6: value 14 (pna): \"0.OO382\" is not a number (a letter O for a zero?)"},
      {"hp_letter_o", ExampleWith("\n20\n", "\n2O\n"), 106,
       "datap.txt line 8: value 24 (hp): \"2O\" is not an integer (a letter O for a zero?)"},
      {"hp_too_big", ExampleWith("\n20\n", "\n100000\n"), 106,
       "datap.txt line 8: value 24 (hp): \"100000\" is outside -32768..32767"},
      {"hp_real", ExampleWith("\n20\n", "\n5.0\n"), 106,
       "datap.txt line 8: value 24 (hp): \"5.0\" is not an integer (hp counts steps: 5, not 5.0)"},
      {"exponent", ExampleWith("2e-8", "2e-80"), 106,
       "datap.txt line 7: value 21 (inkcc): \"2e-80\" is not a number (exponents run from -63 to 63)"},
      {"two_points", ExampleWith("0.0227", "0.02.27"), 106,
       "datap.txt line 6: value 17 (pcl): \"0.02.27\" is not a number (two decimal points)"},
      {"control_bytes", ExampleWith("38 158", "38\x7f\xff 158"), 106,
       "datap.txt line 4: value 7 (naInit): \"38\\x7F\\xFF\" is not a number"},
      {"missing_values", "title\r\n140 5.8 116\r\n1.0\r\n", 106,
       "datap.txt line 4: value 5 (B0) is missing: the data end after 4 values (24 are needed)"},
      {"empty_file", "", 106, "datap.txt line 1: value 1 (na0) is missing: the data end after 0 values (24 are needed)"},
      {"lf_line_ends", "title\n140 5.8 116\n1,0\n", 106,
       "datap.txt line 3: value 4 (l0): \"1,0\" is not a number (a decimal comma? write 1.0); a value may be "
       "missing earlier: lines 2 to 3 held 3, 0 values before it, where the example's lines hold 5, 1"},
      // A value left out of line 5 shifts the rest: hp meets the closing line.
      {"value_missing_earlier", ExampleWith("0.05 0.039 1.5", "0.05 1.5"), 106,
       "datap.txt line 9: value 24 (hp): \"end\" is not an integer; a value may be missing earlier: lines 2 to 9 "
       "held 5, 1, 4, 2, 4, 6, 1, 0 values before it, where the example's lines hold 5, 1, 4, 3, 4, 6, 1, 0"},
  };
  // Each case gets its own directory, so no resp.txt is carried over from one to the next.
  for (const Case& c : cases) ExpectExplained(c);
}

// Here the file parses without error and the arithmetic fails later, so the message has to name
// the quantity and the moment (set-up, a record, a step or the closing report) instead of a line
// and a token.
TEST(FaultExplanation, NamesTheQuantityAndWhenItWasComputed) {
  // In "gamma_zero" the blanks around 1.5 restrict the match to value 13. In "osmolarity_zero" the
  // first five values add up to 100 outside, and 50 + 50 + 0 + 0 times kv = 1 gives 100 inside, so
  // AV is 100 - 100 = 0. In "overflow_in_a_step" the expression skips five words and replaces the
  // sixth, kv, by 1e30; a plain search for " 1 " would not state which value is meant.
  const Case cases[] = {
      {"gamma_zero", e2e::ParameterFile(std::regex_replace(kValues, std::regex(" 1\\.5 "), " 0 ") + "20"), 200,
       "division by zero in the zero-current condition (the membrane current at a trial potential), for the initial "
       "state (record 0): gamma is 0, and the pump terms divide by it"},
      {"osmolarity_zero", e2e::ParameterFile("100 0 0 0 0 1 50 50 0 0 0.05 0.039 1.5 0.00382 0.0284 0.003 0.0227 0.00001 0.00001 "
                                            "0.00001 2e-8 1e-8 0.0001 20"), 200,
       "division by zero in the initial state (the concentrations times kv, AV and the volume V/A = A / AV), at "
       "set-up: AV, the external osmolarity less the internal concentrations, is 0"},
      // Its initial state is bad too (the concentrations times kv = 1e30
      // exceed the medium's): a warning says so first.
      {"overflow_in_a_step", e2e::ParameterFile(std::regex_replace(kValues, std::regex("^(\\S+ \\S+ \\S+ \\S+ \\S+) 1 "), "$1 1e30 ") + "20"),
       205, "warning: BAD INITIAL DATA: the volume V/A is -1.1418801867179448e-149 (the internal concentrations exceed the external "
       "osmolarity). Every initial concentration and the volume must be positive (a cell without lithium needs a "
       "small lInit, e.g. 1e-6); the run went on with this state\n"
       "cellbalance: floating-point overflow in a transport flux (a pathway term), in step 2 of record 1 (t = 0.1)"},
      // Its bad initial state and its hp of 0 also draw warnings, before the explanation.
      {"overflow_in_the_report", e2e::ReadFile(fs::path(E2E_CASES_DIR) / "fault-overflow-report-cell" / "datap.txt"),
       205,
       "warning: BAD INITIAL DATA: the volume V/A is -0.008620689655172414 (the internal concentrations exceed the external "
       "osmolarity). Every initial concentration and the volume must be positive (a cell without lithium needs a "
       "small lInit, e.g. 1e-6); the run went on with this state\n"
       "cellbalance: "
       "warning: hp is 0: below 1 no Euler step is made, and the table holds record 0 and a copy of it\n"
       "cellbalance: floating-point overflow in a transport flux (a pathway term), in the closing report"},
  };
  // The volumes in the warnings are compared digit for digit, so a change in the order of the
  // arithmetic can show up here as a different text.
  for (const Case& c : cases) ExpectExplained(c);
}

// Runs that end normally but with a state that was probably not meant say
// why on standard error; resp.txt and the exit status stay as they were.
TEST(FaultExplanation, BadInitialDataAndRangeLimitsSayWhichValuesAreTheLikelyCause) {
  // Unlike Case, this needs no status: all these runs end with 0. `values` holds all 24 values, hp
  // included, and `warning` only the beginning of the message.
  struct Warned {
    const char* label;
    std::string values;
    std::string warning;
  };
  // The first case sets value 4, the lithium outside, and value 9, lInit, to 0. The second makes
  // value 15, pk, negative, and the message must pick it out. The third sets values 14 to 17 to 0.
  // The last two share their concentrations, and their messages name the same range of potentials
  // although the permeabilities differ.
  const Warned cases[] = {
      {"lithium-free cell", "140 5.8 116 0 48.2 1 38 158 0 48 0.05 0.039 1.5 0.00382 0.0284 0.003 0.0227 0.00001 "
                            "0.00001 0.00001 2e-8 1e-8 0.0001 20",
       "BAD INITIAL DATA: internal lithium is 0 (lInit = 0 times kv = 1)"},
      {"negative permeability", "140 5.8 116 1.0 48.2 1 38 158 0.5 48 0.05 0.039 1.5 0.00382 -0.0284 0.003 0.0227 "
                                "0.00001 0.00001 0.00001 2e-8 1e-8 0.0001 20",
       "RANGE LIMIT at the initial state: no potential between -173.6 mV and 5.3 mV balances the membrane current; "
       "negative values are likely the cause: pk = -0.0284"},
      {"no channel", "140 5.8 116 1.0 48.2 1 38 158 0.5 48 0.05 0.039 1.5 0 0 0 0 0.00001 0.00001 0.00001 2e-8 1e-8 "
                     "0.0001 20",
       "RANGE LIMIT at the initial state: no potential between -173.6 mV and 5.3 mV balances the membrane current; "
       "no channel carries a current (pna, pk, pl and pcl are 0), so no potential can balance the pumps"},
  };
  for (const Warned& c : cases) {
    SCOPED_TRACE(c.label);
    e2e::WorkDir dir;
    e2e::WriteFile(dir / "datap.txt", e2e::ParameterFile(c.values));
    const e2e::ProgramResult run = e2e::RunProgram(dir);
    EXPECT_EQ(run.status, 0);
    // Warnings go to standard error only, as the console line is kept for fault stops.
    EXPECT_EQ(run.console, "");
    // rfind with position 0 can match only at the start, so this is a prefix test: further advice
    // or a second warning may follow.
    EXPECT_EQ(run.errors.rfind("cellbalance: warning: " + c.warning, 0), 0u) << run.errors;
  }
}

// These are the file faults, whose messages hold the directory's path. That path is new in each
// run, so the expected text is built around it.
TEST(FaultExplanation, NamesTheFileTheDirectoryAndTheSystemsReason) {
  const auto nothing = [](const e2e::WorkDir&) {};
  const auto directoryAsDatap = [](const e2e::WorkDir& dir) { fs::create_directory(dir / "datap.txt"); };
  // datap.txt has to exist here because it is opened first; without it the run would stop with
  // status 2 and never reach resp.txt.
  const auto directoryAsResp = [](const e2e::WorkDir& dir) {
    e2e::WriteFile(dir / "datap.txt", Example());
    fs::create_directory(dir / "resp.txt");
  };
  // Only the two failures to open datap.txt promise that resp.txt is left as it was. The function
  // objects let lambdas of different types share one array.
  const struct {
    std::function<void(const e2e::WorkDir&)> prepare;
    int status;
    std::string before;  // the message before the directory's name
    std::string after;   // and after it
  } cases[] = {
      {nothing, 2, "cannot open datap.txt in ", ": No such file or directory; resp.txt is left as it was"},
      {directoryAsDatap, 5, "cannot open datap.txt in ", ": Is a directory; resp.txt is left as it was"},
      {directoryAsResp, 5, "cannot create resp.txt in ", ": Is a directory"},
  };
  for (const auto& c : cases) {
    e2e::WorkDir dir;
    c.prepare(dir);
    const e2e::ProgramResult run = e2e::RunProgram(dir);
    EXPECT_EQ(run.status, c.status);
    // canonical resolves symbolic links, for example in the path of the temporary directory, since
    // the message gives the resolved path.
    EXPECT_EQ(run.errors, "cellbalance: " + c.before + fs::canonical(dir.path()).string() + c.after + "\n");
  }

  e2e::WorkDir full;
  e2e::WriteFile(full / "datap.txt", Example());
  // Past the file size limit the system sends SIGXFSZ, which would end the program. The empty trap
  // makes the shell ignore it, the program inherits that, and the write fails with an error that
  // it can report.
  const e2e::ProgramResult run = e2e::RunProgram(full, "trap '' XFSZ; ulimit -f 4;");
  EXPECT_EQ(run.status, 101);
  // The system's reason after the last colon is left open; the count below makes sure that the
  // message is still a single line.
  EXPECT_EQ(run.errors.rfind("cellbalance: cannot write resp.txt in " + fs::canonical(full.path()).string() + ": ", 0),
            0u)
      << run.errors;
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1);
}

TEST(FaultExplanation, WarnsOfAnHpBelowOneAndSaysNothingAfterANormalRun) {
  // Both values lead to the same table, but the warning must repeat the number that was given.
  for (const char* hp : {"0", "-3"}) {
    e2e::WorkDir dir;
    e2e::WriteFile(dir / "datap.txt", e2e::ParameterFile(kValues + hp));
    const e2e::ProgramResult run = e2e::RunProgram(dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(run.errors, std::string("cellbalance: warning: hp is ") + hp +
                              ": below 1 no Euler step is made, and the table holds record 0 and a copy of it\n");
  }
  e2e::WorkDir example;
  e2e::WriteFile(example / "datap.txt", Example());
  const e2e::ProgramResult run = e2e::RunProgram(example);
  EXPECT_EQ(run.status, 0);
  // Joining the two streams checks in one comparison that both are empty.
  EXPECT_EQ(run.console + run.errors, "");
}

}  // namespace
