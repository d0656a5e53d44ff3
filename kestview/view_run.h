#pragma once
// A run of kestview: the command line, the sources (the archive that
// kestrel.cfg names, or the files given), the reading, the page and the
// CSV files, and the exit code, decided here and nowhere else.

#include <string>
#include <vector>

#include "kestview/figures.h"

namespace kestview {

enum ExitCode : int {
  kShown = 0,        // the page was written from at least one table
  kNothingRead = 1,  // no table could be read; nothing written
  kUsage = 2,        // a bad command line
  kNoArchive = 3,    // no usable kestrel.cfg, or its archives directory cannot be read
  kWriteFailed = 4,  // the page or a CSV file could not be written
};

struct Options {
  Period period;
  std::string output;   // empty: history.htm in the text-file directory; "-": standard output
  std::string csv_dir;  // empty: no CSV files
  std::string title;    // empty: the name of the BBS directory of kestrel.cfg
  std::vector<std::string> files;  // tables and zips; empty: the configured archive
};

/// The arguments after the program's name. False, with *why, for a bad
/// command line.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* why);

/// The whole run; returns the exit code. Lines for the operator go to
/// standard output (none when the page does), complaints to standard error.
int RunKestview(const Options& options);

}  // namespace kestview
