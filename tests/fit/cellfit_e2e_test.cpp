// cellfit end to end: the real program in a temporary directory on files
// made by the model itself.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <bit>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <tuple>

#include "base/csv.h"
#include "e2e/program_runner.h"
#include "fit_test_support.h"
#include "sweep/parameter_file.h"

namespace {

namespace fs = std::filesystem;
using cell::fit::Quantity;
using e2e::ReadFile;
using e2e::WorkDir;
using e2e::WriteFile;

using Result = e2e::CommandResult;
using e2e::Quoted;

Result RunFit(const WorkDir& cwd, const std::vector<std::string>& args) { return e2e::RunCommand(cwd, CELLFIT_BIN, args); }

// The number after `"key": ` at or after `from` in a JSON text.
double JsonNumberAfter(const std::string& json, const std::string& key, std::size_t from = 0) {
  // The search text includes the quotes and the colon, so a key that is only part of a longer name
  // does not match.
  const std::size_t at = json.find("\"" + key + "\": ", from);
  EXPECT_NE(at, std::string::npos) << key;
  // EXPECT_NE records a failure but lets the function go on, so this return keeps npos out of the
  // pointer arithmetic below.
  if (at == std::string::npos) return 0;
  // The 4 covers the two quotes, the colon and the space: for the key lower the number starts 5 +
  // 4 = 9 characters after the match.
  const char* begin = json.data() + at + key.size() + 4;
  double value = 0;
  // Reads up to the first character that cannot belong to the number, such as a comma. If no
  // number stands there, value stays 0.
  std::from_chars(begin, json.data() + json.size(), value);
  return value;
}

// A lithium-loaded cell and 30 measurements of its Li and Na contents.
void WriteLithiumCase(const WorkDir& dir) {
  // The order matters here: the measurements are made from the cell as it is, and only then is kp
  // moved for base.txt. Moving it first would put the fit's start at the very values behind the
  // data.
  cell::sweep::ParameterSet base = fit_test::LithiumLoadedCell();
  const std::string csv = fit_test::SyntheticCsv(base, fit_test::EvenSteps(600, 15),
                                                 {{Quantity::kL, 0.05, true}, {Quantity::kNa, 0.3, true}}, 21);
  fit_test::Set(base, "kp", 3e-4);  // to be fitted from here
  WriteFile(dir / "base.txt", cell::sweep::ParameterFileText(base));
  WriteFile(dir / "li.csv", csv);
  // The protocols are for the bad-input cases: block.txt ends at t = 150, before some measured
  // times, setkp.txt sets a parameter that is also to be fitted, and typo.txt misspells beta.
  WriteFile(dir / "block.txt", "at 100 beta *= 0.1\nend at 150\n");
  WriteFile(dir / "setkp.txt", "at 0 kp = 2e-4\nat 100 beta *= 0.1\nend at 150\n");
  WriteFile(dir / "typo.txt", "at 10 bta = 1\nend at 20\n");
}

// A stop request in the fitting or the profiles (raised by the program's
// own hook as the first start or walk begins) ends the fit with 130 or 143,
// nothing written.
TEST(Cellfit, AStopWhileFittingOrProfilingWritesNothing) {
  WorkDir dir;
  WriteLithiumCase(dir);
  // The statuses follow the shell's rule of 128 plus the signal number: 128 + 2 = 130 for SIGINT
  // and 128 + 15 = 143 for SIGTERM.
  for (const auto& [hook, status, name] : {std::tuple{"fit:0:INT", 130, "SIGINT"}, std::tuple{"profile:0:TERM", 143, "SIGTERM"}}) {
    SCOPED_TRACE(hook);
    // The program is started through env so that the hook's variable is set for this one command
    // and the test's own environment stays as it is.
    const Result r = e2e::RunCommand(dir, "/usr/bin/env",
                                     {std::string("CELLBALANCE_RAISE_AT=") + hook, CELLFIT_BIN, "--base", "base.txt", "--data",
                                      "li.csv", "--fit", "kp=1e-6:1e-2:log", "--fit", "pl", "--design", "sobol:3", "--profile", "-j",
                                      "2", "-o", "out"});
    EXPECT_EQ(r.status, status) << r.err;
    EXPECT_EQ(r.err, std::string("cellfit: stopped by ") + name + "; nothing was written\n");
    // The output directory itself must be missing, not merely empty. This also lets the second
    // round use the same WorkDir.
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
}

TEST(Cellfit, FitsAndWritesEveryResultFileWithAReproducibleParameterFile) {
  WorkDir dir;
  WriteLithiumCase(dir);
  // Both a plain --fit pl and one with log bounds are given, and --profile is needed for the
  // interval that the report is searched for below.
  const Result r = RunFit(dir, {"--base", "base.txt", "--data", "li.csv", "--fit", "kp=1e-6:1e-2:log", "--fit", "pl",
                                "--design", "lhs:2", "--profile", "-j", "2", "-o", "out"});
  // ASSERT ends the test here, since without a successful fit there are no result files to look
  // at.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no progress lines when standard error is no terminal
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir / "out")) names.push_back(e.path().filename());
  // A directory iterator gives its entries in no fixed order, so the names are sorted before they
  // are compared with the sorted list. The comparison also fails on an extra file.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"datap.txt", "fit.json", "fit.pdf", "fit.png", "fit.svg", "fit.txt"}));
  // The first byte of a PNG file is not a letter, so the three letters of the signature start at
  // index 1.
  EXPECT_EQ(ReadFile(dir / "out/fit.png").substr(1, 3), "PNG");
  EXPECT_EQ(ReadFile(dir / "out/fit.pdf").substr(0, 5), "%PDF-");
  EXPECT_NE(ReadFile(dir / "out/fit.svg").find("<svg"), std::string::npos);

