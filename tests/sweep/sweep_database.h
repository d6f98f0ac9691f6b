// Reading a sweep database in the tests, with SQLite alone (as a user would).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sweeptest {

// Every row of the tables sweep, varied, points, records, fluxes and
// steady_states, in
// primary-key order, one line per row, doubles as hexadecimal floats so
// that equal text means equal bits. The runs table (times and command
// lines) is left out.
std::string DumpDatabase(const std::filesystem::path& path);

// The rows of a query, each field as text (NULL as "NULL", doubles in
// hexadecimal).
std::vector<std::vector<std::string>> Query(const std::filesystem::path& path, const std::string& sql);

}  // namespace sweeptest
