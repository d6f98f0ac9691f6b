// What a sweep is, as its database records it, and how two sweeps differ:
// a resume, a merge and cellsens' studies go on only with the same sweep.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sweep/point_source.h"
#include "sweep/sweep_plan.h"

namespace cell::sweep {

// What the database says the sweep is. Equal identities (see Differences)
// mean the same points with the same results.
struct SweepIdentity {
  std::string programVersion;
  std::string baseFile;  // the base parameter file's bytes
  DesignIdentity design;
  Shard shard;
  // The text of the protocol every point runs (--protocol), none for
  // plain runs.
  std::optional<std::string> protocol = std::nullopt;
};

// One line for each way `stored` and `given` differ, in words
// ("the design differs: stored grid 5 x 3, given grid 5 x 4"); empty
// when they are the same sweep. With `compareShard` the shards count too.
std::vector<std::string> Differences(const SweepIdentity& stored, const SweepIdentity& given, bool compareShard);

}  // namespace cell::sweep