  const std::string text = ReadFile(dir / "out/fit.txt");
  for (const char* part : {"Estimates", "95% profile interval", "Correlations", "chi-square", "AIC", "Starts (2)",
                           "Runs made: "}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }

  // datap.txt holds exactly the estimates of fit.json, and cellbalance runs it.
  const std::string json = ReadFile(dir / "out/fit.json");
  // Each number is looked up from the position of its parameter's name, so the first "estimate"
  // after that name counts. This relies on fit.json writing the name ahead of its numbers.
  const double kp = JsonNumberAfter(json, "estimate", json.find("\"name\": \"kp\""));
  const double pl = JsonNumberAfter(json, "estimate", json.find("\"name\": \"pl\""));
  const double kpError = JsonNumberAfter(json, "standard_error", json.find("\"name\": \"kp\""));
  // The data carry noise, so the tolerance is two of the fit's own standard errors. The start at
  // 3e-4 in base.txt is three times the expected value.
  EXPECT_NEAR(kp, 1e-4, 2 * kpError);
  int fault = 0;
  const std::optional<cell::sweep::ParameterSet> fitted =
      cell::sweep::ReadParameterFileAt((dir / "out/datap.txt").string(), fault);
  ASSERT_TRUE(fitted) << fault;
  // The bits must agree, not just the printed digits: both files have to write the estimate with
  // enough digits to read back as the same double, or a run from datap.txt would not be the fitted
  // one.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(fitted->values[*cell::ParameterIndex("kp")]), std::bit_cast<std::uint64_t>(kp));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(fitted->values[*cell::ParameterIndex("pl")]), std::bit_cast<std::uint64_t>(pl));
  EXPECT_EQ(fitted->title, "Lithium-loaded cell in a Li-free medium");
  // A fresh directory holding nothing but datap.txt shows that the file is enough for a run by
  // itself.
  WorkDir run;
  fs::copy_file(dir / "out/datap.txt", run / "datap.txt");
  EXPECT_EQ(e2e::RunProgram(run).status, 0);
  EXPECT_TRUE(run.Resp());
}

