// Runs the real cellbalance program in a fresh temporary directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/files.h"

namespace e2e {

using cell::testing::ReadFile;
using cell::testing::WriteFile;

// A temporary working directory, removed again at the end of the test.
class WorkDir {
 public:
  WorkDir();
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  std::optional<std::string> Resp() const;  // resp.txt, if it exists

 private:
  std::filesystem::path path_;
};

struct ProgramResult {
  int status;
  std::string console;  // standard output
  std::string errors;   // standard error
};

struct CommandResult {
  int status;
  std::string out;  // standard output
  std::string err;  // standard error
};

// A word in single quotes for the shell (the words given here hold none).
std::string Quoted(const std::string& word);

// Runs `program` in `dir` with `arguments` (each quoted here), standard
// input empty, and keeps what it wrote to standard output and error.
CommandResult RunCommand(const WorkDir& dir, const std::string& program, const std::vector<std::string>& arguments);

// Runs cellbalance in `dir`. `shellPrefix` runs before it in the same shell
// (for example "ulimit -f 2;"); `arguments`, already quoted for the shell,
// follow the program's name.
ProgramResult RunProgram(const WorkDir& dir, const std::string& shellPrefix = "", const std::string& arguments = "");

// The console line with its location replaced by ????:????.
std::string WithoutLocation(const std::string& console);

// The console line of a stop with the fault `code`, as WithoutLocation
// shows it: "Runtime error 005 at ????:????." and CR LF.
std::string FaultLine(int code);

// A parameter file in the usual layout (CR LF line ends).
std::string ParameterFile(const std::string& values);

}  // namespace e2e
