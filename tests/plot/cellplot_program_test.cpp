// The real cellplot program in a temporary directory: every picture format
// recognised by its signature, where the pages go, and the error cases.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "e2e/program_runner.h"

namespace {

namespace fs = std::filesystem;

// Runs the built program through the shell in a fresh work directory and judges it from outside by
// exit status, both output streams and the files left behind. Cellplot captures the streams in two
// hidden files and deletes them before returning, so a directory listing shows only the test's
// inputs and what the program wrote. Worked result files are copied in by case name, and pictures
// are recognised by their leading bytes, not by their names. A status of -1 stands for a run that
// did not exit normally.
struct PlotRun {
  int status;
  std::string out, err;
};

// Runs cellplot with `args` (already quoted for the shell) in `dir`, with
// standard input from `input`.
PlotRun Cellplot(const e2e::WorkDir& dir, const std::string& args, const std::string& input = "/dev/null") {
  // The cd comes first, so the paths in args, the input and both capture files are all relative to
  // the work directory. The arguments are inserted unquoted, and the shell splits them into words.
  const std::string command =
      "cd '" + dir.path().string() + "' && '" CELLPLOT_BIN "' " + args + " > .stdout 2> .stderr < " + input;
  const int raw = std::system(command.c_str());
  PlotRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, e2e::ReadFile(dir / ".stdout"), e2e::ReadFile(dir / ".stderr")};
  // The captures must go before the caller lists the directory, or every comparison of file names
  // would find two extra entries.
  fs::remove(dir / ".stdout");
  fs::remove(dir / ".stderr");
  return run;
}

// Giving another name lets the error cases use one fixed input name for any worked run.
void CopyCase(const e2e::WorkDir& dir, const std::string& name, const std::string& as = "resp.txt") {
  fs::copy_file(fs::path(PLOT_CASES_DIR) / name / "resp.txt", dir / as);
}

std::vector<std::string> Files(const e2e::WorkDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted to be comparable with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// The signature mixes a byte above 127, CR LF, a control byte and a lone LF, so a picture damaged
// by text conversion fails as well.
bool IsPng(const std::string& bytes) { return bytes.starts_with("\x89PNG\r\n\x1a\n"); }
bool IsPdf(const std::string& bytes) { return bytes.starts_with("%PDF-"); }
bool IsSvg(const std::string& bytes) {
  // The svg element may follow an XML declaration and a doctype, both optional. Only the first
  // 1000 bytes are searched, which keeps the regular expression off a large picture.
  return std::regex_search(bytes.substr(0, 1000), std::regex("^(<\\?xml[^>]*\\?>\\s*)?(<!DOCTYPE[^>]*>\\s*)?<svg[ >]"));
}

int PdfPages(const std::string& bytes) {
  // The character after Page must not be an s, or the page tree's /Pages node would be counted
  // too. The count works on raw bytes, so it relies on page objects not being inside compressed
  // streams.
  const std::regex page("/Type\\s*/Page[^s]");
  return static_cast<int>(
      std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator()));
}

TEST(Cellplot, WritesPngAndSvgWithTheFluxPageBesideIt) {
  const struct {
    const char* caseName;
    std::string extension;
    bool (*is)(const std::string&);
  } cases[] = {{"plaus-000", "png", IsPng}, {"edge-k0-zero", "svg", IsSvg}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    e2e::WorkDir dir;
    CopyCase(dir, c.caseName);
    // The second page takes the first one's name with -2 before the extension, so run.png is
    // joined by run-2.png.
    const std::string picture = "run." + c.extension, fluxes = "run-2." + c.extension;
    const PlotRun run = Cellplot(dir, "resp.txt -o " + picture);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(c.is(e2e::ReadFile(dir / picture)));
    EXPECT_TRUE(c.is(e2e::ReadFile(dir / fluxes)));
    // The flux page comes before the picture in sorted order because '-' precedes '.' in ASCII.
    EXPECT_EQ(Files(dir), (std::vector<std::string>{"resp.txt", fluxes, picture}));
  }
}

