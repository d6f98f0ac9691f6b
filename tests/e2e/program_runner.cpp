/*
 * Gives each test a directory of its own, runs a program there through the shell and returns its
 * exit status and both output streams as strings. WorkDir owns the directory and must outlive the
 * run and the reading of resp.txt, since its destructor deletes everything. The remaining
 * functions build parameter files and expected console lines, with the location masked alike on
 * both sides of a comparison.
 */
#include "e2e/program_runner.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace e2e {

WorkDir::WorkDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cellbalance-e2e-XXXXXX").string();
  // mkdtemp overwrites the six X in place, so the pattern must be a writable string and holds the
  // real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

WorkDir::~WorkDir() {
  std::error_code ignored;
  // The overload with an error code does not throw on a failed removal, which in a destructor
  // would end the whole test program.
  std::filesystem::remove_all(path_, ignored);
}

std::optional<std::string> WorkDir::Resp() const {
  if (!std::filesystem::exists(path_ / "resp.txt")) return std::nullopt;
  return ReadFile(path_ / "resp.txt");
}

ProgramResult RunProgram(const WorkDir& dir, const std::string& shellPrefix, const std::string& arguments) {
  // The output files lie beside the directory, so they never appear among the files of the run.
  // They take its unique name, so parallel tests do not collide.
  const auto console = dir.path().parent_path() / (dir.path().filename().string() + ".stdout");
  const auto errors = dir.path().parent_path() / (dir.path().filename().string() + ".stderr");
  std::string command = "cd '" + dir.path().string() + "' && " + shellPrefix + " '" CELLBALANCE_BIN "' " + arguments +
                        " > '" + console.string() + "' 2> '" + errors.string() + "' < /dev/null";
  int raw = std::system(command.c_str());
  // The status is that of the shell, which passes on the program's own; -1 means that the shell
  // itself did not exit normally.
  ProgramResult result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(console), ReadFile(errors)};
  std::filesystem::remove(console);
  std::filesystem::remove(errors);
  return result;
}

std::string Quoted(const std::string& word) { return "'" + word + "'"; }

CommandResult RunCommand(const WorkDir& dir, const std::string& program, const std::vector<std::string>& arguments) {
  // The && keeps the program from starting in the wrong directory if cd fails.
  std::string command = "cd " + Quoted(dir.path().string()) + " && " + Quoted(program);
  for (const std::string& a : arguments) command += " " + Quoted(a);
  const auto out = dir.path().parent_path() / (dir.path().filename().string() + ".out");
  const auto err = dir.path().parent_path() / (dir.path().filename().string() + ".err");
  command += " >" + Quoted(out.string()) + " 2>" + Quoted(err.string()) + " </dev/null";
  const int raw = std::system(command.c_str());
  CommandResult result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return result;
}

std::string WithoutLocation(const std::string& console) {
  // Matches only four upper-case hex digits on each side of the colon; text without such a
  // location comes back unchanged.
  return std::regex_replace(console, std::regex(" at [0-9A-F]{4}:[0-9A-F]{4}\\."), " at ????:????.");
}

std::string FaultLine(int code) {
  char line[48];
  // %03d pads 5 to 005. With a three-digit code the line has 33 characters, so 48 leaves room for
  // the terminator.
  std::snprintf(line, sizeof line, "Runtime error %03d at ????:????.\r\n", code);
  return line;
}

std::string ParameterFile(const std::string& values) {
  return "cell balance run\r\n" + values + "\r\nend of parameters\r\n";
}

}  // namespace e2e