TEST(Cellfit, BadInputIsOneLineExitTwoAndNothingWritten) {
  const struct {
    std::vector<std::string> args;
    const char* csv;  // li.csv, when not the good one
    const char* message;
  } cases[] = {
      {{"--fit", "kp"}, "na,l\n38,1\n", "cellfit: li.csv:1: the header has no 't' column"},
      {{"--fit", "kp"}, "t,l,ph\n", "cellfit: li.csv:1: column 3: unknown column 'ph'"},
      {{"--fit", "kp"}, "t,l\n1,2\n2,x\n", "cellfit: li.csv:3: column 2: 'x' is not a number"},
      {{"--fit", "kp"}, "t,l\n1,2\n1,3\n", "cellfit: li.csv:3: column 1: the time '1' does not increase"},
      {{"--fit", "kp"}, "t,l\n1,2\n200.1,3\n",
       "cellfit: li.csv:3: column 1: the time 200.1 is beyond the last Euler step of a run with hp = 200 (t = 200)"},
      {{"--fit", "kp"}, "l,t\n2,1\n3,200.05\n", "cellfit: li.csv:3: column 2: the time 200.05 is beyond"},
      {{"--fit", "kq"}, nullptr, "cellfit: --fit kq: 'kq' is not a parameter"},
      {{"--fit", "kp=0.1:0.01:log"}, nullptr, "cellfit: --fit kp=0.1:0.01:log: FROM must be below TO"},
      {{"--fit", "kp=0:0.01:log"}, nullptr, "cellfit: --fit kp=0:0.01:log: a log scale needs FROM > 0"},
      {{"--fit", "kp=0.001:0.01:log"}, nullptr, "cellfit: --fit kp=0.001:0.01:log: the base value 3e-04, the first starting value, is outside"},
      {{"--fit", "kp", "--design", "sobol:0"}, nullptr, "cellfit: --design sobol:K needs a whole number from 1 to 100000, not '0'"},
      {{"--fit", "kp", "-j", "x"}, nullptr, "cellfit: -j needs a whole number from 1 to 4096, not 'x'"},
      {{"--fit", "kp", "-j", "5000"}, nullptr, "cellfit: -j needs a whole number from 1 to 4096, not '5000'"},
      {{"--fit", "kp", "--design", "grid"}, nullptr, "cellfit: --design needs sobol:K or lhs:K (K starting points), not 'grid'"},
      {{"--fit", "kp", "--frobnicate"}, nullptr, "cellfit: unknown option --frobnicate"},
      {{"--fit", "kp", "--data", "none.csv"}, nullptr, "cellfit: none.csv: cannot read the file: No such file"},
      {{"--fit", "kp", "--data", "."}, nullptr, "cellfit: .: cannot read the file: Is a directory"},
      {{}, nullptr, "cellfit: missing --fit NAME"},
      {{"--fit", "kp", "--fit", "kp=1e-6:1:log"}, nullptr, "cellfit: --fit kp=1e-6:1:log: kp is already fitted"},
      {{"--fit", "kp=1e-6:1e-2:log", "--fit", "pl", "--fit", "alpha"}, "t,l\n1,2\n2,3\n",
       "cellfit: li.csv: 2 measured values are too few to fit 3 parameters"},
      {{"--fit", "kp", "--protocol", "block.txt"}, "t,l\n1,2\n150.1,3\n",
       "cellfit: li.csv:3: column 1: the time 150.1 is beyond the end of the protocol block.txt (t = 150)"},
      {{"--fit", "kp", "--protocol", "setkp.txt"}, nullptr,
       "cellfit: --fit kp: the protocol setkp.txt sets kp at t = 0 (kp = 2e-04), so a fitted value would never act"},
      {{"--fit", "kp", "--protocol", "typo.txt"}, nullptr,
       "cellfit: typo.txt line 1: unknown parameter 'bta' (did you mean beta?)"},
      {{"--fit", "kp", "--protocol", "none.txt"}, nullptr, "cellfit: none.txt: cannot read the protocol: No such file"},
  };
  for (const auto& c : cases) {
    // Each case gets its own directory, so an "out" left by one case cannot decide the check of
    // another.
    WorkDir dir;
    WriteLithiumCase(dir);
    // Replaces the good li.csv that WriteLithiumCase has just written, so it must come after that
    // call.
    if (c.csv != nullptr) WriteFile(dir / "li.csv", c.csv);
    std::vector<std::string> args = {"--base", "base.txt", "--data", "li.csv", "-o", "out"};
    // The case's own arguments go last. For a case that names another data file this means --data
    // is given twice, and the expected message shows that the later one counts.
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = RunFit(dir, args);
    EXPECT_EQ(r.status, 2) << c.message;
    // rfind with position 0 can match only at the start, so this is a prefix test: a case may give
    // just the beginning of a long message.
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err << "expected: " << c.message;
    // Exactly one newline means one line of error text, with no usage text or second complaint
    // after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out")) << c.message;
  }
}