TEST(Cellplot, WritesBothPagesIntoOnePdf) {
  e2e::WorkDir dir;
  CopyCase(dir, "edge-low-sodium");
  const PlotRun run = Cellplot(dir, "resp.txt -o run.pdf");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string pdf = e2e::ReadFile(dir / "run.pdf");
  EXPECT_TRUE(IsPdf(pdf));
  EXPECT_EQ(PdfPages(pdf), 2);
  // PDF can hold several pages, so no run-2.pdf may appear beside it.
  EXPECT_EQ(Files(dir), (std::vector<std::string>{"resp.txt", "run.pdf"}));
}

TEST(Cellplot, SendsTheFluxPageWhereFluxesSays) {
  e2e::WorkDir dir;
  CopyCase(dir, "plaus-007");
  // Each output's format follows its own extension, so the two pages can differ in kind. With the
  // flux page sent elsewhere, the PDF is left with one page.
  const PlotRun run = Cellplot(dir, "resp.txt -o run.pdf --fluxes=fluxes.png");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(PdfPages(e2e::ReadFile(dir / "run.pdf")), 1);
  EXPECT_TRUE(IsPng(e2e::ReadFile(dir / "fluxes.png")));
  EXPECT_EQ(Files(dir), (std::vector<std::string>{"fluxes.png", "resp.txt", "run.pdf"}));
}

TEST(Cellplot, DrawsWhatACutOffFileHoldsAndSaysWhatIsMissing) {
  e2e::WorkDir dir;
  CopyCase(dir, "fault-overflow-report-cell");
  const PlotRun run = Cellplot(dir, "resp.txt -o run.pdf");
  // A cut-off report is only a warning: the status stays 0 and both pages are drawn from what was
  // read, while stderr tells what is absent.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "cellplot: resp.txt: the closing report is cut off in the Influx table (Na row after 5 of 9 cells); "
            "missing: the rest of the Influx table, the Efflux table and the OSOR line\n");
  EXPECT_EQ(PdfPages(e2e::ReadFile(dir / "run.pdf")), 2);
}

TEST(Cellplot, DrawsARunWithoutTimeCourse) {
  e2e::WorkDir dir;
  CopyCase(dir, "edge-range-limit-initial");
  const PlotRun run = Cellplot(dir, "resp.txt -o run.png");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(IsPng(e2e::ReadFile(dir / "run.png")));
  // The flux page is written even though the run has no time course to draw on the first.
  EXPECT_TRUE(IsPng(e2e::ReadFile(dir / "run-2.png")));
}

TEST(Cellplot, DrawsASweepSummary) {
  e2e::WorkDir dir;
  fs::create_directory(dir / "sweep");
  // A full grid of three beta values by two inkcc values. Points 2 and 5 have empty result columns
  // and different outcomes, so the message below must count 2 in all and give 1 for each reason.
  e2e::WriteFile(dir / "sweep" / "summary.csv",
                 "point,beta,inkcc,outcome,fault code,records,final t,U*26.7,na,k,l,cl,(V/A)*1000,z,"
                 "low-sodium time,OSOR\r\n"
                 "0,0.01,0,complete,,11,20,-41.3,54.5,145.3,0.279,38.5,13.82,-2.2,,1.5\r\n"
                 "1,0.1,0,complete,,11,20,-50.4,17.5,184.3,0.268,33.6,13.26,-2.2,,1.5\r\n"
                 "2,1,0,range-limit,,0,0,,,,,,,,,\r\n"
                 "3,0.01,2e-8,complete,,11,20,-41.5,54.3,145.5,0.279,37.7,13.72,-2.2,,1.5\r\n"
                 "4,0.1,2e-8,complete,,11,20,-49.6,17.9,183.0,0.268,35.5,13.47,-2.2,,1.5\r\n"
                 "5,1,2e-8,fault,200,3,,,,,,,,,,\r\n");
  const PlotRun run = Cellplot(dir, "--sweep sweep -o sweep.svg");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "cellplot: sweep/summary.csv: 2 points without a final state left out (1 stopped on a fault, 1 hit the "
            "range limit at the start)\n");
  EXPECT_TRUE(IsSvg(e2e::ReadFile(dir / "sweep.svg")));

  // The summary file itself names the sweep as well as its directory.
  const PlotRun byFile = Cellplot(dir, "--sweep sweep/summary.csv -o by-file.svg");
  EXPECT_EQ(byFile.status, 0) << byFile.err;
  EXPECT_EQ(e2e::ReadFile(dir / "by-file.svg").size(), e2e::ReadFile(dir / "sweep.svg").size());
}

