/*
 * Opens the input and output, reads the title and parameters into the model record, and derives
 * the starting concentrations and volume from them. File faults are tested after each stage of
 * opening and reading. SetUpInitialState takes its values from the record alone, so Driver can
 * also call it for parameters supplied as numbers.
 */
#include "run/set_up.h"

#include "model/parameters.h"
#include "run/result_layout.h"

namespace cell {

namespace {

constexpr std::size_t kTitleMax = 255;

}  // namespace

void OpenRunFiles(TextFiles& files, const RunPlace& place) {
  if (place.input) {
    OpenInputMemory(files, *place.input);
  } else {
    OpenInputFile(files, place.directory + "/datap.txt");
  }
  // Tested before the output is created, so a failed open of datap.txt leaves an existing resp.txt
  // untouched.
  TestFileFault(files);
  if (place.output) {
    CreateOutputMemory(files, place.output);
    files.out.memoryLimit = place.outputLimit;
  } else {
    CreateOutputFile(files, place.directory + "/resp.txt");
  }
  TestFileFault(files);
}

namespace {

// The 24 values, in file order, then the rest of hp's line.
void ReadParameters(ModelState& s, TextFiles& files) {
  for (const ParameterInfo& p : kParameters) {
    if (!p.isInteger()) s.*p.field = ReadRealValue(files);
  }
  const std::int32_t hp = ReadIntegerValue(files);
  // The range is checked before narrowing, since 40000 would become -25536 in 16 bits. An earlier
  // pending fault is kept.
  if (files.pending == 0 && (hp < -32768 || hp > 32767)) files.pending = kInvalidNumber;
  s.hp = files.pending == 0 ? static_cast<std::int16_t>(hp) : 0;
  SkipLine(files);
}

}  // namespace

void ReadParameterFile(ModelState& s, TextFiles& files) {
  s.titleLine = ReadLineText(files, kTitleMax);
  SkipLine(files);
  TestFileFault(files);

  ReadParameters(s, files);
  TestFileFault(files);

  SkipLine(files);
  TestFileFault(files);
}

void ReadRunFiles(RunState& run, const RunPlace& place) {
  OpenRunFiles(run.files, place);
  run.model.lowNaFlag = 0;
  ReadParameterFile(run.model, run.files);
}

void SetUpRun(RunState& run, const RunPlace& place) {
  ReadRunFiles(run, place);
  SetUpInitialState(run);
}

bool SetUpInitialState(RunState& run) {
  ModelState& s = run.model;
  TextFiles& files = run.files;
  s.na = s.naInit;
  s.k = s.kInit;
  s.cl = s.clInit;
  s.l = s.lInit;
  s.A = 1.0;
  s.na = s.na * s.kv;
  s.k = s.k * s.kv;
  s.cl = s.cl * s.kv;
  s.l = s.l * s.kv;

  s.AV = s.k0 + s.na0 + s.cl0 + s.l0 + s.B0 - s.k - s.na - s.l - s.cl;
  s.VA = s.A / s.AV;

  // Bad data is no fault: Driver notes the false result and still goes on to the potential search.
  if (s.na <= 0.0 || s.k <= 0.0 || s.cl <= 0.0 || s.l <= 0.0 || s.VA <= 0.0) {
    WriteTextField(files, layout::kBadInitialData, 0);
    EndLine(files);
    return false;
  }
  return true;
}

}  // namespace cell
