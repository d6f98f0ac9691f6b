// cellfit: estimates parameters of the simulator from a measured time course
// and writes the estimates, their uncertainty, the fitted parameter file and
// a picture of the fit.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "app/long_run.h"
#include "base/command_line.h"
#include "fit/command_line.h"
#include "fit/fit_plot.h"
#include "fit/fit_problem.h"
#include "fit/fit_report.h"
#include "fit/fitter.h"
#include "base/usage_error.h"
#include "base/faults.h"
#include "protocol/protocol.h"
#include "sweep/parameter_file.h"

namespace {

namespace fs = std::filesystem;
using cell::UsageError;

constexpr int kUsageStatus = 2;
constexpr int kFailureStatus = 1;

// DIR may be new or an empty directory; anything else is a usage error.
void CheckOutputDir(const fs::path& dir) {
  std::error_code error;
  const fs::file_status status = fs::status(dir, error);
  if (!fs::exists(status)) return;
  if (!fs::is_directory(status)) throw UsageError("-o " + dir.string() + ": exists and is not a directory");
  // A directory that cannot be listed sets error and is refused as well, since it cannot be shown
  // to be empty.
  if (!fs::is_empty(dir, error) || error) throw UsageError("-o " + dir.string() + ": the directory is not empty");
}

// A base file that cannot be read; its fault code is the exit status.
struct BaseFault {
  int code;
  std::string message;
};

cell::sweep::ParameterSet ReadBase(const std::string& path) {
  int fault = 0;
  std::string message;
  std::optional<cell::sweep::ParameterSet> base = cell::sweep::ReadParameterFileAt(path, fault, message);
  if (!base) throw BaseFault{fault, message};
  cell::sweep::CheckWritableBase(*base);
  // The move is needed because *base is not a plain local name; without it the whole set would be
  // copied.
  return std::move(*base);
}

// Works in three stages: read and check everything, fit, then write. The output directory is
// touched only in the last one, so a refused or stopped run leaves nothing behind.
int Run(int argc, char* argv[]) {
  std::optional<cell::fit::FitProblem> problem;
  cell::fit::FitSettings settings;
  cell::fit::FitContext context;
  std::string dir;
  try {
    const cell::fit::CommandLine cl = cell::fit::ParseCommandLine(argc, argv);
    // Comes before the first use of cl.data and cl.outputDir. Both are dereferenced below without
    // a test, so ParseCommandLine must have set them for any line that gets past here.
    if (cell::PrintHelpOrVersion(cl.help, cl.version, "cellfit", cell::fit::UsageText(), CELLBALANCE_VERSION)) return 0;
    cell::sweep::ParameterSet base = ReadBase(cl.base);
    // The options are read against base, so this has to precede the move of base into the problem.
    std::vector<cell::fit::FitParameter> params = cell::fit::ParseFitOptions(cl.fits, base);
    cell::fit::Measurements data = cell::fit::ReadMeasurements(*cl.data);
    if (data.t.size() > cell::fit::kManyMeasurementRows) {
      std::fprintf(stderr,
                   "cellfit: warning: %zu measuring times; a fit takes long and much memory with so many "
                   "(100,000 times, one parameter, one start: about a minute and 550 MB)\n",
                   data.t.size());
    }
    if (cl.protocol) {
      cell::protocol::Protocol protocol;
      try {
        protocol = cell::protocol::ReadProtocolFile(*cl.protocol);
      } catch (const cell::protocol::ProtocolError& e) {
        // Rethrown as a usage error so that a bad protocol file ends with status 2 like the other
        // bad inputs.
        throw UsageError(e.what());
      }
      problem.emplace(std::move(base), std::move(params), std::move(data),
                      cell::fit::FitProblem::WithProtocol{std::move(protocol), *cl.protocol});
    } else {
      problem.emplace(std::move(base), std::move(params), std::move(data));
    }
    settings.starts = cl.starts;
    settings.design = cl.lhs ? cell::fit::StartDesign::kLhs : cell::fit::StartDesign::kSobol;
    settings.profile = cl.profile;
    // hardware_concurrency may return 0; the floor of 1 leaves at least one thread.
    settings.threads = cl.jobs.value_or(std::max(1u, std::thread::hardware_concurrency()));
    context.baseFile = cl.base;
    context.dataFile = *cl.data;
    context.threads = settings.threads;
    dir = *cl.outputDir;
    // Checked before the fit, so that a long computation is not lost to an unusable directory.
    CheckOutputDir(dir);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "cellfit: %s (try 'cellfit --help')\n", e.what());
    return kUsageStatus;
  } catch (const BaseFault& fault) {
    std::fprintf(stderr, "cellfit: %s\n", fault.message.c_str());
    return fault.code;
  }

  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  const auto start = std::chrono::steady_clock::now();
  cell::app::InstallStopSignalHandlers();
  settings.stop = cell::app::StopRequested();
  cell::fit::FitResult result;
  try {
    result = cell::fit::Fit(*problem, settings, [&](std::size_t done, std::size_t total) {
      if (!terminal) return;
      // The carriage return and the erase sequence redraw one line in place; only the last report,
      // such as 20/20, ends it with a newline.
      std::fprintf(stderr, "\rcellfit: %zu/%zu fits done\x1b[K%s", done, total, done == total ? "\n" : "");
      std::fflush(stderr);
    });
  } catch (const cell::fit::FitStopped&) {
    std::fprintf(stderr, "%scellfit: stopped by %s; nothing was written\n", terminal ? "\n" : "",
                 cell::app::StopSignalName());
    return cell::app::StopStatus();
  }
  context.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // A signal may arrive when Fit is already finishing and returns normally; this is the last look
  // at the flag before files are written.
  if (settings.stop->load()) {
    std::fprintf(stderr, "cellfit: stopped by %s; nothing was written\n", cell::app::StopSignalName());
    return cell::app::StopStatus();
  }
  try {
    std::error_code error;
    fs::create_directories(dir, error);
    // The error is tested rather than the return value, which is also false when the directory
    // already exists.
    if (error) throw std::runtime_error("cannot create " + dir + ": " + error.message());
    std::vector<std::pair<std::string, std::string>> files = {
        {"fit.txt", cell::fit::FitText(*problem, result, context)},
        {"fit.json", cell::fit::FitJson(*problem, result, context)}};
    if (result.best) {
      files.emplace_back("datap.txt", cell::fit::FittedParameterFile(*problem, result));
      // Drawn before the text files are written: if drawing throws, fit.txt, fit.json and
      // datap.txt are not written.
      cell::fit::DrawFitPictures(dir, *problem, result, context.dataFile);
    }
    cell::fit::WriteFilesAtomically(dir, files);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cellfit: %s\n", e.what());
    return kFailureStatus;
  }
  // Without a best fit the two reports are still written, but no datap.txt or picture; the message
  // comes after the writing because it points to fit.txt.
  if (!result.best) {
    std::fprintf(stderr, "cellfit: no start gave a fit (the model failed at every one); see %s/fit.txt\n",
                 dir.c_str());
    return kFailureStatus;
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) { return cell::app::RunMain("cellfit", Run, argc, argv); }