// A sample (no two points share a value) is drawn as scatters of all its
// completed points, not as a line through the few that share values.
TEST(Cellplot, DrawsASampledSweepAsScatterPlots) {
  e2e::WorkDir dir;
  // These column names are spelled differently from those of the grid test, such as fault_code for
  // fault code and potential_mv for U*26.7, and both spellings must be read. One of the four
  // points faulted, which also exercises the singular wording of the message.
  e2e::WriteFile(dir / "summary.csv",
                 "point,beta,pna,outcome,fault_code,records,time,potential_mv,sodium,potassium,lithium,chloride,"
                 "volume_per_anion_x1000,anion_charge,low_sodium_time,osor\r\n"
                 "0,0.01,0.003,complete,,11,20,-41,54,145,0.3,38,13.8,-2.2,,1.1\r\n"
                 "1,0.03,0.001,complete,,11,20,-40,50,140,0.3,37,13.1,-2.2,,1.1\r\n"
                 "2,0.05,0.005,complete,,11,20,-44,44,150,0.3,36,13.5,-2.2,,1.1\r\n"
                 "3,0.02,0.004,fault,200,3,,,,,,,,,,\r\n");
  const PlotRun run = Cellplot(dir, "--sweep summary.csv -o sample.svg");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "cellplot: summary.csv: 1 point without a final state left out (a fault, or a range limit at the start)\n");
  EXPECT_TRUE(IsSvg(e2e::ReadFile(dir / "sample.svg")));
}

TEST(Cellplot, ReadsStandardInputAndWritesStandardOutput) {
  e2e::WorkDir dir;
  CopyCase(dir, "plaus-000");
  // Standard output has no extension to tell the format, so PNG is the default. One PNG stream
  // holds one page, hence the note on stderr about the flux page.
  const PlotRun png = Cellplot(dir, "- -o -", "resp.txt");
  EXPECT_EQ(png.status, 0) << png.err;
  EXPECT_TRUE(IsPng(png.out));
  EXPECT_TRUE(png.err.starts_with("cellplot: the flux page is not drawn")) << png.err;
  // The same streams as PDF carry both pages, so there is nothing to report.
  const PlotRun pdf = Cellplot(dir, "- -o - --format pdf", "resp.txt");
  EXPECT_EQ(pdf.status, 0) << pdf.err;
  EXPECT_EQ(pdf.err, "");
  EXPECT_TRUE(IsPdf(pdf.out));
  EXPECT_EQ(PdfPages(pdf.out), 2);
  // A named flux file takes the second page while the first still goes to standard output.
  const PlotRun split = Cellplot(dir, "resp.txt -o - --fluxes fluxes.svg");
  EXPECT_EQ(split.status, 0) << split.err;
  EXPECT_TRUE(IsPng(split.out));
  EXPECT_TRUE(IsSvg(e2e::ReadFile(dir / "fluxes.svg")));
  EXPECT_EQ(Files(dir), (std::vector<std::string>{"fluxes.svg", "resp.txt"}));

  // The explicit length keeps the NUL byte, at which a plain C string would end.
  e2e::WriteFile(dir / "bytes.bin", std::string("\x89PNG\x1a\0\x1b[2J\r\n", 11));
  const PlotRun binary = Cellplot(dir, "- -o out.png", "bytes.bin");
  EXPECT_EQ(binary.status, 2);
  // Unprintable bytes are quoted as \xNN, so an escape sequence in the input is shown as text and
  // not acted on by the terminal.
  EXPECT_EQ(binary.err, "cellplot: -: line 1 is not part of a result file: \"\\x89PNG\\x1A\\x00\\x1B[2J\"\n");
  EXPECT_EQ(binary.out, "");
}

