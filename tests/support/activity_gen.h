#pragma once
// Realistic nights of BBS activity for samples and end-to-end tests.

#include <cstddef>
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

/// Nights one after another in one table, one for each date, each with
/// `options`' sizes and the seed `first_seed` plus the records before it;
/// then every `mark_every`-th record from the first marked ("   *").
std::vector<Activity> GenerateNights(const std::vector<std::string>& dates, NightOptions options,
                                     uint32_t first_seed, std::size_t mark_every);

}  // namespace testsupport
