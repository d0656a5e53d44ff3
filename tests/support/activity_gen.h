#pragma once
// Realistic nights of BBS activity for samples and end-to-end tests.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/dbf_writer.h"

namespace testsupport {

struct NightOptions {
  uint32_t seed = 1;
  int records = 300;
  int nodes = 4;
  int users = 25;
  std::string date = "20050309";  // YYYYMMDD of the night's events
};

/// A night of events: callers log on ("O"/"N"), do things, and hang up ("F");
/// a few illegal logons ("!") and records without a user. Each record's
/// event text carries a serial "#<seed>-<n>" so that tests can find it.
std::vector<Activity> GenerateNight(const NightOptions& options);

}  // namespace testsupport