TEST(Cellfit, AnOutputDirectoryInUseIsRefused) {
  WorkDir dir;
  WriteLithiumCase(dir);
  fs::create_directory(dir / "out");
  // One file of any kind makes the directory count as in use; its name and content have nothing to
  // do with a fit.
  WriteFile(dir / "out/keep.txt", "mine");
  const Result r = RunFit(dir, {"--base", "base.txt", "--data", "li.csv", "--fit", "kp", "-o", "out"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("cellfit: -o out: the directory is not empty", 0), 0u) << r.err;
  EXPECT_EQ(ReadFile(dir / "out/keep.txt"), "mine");
  // Besides keep.txt being unchanged, the count of one entry shows that no result file was put
  // next to it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
}

TEST(Cellfit, WhenEveryStartFailsTheReportSaysSoAndTheExitIsOne) {
  WorkDir dir;
  WriteLithiumCase(dir);
  cell::sweep::ParameterSet dense = fit_test::LithiumLoadedCell();
  fit_test::Set(dense, "kv", 3);  // every run from here overflows
  WriteFile(dir / "dense.txt", cell::sweep::ParameterFileText(dense));
  // The range 2.5:4 has to contain the base value 3, because a base value outside the bounds is
  // refused as bad input with status 2 before any run is made.
  const Result r =
      RunFit(dir, {"--base", "dense.txt", "--data", "li.csv", "--fit", "kv=2.5:4", "--design", "sobol:2", "-o", "out"});
  // Status 1 stands for a fit that was tried and failed. Unlike the bad input with status 2, it
  // still leaves a report in the output directory.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no start gave a fit"), std::string::npos) << r.err;
  EXPECT_NE(ReadFile(dir / "out/fit.txt").find("No fit: every start failed."), std::string::npos);
  EXPECT_NE(ReadFile(dir / "out/fit.json").find("\"converged\": false"), std::string::npos);
  // With no estimates there is nothing to put in a parameter file or a figure, so only the reports
  // are expected.
  EXPECT_FALSE(fs::exists(dir / "out/datap.txt"));
  EXPECT_FALSE(fs::exists(dir / "out/fit.png"));
}

// The lithium efflux of examples/efflux.txt, made by cellrun from the
// example cell: internal lithium in the hundred time units after the
// washout at t = 300, one value a time unit, with seeded noise of sd `sd`.
std::string EffluxCsv(const WorkDir& dir, double sd) {
  // The caller must have put true.txt and efflux.txt into `dir` beforehand. The run's own files go
  // to the subdirectory "run", away from the fit's "out".
  const Result run = e2e::RunCommand(dir, CELLRUN_BIN, {"--base", "true.txt", "--protocol", "efflux.txt", "-o", "run"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::vector<std::string>> rows = cell::SplitCsvRows(ReadFile(dir / "run/course.csv"));
  // Looks a column up by its header name in row 0, so the test does not depend on the order in
  // which cellrun writes its columns.
  const auto column = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(rows[0].begin(), rows[0].end(), name) - rows[0].begin());
  };
  const std::size_t time = column("time"), lithium = column("lithium");
  // The fixed seed gives the same noise each time. Next() is called only for the rows that are
  // kept, so a change to the row filter also changes which noise value each row gets.
  fit_test::Noise noise(24);
  std::string csv = "t,l,sd_l\n";
  // Starts at 1 because row 0 is the header.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    double t = 0, l = 0;
    std::from_chars(rows[i][time].data(), rows[i][time].data() + rows[i][time].size(), t);
    std::from_chars(rows[i][lithium].data(), rows[i][lithium].data() + rows[i][lithium].size(), l);
    t = std::round(t * 2) / 2;  // the record's time on its grid of 0.5 (the sum of steps rounds)
    // Keeps t = 301, 302, ... 400: the washout time 300 itself is left out and 400 is included,
    // while half steps such as 300.5 fail the fmod test. The exact comparisons work only because t
    // was put on its grid just before.
    if (t <= 300 || t > 400 || std::fmod(t, 1.0) != 0) continue;
    // The same sd scales the noise and is written as the measurement's error, so the fit weights
    // the data by the noise they really have.
    csv += cell::ShortestText(t) + "," + cell::ShortestText(l + sd * noise.Next()) + "," + cell::ShortestText(sd) + "\n";
  }
  return csv;
}

