// cellplot under failures and hostile input: a full disk keeps the pictures
// that were there (both pages or neither), no temporary file stays behind,
// stale ones of killed runs go, and files no result file can be (values no
// axis can show, too many records, endless empty lines) are refused or drawn
// with bounded memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "e2e/program_runner.h"

namespace {

namespace fs = std::filesystem;

struct PlotRun {
  int status;
  std::string err;
  long maxRssKb;  // the peak resident memory of the run
};

// Runs cellplot with `args` in `dir`; with `fileSizeLimit`, files it writes
// cannot grow beyond that many bytes (writes beyond fail with EFBIG).
PlotRun Cellplot(const e2e::WorkDir& dir, const std::vector<std::string>& args,
                 std::optional<rlim_t> fileSizeLimit = std::nullopt) {
  const fs::path errPath = dir.path().string() + ".stderr";
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(120);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int none = ::open("/dev/null", O_RDWR);
    ::dup2(none, 0);
    ::dup2(none, 1);
    ::dup2(err, 2);
    if (fileSizeLimit) {
      const rlimit limit{*fileSizeLimit, *fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::signal(SIGXFSZ, SIG_IGN);
    }
    std::vector<char*> argv = {const_cast<char*>(CELLPLOT_BIN)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(CELLPLOT_BIN, argv.data());
    ::_exit(121);
  }
  int raw = 0;
  rusage usage{};
  ::wait4(child, &raw, 0, &usage);
  PlotRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, e2e::ReadFile(errPath), usage.ru_maxrss};
  fs::remove(errPath);
  return run;
}

std::string CaseResp(const std::string& name) { return e2e::ReadFile(fs::path(PLOT_CASES_DIR) / name / "resp.txt"); }

std::vector<std::string> Files(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// ---------------------------------------------------------------------------
// Writing the pictures.

TEST(CellplotFiles, AFileTooLargeToWriteLeavesTheOldPictures) {
  e2e::WorkDir dir;
  e2e::WriteFile(dir / "resp.txt", CaseResp("plaus-000"));
  e2e::WriteFile(dir / "a.png", "old a.png");
  e2e::WriteFile(dir / "a-2.png", "old a-2.png");
  const PlotRun run = Cellplot(dir, {"resp.txt", "-o", "a.png"}, 4096);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "cellplot: cannot write a.png: File too large\n");
  EXPECT_EQ(e2e::ReadFile(dir / "a.png"), "old a.png");
  EXPECT_EQ(e2e::ReadFile(dir / "a-2.png"), "old a-2.png");
  EXPECT_EQ(Files(dir.path()), (std::vector<std::string>{"a-2.png", "a.png", "resp.txt"}));
}

TEST(CellplotFiles, TwoPagesAreReplacedBothOrNeither) {
  // The first page fits under the limit, the second does not: the first,
  // already written under its temporary name, must not replace a.png.
  e2e::WorkDir dir;
  e2e::WriteFile(dir / "resp.txt", CaseResp("plaus-000"));
  ASSERT_EQ(Cellplot(dir, {"resp.txt", "-o", "a.png", "--fluxes", "b.svg"}).status, 0);
  const auto first = fs::file_size(dir / "a.png"), second = fs::file_size(dir / "b.svg");
  ASSERT_LT(first + 1000, second) << "the flux page in SVG is expected to be the larger file";
  e2e::WriteFile(dir / "a.png", "old a.png");
  e2e::WriteFile(dir / "b.svg", "old b.svg");

  const PlotRun run = Cellplot(dir, {"resp.txt", "-o", "a.png", "--fluxes", "b.svg"}, (first + second) / 2);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "cellplot: cannot write b.svg: File too large\n");
  EXPECT_EQ(e2e::ReadFile(dir / "a.png"), "old a.png");
  EXPECT_EQ(e2e::ReadFile(dir / "b.svg"), "old b.svg");
  EXPECT_EQ(Files(dir.path()), (std::vector<std::string>{"a.png", "b.svg", "resp.txt"}));

