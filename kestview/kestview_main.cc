// kestview: the history of the BBS from kestrel's archive, as one HTML page.
#include <cstdio>
#include <string>
#include <vector>

#include "kestview/view_run.h"
#include "platform/program_options.h"
#include "platform/program_stop.h"

namespace {

// The usage text is also printed by main after a bad command line, so it has to read well alone.
// The exit codes listed here are what callers rely on; kestview_program_test.cc checks 0 to 3.
constexpr platform::ProgramInfo kInfo{
    "kestview",
    "kestview [--from DATE] [--to DATE] [--title NAME] [--output FILE|-] [--csv DIR] [FILE...]",
    "Reads the archive that kestrel.cfg in the current directory names\n"
    "(oldsys.dbf, oldsys.zip, the dated separate copies MMDDYYSL.log/.NNN and\n"
    "their zips MMDDYYSL.zip/.zNN), or the tables and zips given, and writes\n"
    "the BBS's history as one HTML page: last night against the four weeks\n"
    "before, logons, callers, first calls, illegal logons and time on line per\n"
    "day and per week, logons by hour and day of week, node time per day,\n"
    "every caller, illegal logons by name and node, and the last 30 nights.\n"
    "It only reads.\n"
    "\n"
    "  --from DATE, --to DATE  only the days from, to DATE (YYYY-MM-DD)\n"
    "  --title NAME            the board's name in the title (default: the name\n"
    "                          of the BBS directory in kestrel.cfg)\n"
    "  --output FILE           the page (default history.htm in the text-file\n"
    "                          directory; - for standard output)\n"
    "  --csv DIR               also the page's tables as CSV files in DIR\n"
    "\n"
    "Exit codes: 0 page written; 1 no table could be read; 2 bad command line;\n"
    "3 no usable kestrel.cfg or archives directory; 4 a file could not be\n"
    "written. A table or zip that cannot be read is skipped, and one cut short\n"
    "is read in part, with one line on standard error; the page names both.\n"
    "\n"
    "The manual: man kestview\n"};

}  // namespace

int main(int argc, char** argv) {
  // Comes before ParseOptions: a value here ends the program with that exit code, as for --help
  // and --version, which need neither a table nor kestrel.cfg.
  if (std::optional<int> done = platform::StandardOptions(argc, argv, kInfo)) return *done;
  std::vector<std::string> args(argv + 1, argv + argc);
  kestview::Options options;
  std::string why;
  if (!kestview::ParseOptions(args, &options, &why)) {
    // The usage text is printed by its length, so no terminating null is relied on; the precision
    // of %.*s has to be an int, hence the cast.
    std::fprintf(stderr, "kestview: %s\nusage: %.*s\n", why.c_str(),
                 static_cast<int>(kInfo.usage.size()), kInfo.usage.data());
    return kestview::kUsage;
  }
  // The lambda holds options by reference, which is sound while RunMain calls it before main
  // returns. Its result becomes the exit code.
  return platform::RunMain([&] { return kestview::RunKestview(options); });
}