TEST(Cellfit, ProtocolRunsRecoverTheExchangeFromAnEffluxAfterTheWashout) {
  WorkDir dir;
  fs::copy_file(fs::path(EXAMPLES_DIR) / "datap.txt", dir / "true.txt");
  fs::copy_file(fs::path(EXAMPLES_DIR) / "efflux.txt", dir / "efflux.txt");
  const double sd = 0.01;
  // Needs the two files copied above, since it runs cellrun on them.
  WriteFile(dir / "li.csv", EffluxCsv(dir, sd));
  // The data come from the example file datap.txt, but the true values are taken from the built-in
  // example cell. The two must agree on kp and pl for the checks below to mean anything.
  cell::sweep::ParameterSet base = cell::Parameters::Example();
  const double kpTrue = base.Get("kp"), plTrue = base.Get("pl");
  fit_test::Set(base, "kp", kpTrue * 4);  // the fit starts away from the truth
  fit_test::Set(base, "pl", plTrue / 3);
  WriteFile(dir / "base.txt", cell::sweep::ParameterFileText(base));
  const Result r = RunFit(dir, {"--base", "base.txt", "--protocol", "efflux.txt", "--data", "li.csv", "--fit", "kp",
                                "--fit", "pl", "--profile", "-j", "2", "-o", "out"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string json = ReadFile(dir / "out/fit.json");
  const std::size_t kpAt = json.find("\"name\": \"kp\"");
  const double kp = JsonNumberAfter(json, "estimate", kpAt);
  const double kpError = JsonNumberAfter(json, "standard_error", kpAt);
  // Both ends are searched from the entry of kp onwards, so they are the interval of kp and not
  // the one of pl.
  const double lower = JsonNumberAfter(json, "lower", kpAt), upper = JsonNumberAfter(json, "upper", kpAt);
  std::printf("kp: true %g, estimate %g, standard error %g, profile interval %g..%g\n", kpTrue, kp, kpError, lower,
              upper);
  EXPECT_LE(lower, kpTrue);
  EXPECT_GE(upper, kpTrue);
  EXPECT_NEAR(kp, kpTrue, 2 * kpError);
  // Keeps the check above from passing just because the error is huge: below 0.2 of the true kp
  // the tolerance is under 0.4 of it, while the start lies 3 times the true value away.
  EXPECT_LT(kpError, 0.2 * kpTrue);  // the efflux does tell kp
  EXPECT_NEAR(JsonNumberAfter(json, "estimate", json.find("\"name\": \"pl\"")), plTrue,
              2 * JsonNumberAfter(json, "standard_error", json.find("\"name\": \"pl\"")));
  // Both reports must name the protocol, as the estimates hold only for the runs made with it.
  EXPECT_NE(json.find("\"protocol\": {\"file\": \"efflux.txt\""), std::string::npos);
  EXPECT_NE(ReadFile(dir / "out/fit.txt").find("protocol: efflux.txt"), std::string::npos);
}

TEST(Cellfit, HelpAndVersion) {
  WorkDir dir;
  const Result help = RunFit(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  // The usage text has to open standard output, so a warning printed there first would fail the
  // test.
  EXPECT_EQ(help.out.rfind("Usage: cellfit ", 0), 0u);
  EXPECT_NE(help.out.find("Examples:"), std::string::npos);
  const Result version = RunFit(dir, {"-V"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("cellfit (cellbalance) ", 0), 0u);
}

TEST(Cellfit, TheWorkedExampleOfItsPageIsWhatTheProgramWrites) {
  // docs/fitting.md shows the start of fit.txt for its worked example.
  const std::string readme = ReadFile(FITTING_PAGE);
  // The search text ends with the opening fence of the code block, so a change to this sentence on
  // the page needs the same change here.
  const std::size_t intro = readme.find("`/tmp/fit-li/fit.txt` begins\n\n```\n");
  ASSERT_NE(intro, std::string::npos);
  // The first fence after the sentence opens the block; adding 4 skips its three backquotes and
  // the newline. The block then runs up to the next fence.
  const std::size_t begin = readme.find("```\n", intro) + 4;
  const std::string shown = readme.substr(begin, readme.find("```\n", begin) - begin);
  WorkDir dir;
  fs::copy_file(fs::path(EXAMPLES_DIR) / "fit/datap.txt", dir / "datap.txt");
  fs::copy_file(fs::path(EXAMPLES_DIR) / "fit/lithium.csv", dir / "lithium.csv");
  // The options must stay those of the page's example, because the report is compared with the
  // page character by character.
  const Result r = RunFit(dir, {"--data", "lithium.csv", "--fit", "kp", "--fit", "pl", "--design", "sobol:8", "--profile",
                                "-o", "fit-li"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = ReadFile(dir / "fit-li/fit.txt");
  // The page leaves out the two lines that explain the interval column.
  std::string expected = text.substr(0, text.find("\nStarts ("));
  const std::size_t explain = expected.find("  (profile: ");
  ASSERT_NE(explain, std::string::npos);
  // Erases up to and including the first newline of the next blank line and leaves the second.
  // What came before ends in a newline of its own, so one blank line remains between the parts.
  expected.erase(explain, expected.find("\n\n", explain) + 1 - explain);
  EXPECT_EQ(shown, expected);
}

TEST(Cellfit, OldSpellingsOfTheDesignWorkAndNameTheNewOne) {
  WorkDir dir;
  WriteLithiumCase(dir);
  const std::vector<std::string> fit = {"--base", "base.txt", "--data", "li.csv", "--fit", "kp=1e-6:1e-2:log", "-j", "2"};
  // Both lists start from the same options, so the two runs differ only in how the design is
  // spelled and where the results go.
  std::vector<std::string> now = fit, old = fit;
  now.insert(now.end(), {"--design", "lhs:3", "-o", "now"});
  old.insert(old.end(), {"--starts", "3", "--design", "lhs", "-o", "old"});
  const Result a = RunFit(dir, now), b = RunFit(dir, old);
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(a.err, "");
  // One line is expected for each of the two old spellings, in this order, and nothing else on
  // standard error.
  EXPECT_EQ(b.err,
            "cellfit: --starts K is now --design sobol:K (or lhs:K); the old spelling still works for now\n"
            "cellfit: --design sobol|lhs with --starts K is now --design sobol:K or lhs:K; the old spelling still works "
            "for now\n");
  // Equal files show that --starts 3 with --design lhs ran the same design as lhs:3, and that two
  // runs with the same input give the same estimates.
  EXPECT_EQ(ReadFile(dir / "now/datap.txt"), ReadFile(dir / "old/datap.txt"));
  // Bounds without :log are linear now, and a line says so.
  std::vector<std::string> linear = fit;
  // Index 5 is the value after --fit: the list begins with --base, base.txt, --data, li.csv,
  // --fit. Adding an option in front of it would shift this.
  linear[5] = "kp=1e-6:1e-2";
  linear.insert(linear.end(), {"-o", "linear"});
  const Result c = RunFit(dir, linear);
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(c.err.rfind("cellfit: --fit kp=1e-6:1e-2 is on a linear scale", 0), 0u) << c.err;
  const std::string report = ReadFile(dir / "linear/fit.txt");
  EXPECT_NE(report.find("1e-06 .. 0.01"), std::string::npos) << report;
  // This check would also pass if the range were missing altogether, so it needs the one above,
  // which shows that the range is printed.
  EXPECT_EQ(report.find("1e-06 .. 0.01 log"), std::string::npos) << report;
}

}  // namespace