struct ErrorCase {
  const char* label;
  const char* resp;  // worked run copied to in.txt, or nullptr
  std::string args;
  int status;
  std::string message;  // the start of the one stderr line
};

TEST(Cellplot, RefusesWithOneLineAndNoPicture) {
  // Status 2 stands for a wrong command line or unusable input. Status 1 is for an empty result
  // file and for an output that cannot be written.
  const std::vector<ErrorCase> cases = {
      {"parameter_file", nullptr, "datap.txt -o out.png", 2,
       "cellplot: datap.txt: line 1 is not part of a result file: \"cell balance run\""},
      {"empty_result", "fault-gamma-zero", "in.txt -o out.png", 1,
       "cellplot: in.txt holds nothing to draw: the file is empty"},
      {"missing_input", nullptr, "nothere.txt -o out.png", 2, "cellplot: cannot read nothere.txt: No such file"},
      {"directory_input", nullptr, ". -o out.png", 2, "cellplot: cannot read .: it is a directory"},
      {"unknown_extension", "plaus-000", "in.txt -o out.jpg", 2, "cellplot: unknown picture format of 'out.jpg'"},
      {"no_output", "plaus-000", "in.txt", 2, "cellplot: no output: give -o OUT (try 'cellplot --help')"},
      {"no_input", nullptr, "-o out.png", 2, "cellplot: no input: give RESP_FILE or --sweep DIR"},
      {"unknown_option", "plaus-000", "in.txt -o out.png --colour", 2, "cellplot: unknown option --colour"},
      {"unwritable_output", "plaus-000", "in.txt -o no/such/dir/out.png", 1, "cellplot: cannot write no/such/dir"},
      {"sweep_without_summary", nullptr, "--sweep . -o out.png", 2, "cellplot: cannot read ./summary.csv"},
      {"binary_input", nullptr, "bytes.bin -o out.png", 2,
       "cellplot: bytes.bin: line 1 is not part of a result file: \"\\x89PNG\\x1A\\x00\\xFF\\x1B[2J"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.label);
    e2e::WorkDir dir;
    e2e::WriteFile(dir / "datap.txt", e2e::ParameterFile("140 5.8 116 1.0 48.2"));
    // The length again preserves the NUL, and it reaches past the line break, so the file
    // continues after the line quoted in the message.
    e2e::WriteFile(dir / "bytes.bin", std::string("\x89PNG\x1a\0\xff\x1b[2J\r\nmore", 16));
    if (c.resp) CopyCase(dir, c.resp, "in.txt");
    // Listed once all inputs are in place, so any difference afterwards comes from the program.
    const std::vector<std::string> before = Files(dir);
    const PlotRun run = Cellplot(dir, c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.err.starts_with(c.message)) << run.err;
    // The message is matched only at its start, so the count of line ends is what proves that
    // nothing follows it.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(Files(dir), before);  // no picture, no temporary file left
  }
}

TEST(Cellplot, ShowsHelpAndVersion) {
  e2e::WorkDir dir;
  const PlotRun help = Cellplot(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: cellplot [OPTIONS] RESP_FILE -o OUT\n"));
  const PlotRun version = Cellplot(dir, "--version");
  EXPECT_EQ(version.status, 0);
  // The whole output must match, but the version numbers are left open, so a new release does not
  // break the test.
  EXPECT_TRUE(std::regex_match(version.out, std::regex("cellplot \\(cellbalance\\) [0-9]+\\.[0-9]+\\.[0-9]+\n")));
}

}  // namespace
