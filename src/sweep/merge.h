// What a merge of the databases of a sweep's shards reads first: each
// database checked whole (SweepStore::Merge then copies their rows).
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "sweep/sweep_identity.h"

namespace cell::sweep {

// A database's identity, or the StoreError (or BadDatabase) its checks
// threw.
struct CheckedDatabase {
  std::optional<SweepIdentity> identity;
  std::exception_ptr error;
};

// Opens each database of `paths` as SweepStore::OpenReadOnly does and
// checks it whole (SweepStore::CheckWhole), several at once on up to
// `threads` threads; the results in the order of `paths`. An empty path
// is left out (its result holds neither).
std::vector<CheckedDatabase> CheckDatabases(const std::vector<std::string>& paths, unsigned threads);

}  // namespace cell::sweep
