#include "reports/report_names.h"

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/program_stop.h"
#include "platform/text.h"
#include "reports/report_lines.h"
#include "run/free_names.h"

namespace reports {
namespace {

// Any entry at the name counts as taken, whatever it is: a FIFO, a device
// or a dangling link does not open as a file, but a report cannot be made
// there either.
bool Taken(const std::string& path) {
  std::string host;
  return platform::FileOpens(path, platform::OpenMode::kReadOnly) ||
         platform::ResolveExisting(path, &host) == platform::kOk || platform::IsSymbolicLink(path);
}

std::string InTextPath(const kestrel::RunContext& run, std::string_view name) {
  return run.config.TextPath.Value() + "\\" + std::string(name);
}

// The name of `path`'s series that the interrupted night being completed
// had begun (the name itself or a numbered alternative: all but its last
// three characters alike), or the first free one.
std::string ReportName(const kestrel::RunContext& run, const std::string& path) {
  const std::size_t stem = path.size() >= 3 ? path.size() - 3 : 0;
  for (const std::string& begun : run.ReportNamesToReuse) {
    if (begun.size() == path.size() &&
        platform::SameNameIgnoringCase(std::string_view(begun).substr(0, stem),
                                       std::string_view(path).substr(0, stem))) {
      return begun;
    }
  }
  return FindFreeName(path);
}

}  // namespace

std::string FindFreeName(std::string_view path) {
  if (std::optional<std::string> name =
          kestrel::FindFreeName(path, kestrel::kNumberedNames, Taken)) {
    return *name;
  }
  // Every name of the series exists: rather than replace a report, stop as
  // for a report that cannot be created.
  const std::string stem = kestrel::SeriesStem(path, kestrel::kNumberedNames);
  platform::SetStopCause("kestrel: every name of the series " + std::string(path) + ", " + stem +
                         "001 to " + stem + "999 is taken; move old reports away");
  platform::RuntimeErrorStop(platform::kAccessDenied);
}

std::string MakeLogName(const kestrel::RunContext& run, uint16_t layout, int node) {
  std::string name = run.RunDate();
  if (layout == kestrel::kLogMultiFile) name += platform::ZeroPad(static_cast<unsigned>(node), 2);
  return ReportName(run, InTextPath(run, name + ".log"));
}

std::string MakeUserLogName(const kestrel::RunContext& run) {
  return ReportName(run, InTextPath(run, run.RunDate() + "UL.log"));
}

std::string MakeSummaryName(const kestrel::RunContext& run) {
  return ReportName(run, run.SummaryFile);
}

void WriteLogHeader(std::string& out, std::string_view node_display, std::string_view short_date,
                    uint16_t layout, bool* banner_pending) {
  AppendSink sink(out);
  PutLogHeader(sink, node_display, short_date, layout, banner_pending);
}

void WriteUserLogHeader(std::string& out) {
  out += kBanner;
  out += kLineEnd;
  out += kLineEnd;
  out += kLineEnd;
}

}  // namespace reports