  // A second page that cannot be renamed into place (a directory has its name).
  fs::remove(dir / "b.svg");
  fs::create_directories(dir / "b.svg" / "inside");
  const PlotRun blocked = Cellplot(dir, {"resp.txt", "-o", "a.png", "--fluxes", "b.svg"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.err, "cellplot: cannot write b.svg: Is a directory\n");
  EXPECT_EQ(e2e::ReadFile(dir / "a.png"), "old a.png");
  EXPECT_EQ(Files(dir.path()), (std::vector<std::string>{"a.png", "b.svg", "resp.txt"}));
}

TEST(CellplotFiles, AFullFileSystemLeavesTheOldPictures) {
  // A small tmpfs in a mount namespace of its own (so nothing stays mounted),
  // sized to hold the first page's temporary file but not the second's.
  e2e::WorkDir dir;
  e2e::WriteFile(dir / "resp.txt", CaseResp("plaus-000"));
  ASSERT_EQ(Cellplot(dir, {"resp.txt", "-o", "a.png"}).status, 0);
  const auto pages = [](std::uintmax_t bytes) { return (bytes + 4095) / 4096; };
  const auto size = 4 * (3 + pages(fs::file_size(dir / "a.png")) + pages(fs::file_size(dir / "a-2.png")) / 2);
  const std::string d = dir.path().string();
  const std::string script =
      "unshare --mount --propagation private sh -c '"
      "mount -t tmpfs -o size=" + std::to_string(size) + "k tmpfs " + d + "/small || exit 99; cd " + d + "/small && "
      "cp ../resp.txt . && echo old a > a.png && echo old a-2 > a-2.png && "
      "\"" CELLPLOT_BIN "\" resp.txt -o a.png 2> ../err; echo $? > ../status; "
      "ls -A > ../names; cp a.png ../a.after; cp a-2.png ../a-2.after' > /dev/null 2>&1";
  fs::create_directory(dir / "small");
  const int raw = std::system(script.c_str());
  if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  EXPECT_EQ(e2e::ReadFile(dir / "status"), "1\n");
  EXPECT_EQ(e2e::ReadFile(dir / "err"), "cellplot: cannot write a-2.png: No space left on device\n");
  EXPECT_EQ(e2e::ReadFile(dir / "names"), "a-2.png\na.png\nresp.txt\n");
  EXPECT_EQ(e2e::ReadFile(dir / "a.after"), "old a\n");
  EXPECT_EQ(e2e::ReadFile(dir / "a-2.after"), "old a-2\n");
}

TEST(CellplotFiles, RemovesStaleTemporariesOfKilledRuns) {
  e2e::WorkDir dir;
  e2e::WriteFile(dir / "resp.txt", CaseResp("plaus-000"));
  const pid_t child = ::fork();  // a pid that no running process has
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child);
  e2e::WriteFile(dir / (".a.png.cellplot-partial-" + dead + "-x1Y2z3"), "");
  e2e::WriteFile(dir / (".a-2.png.cellplot-partial-" + dead + "-x1Y2z3"), "\x89PNG");
  e2e::WriteFile(dir / (".a.png.cellplot-old-" + dead), "old");
  const PlotRun run = Cellplot(dir, {"resp.txt", "-o", "a.png"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Files(dir.path()), (std::vector<std::string>{"a-2.png", "a.png", "resp.txt"}));
}

TEST(CellplotFiles, AKillLeavesAtMostANamedTemporaryThatTheNextRunRemoves) {
  // Killed at some moment of a run of a few seconds (100,000 records): while
  // reading or drawing nothing is on disk yet; while writing only a temporary
  // file that says whose it is. The next run leaves the pictures alone.
  e2e::WorkDir dir;
  const std::string full = CaseResp("plaus-000");
  const std::size_t tableStart = full.find("prcl \r\n\r\n") + 9;
  const std::size_t tableEnd = full.find("\r\n\r\n*", tableStart) + 2;
  std::string many = full.substr(0, tableStart);
  for (int i = 0; i < 100000; ++i) many += full.substr(tableStart, full.find("\r\n", tableStart) + 2 - tableStart);
  e2e::WriteFile(dir / "many.txt", many + full.substr(tableEnd));
  for (const int delayMs : {50, 400, 900}) {
    SCOPED_TRACE(delayMs);
    const pid_t child = ::fork();
    if (child == 0) {
      if (::chdir(dir.path().c_str()) != 0) ::_exit(120);
      const int none = ::open("/dev/null", O_RDWR);
      ::dup2(none, 1);
      ::dup2(none, 2);
      ::execl(CELLPLOT_BIN, CELLPLOT_BIN, "many.txt", "-o", "a.png", static_cast<char*>(nullptr));
      ::_exit(121);
    }
    ::usleep(static_cast<useconds_t>(delayMs) * 1000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    for (const std::string& name : Files(dir.path())) {
      if (name == "many.txt" || name == "a.png" || name == "a-2.png") continue;
      EXPECT_TRUE(name.starts_with(".a.png.cellplot-partial-") || name.starts_with(".a-2.png.cellplot-partial-") ||
                  name.starts_with(".a.png.cellplot-old-"))
          << name;
    }
  }
  const PlotRun run = Cellplot(dir, {"many.txt", "-o", "a.png"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Files(dir.path()), (std::vector<std::string>{"a-2.png", "a.png", "many.txt"}));
}

TEST(CellplotFiles, AStandardOutputWithoutReaderIsAWriteError) {
  // The pipe's reading end is closed before cellplot starts: its write fails
  // with EPIPE (the signal is ignored), reported like any other write error.
  e2e::WorkDir dir;
  e2e::WriteFile(dir / "resp.txt", CaseResp("plaus-000"));
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  const fs::path errPath = dir / ".stderr";
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(120);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(ends[1], 1);
    ::dup2(err, 2);
    ::execl(CELLPLOT_BIN, CELLPLOT_BIN, "resp.txt", "-o", "-", "--format", "pdf", static_cast<char*>(nullptr));
    ::_exit(121);
  }
  ::close(ends[1]);
  int raw = 0;
  ::waitpid(child, &raw, 0);
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(e2e::ReadFile(errPath), "cellplot: cannot write standard output: Broken pipe\n");
}

// ---------------------------------------------------------------------------
// Hostile result files.

TEST(CellplotHostile, RefusesValuesNoAxisCanShow) {
  struct Case {
    const char* fixture;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"series-near-largest-double.txt", "the values of na, k and cl reach beyond what an axis can show (1E306)"},
      {"last-time-largest-double.txt", "the values of t reach beyond what an axis can show (1E306)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    e2e::WorkDir dir;
    fs::copy_file(fs::path(PLOT_TEST_DIR) / "hostile" / c.fixture, dir / "in.txt");
    e2e::WriteFile(dir / "a.png", "old a.png");
    const PlotRun run = Cellplot(dir, {"in.txt", "-o", "a.png"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "cellplot: in.txt: " + c.message + "\n");
    EXPECT_EQ(e2e::ReadFile(dir / "a.png"), "old a.png");
    EXPECT_EQ(Files(dir.path()), (std::vector<std::string>{"a.png", "in.txt"}));
  }
}

TEST(CellplotHostile, ASweepWithValuesNoAxisCanShowIsNotDrawn) {
  e2e::WorkDir dir;
  e2e::WriteFile(dir / "summary.csv",
                 "point,beta,outcome,fault code,records,final t,U*26.7,na,k,l,cl,(V/A)*1000,z,low-sodium time,OSOR\r\n"
                 "0,0.01,complete,,11,20,-41.3,-1.7e308,145.3,0.279,38.5,13.82,-2.2,,1.5\r\n"
                 "1,0.1,complete,,11,20,-50.4,1.7e308,184.3,0.268,33.6,13.26,-2.2,,1.5\r\n");
  const PlotRun run = Cellplot(dir, {"--sweep", "summary.csv", "-o", "sweep.png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "cellplot: the values of Na (mmol/l) reach beyond what an axis can show (1E306)\n");
  EXPECT_FALSE(fs::exists(dir / "sweep.png"));
}

// The worked file with its record lines repeated to `records` lines.
std::string WithRecords(const std::string& full, std::size_t records) {
  const std::size_t tableStart = full.find("prcl \r\n\r\n") + 9;
  const std::size_t tableEnd = full.find("\r\n\r\n*", tableStart) + 2;
  std::vector<std::string> lines;
  for (std::size_t at = tableStart; at < tableEnd;) {
    const std::size_t end = full.find("\r\n", at) + 2;
    lines.push_back(full.substr(at, end - at));
    at = end;
  }
  std::string out = full.substr(0, tableStart);
  for (std::size_t i = 0; i < records; ++i) out += lines[i % lines.size()];
  return out + full.substr(tableEnd);
}

TEST(CellplotHostile, DrawsManyRecordsWithoutMarkersAndRefusesTooMany) {
  e2e::WorkDir dir;
  const std::string full = CaseResp("plaus-000");
  e2e::WriteFile(dir / "many.txt", WithRecords(full, 100000));
  const PlotRun many = Cellplot(dir, {"many.txt", "-o", "many.png"});
  EXPECT_EQ(many.status, 0) << many.err;
  EXPECT_EQ(many.err,
            "cellplot: many.txt: 100000 records, more than the 11 cellbalance writes; drawn without a marker at each\n");
  EXPECT_TRUE(fs::exists(dir / "many.png"));

  e2e::WriteFile(dir / "toomany.txt", WithRecords(full, 100001));
  const PlotRun tooMany = Cellplot(dir, {"toomany.txt", "-o", "toomany.png"});
  EXPECT_EQ(tooMany.status, 2);
  EXPECT_EQ(tooMany.err,
            "cellplot: toomany.txt: more than 100000 records (line 100003): not a result file of cellbalance, which "
            "writes at most 11\n");
  EXPECT_FALSE(fs::exists(dir / "toomany.png"));
}

TEST(CellplotHostile, EndlessEmptyLinesAfterAGoodFileNeedNoMoreMemoryThanAGoodFile) {
  // 50 MB of lone CRs or LFs after a good file: drawn as the good file, in
  // the memory of drawing it (the reader keeps one line at a time).
  e2e::WorkDir dir;
  const std::string good = CaseResp("plaus-000");
  e2e::WriteFile(dir / "good.txt", good);
  const PlotRun reference = Cellplot(dir, {"good.txt", "-o", "good.png", "--title", "run"});
  ASSERT_EQ(reference.status, 0) << reference.err;
  for (const char fill : {'\r', '\n'}) {
    {
      std::ofstream out(dir / "tail.txt", std::ios::binary);
      out << good << std::string(50'000'000, fill);
    }
    const PlotRun run = Cellplot(dir, {"tail.txt", "-o", "tail.png", "--title", "run"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(e2e::ReadFile(dir / "tail.png") == e2e::ReadFile(dir / "good.png"));
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer's quarantine keeps freed memory resident
    // Far below the 50 MB a whole copy of the file would take.
    EXPECT_LT(run.maxRssKb, reference.maxRssKb + 20'000) << "reference " << reference.maxRssKb << " kB";
#endif
  }
}

}  // namespace
