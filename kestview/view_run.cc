/*
 * Turns the command line into Options and carries out one run: choose the sources, read them all,
 * build the view, write the page, then write the CSV files. ParseOptions opens no file, so the
 * defaults that depend on kestrel.cfg are settled in RunKestview. A failed stage complains on
 * standard error and ends the run with its own exit code, so each stage can count on the ones
 * before it. Output files are replaced one at a time through WriteReplacing, not as a set: a CSV
 * file that fails leaves the new page in place.
 */
#include "kestview/view_run.h"

#include <cstdio>
#include <optional>

#include "kestview/archive_sources.h"
#include "kestview/display_text.h"
#include "kestview/history_reader.h"
#include "kestview/history_view.h"
#include "kestview/page.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_time.h"
#include "run/config.h"

namespace kestview {
namespace {

constexpr const char* kConfigName = "kestrel.cfg";

// Names from the archive may hold any byte: the line shows them escaped.
void Complain(const std::string& line) {
  std::fprintf(stderr, "kestview: %s\n", DisplayFileName(line).c_str());
}

/// The last part of a DOS path ("C:\BBS\" gives "BBS").
std::string LastPart(std::string path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  // The colon cuts too: "C:BBS" gives "BBS", and "C:\" gives an empty string, for which
  // RunKestview has a last default.
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

/// kestrel.cfg of the current directory, opened for reading only, its
/// names ending at their first NUL as kestrel reads them. Empty, with
/// *why, when there is none or it is short.
std::optional<kestrel::ConfigRecord> ReadConfig(std::string* why) {
  platform::DosFile file;
  int err = file.Open(kConfigName, platform::OpenMode::kReadOnly);
  if (err != platform::kOk) {
    *why = err == platform::kFileNotFound
               ? "no kestrel.cfg in the current directory"
               : "kestrel.cfg cannot be opened (DOS error " + std::to_string(err) + ")";
    return std::nullopt;
  }
  kestrel::ConfigRecord::Bytes bytes;
  if (file.ReadExact(bytes.data(), bytes.size()) != platform::kOk) {
    *why = "kestrel.cfg is shorter than " + std::to_string(bytes.size()) + " bytes";
    return std::nullopt;
  }
  kestrel::ConfigRecord config = kestrel::ConfigRecord::FromBytes(bytes);
  for (platform::CountedString<79>* name :
       {&config.BbsDir, &config.SyslogPath, &config.TextPath, &config.ArchivePath}) {
    // A counted string can hold a NUL before its counted end: "C:\BBS", a NUL and leftovers become
    // "C:\BBS". Only the copy in memory changes.
    const std::string value = name->Value();
    if (value.find('\0') != std::string::npos) name->Set(value.substr(0, value.find('\0')));
  }
  return config;
}

std::string Now() {
  platform::SystemClock clock;
  const platform::DosDate d = clock.Today();
  const platform::DosTime t = clock.TimeOfDay();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", d.year, d.month, d.day, t.hour,
                t.minute);
  return text;
}

/// A file written as `produce` makes it, under a temporary name beside
/// `dos_name`, and put in its place in one step once whole, with the
/// permissions of the file it replaces; on failure the old file stands as it
/// was and no temporary is left.
bool WriteReplacing(const std::string& dos_name,
                    const std::function<bool(const PageSink&)>& produce) {
  // Filled by the call below but not used again: only the error matters, and it comes before a
  // temporary exists.
  std::string host;
  int err = platform::ResolveReplaceable(dos_name, &host);
  platform::DosFile file;
  if (err == platform::kOk) err = file.CreateTemporaryBeside(dos_name);
  if (err == platform::kOk) {
    // The sink can only answer yes or no, so the DOS error of a failed write travels out through
    // the captured err.
    const bool made = produce([&file, &err](std::string_view piece) {
      err = file.Write(piece.data(), piece.size());
      return err == platform::kOk;
    });
    // Kept in a string because the name is still needed after Close, to replace or to delete.
    const std::string temp = file.HostPath();
    // A name that does not stand yet has no permissions to copy; the new file then keeps those of
    // the temporary.
    if (made && err == platform::kOk && platform::NameStands(dos_name))
      err = platform::CopyPermissions(dos_name, temp);
    if (made && err == platform::kOk) err = file.Flush();
    // Close runs whatever went wrong before, and its error counts only when there is no earlier
    // one, so the complaint names the first failure.
    const int closed = file.Close();
    if (err == platform::kOk) err = closed;
    if (err == platform::kOk) err = platform::ReplaceFile(temp, dos_name);
    // This also covers a failed ReplaceFile. The result of the delete is dropped so that err still
    // tells the real cause.
    if (err != platform::kOk) platform::DeleteFile(temp);
  }
  if (err == platform::kOk) return true;
  Complain("cannot write " + dos_name + " (DOS error " + std::to_string(err) + ")");
  return false;
}

/// Takes the value of an option given as "--name VALUE" or "--name=VALUE".
bool OptionValue(const std::vector<std::string>& args, std::size_t* i, std::string_view name,
                 std::string* value, std::string* why) {
  const std::string& arg = args[*i];
  // The value is all that follows the first equals sign: "--title=A=B" gives "A=B", and "--title="
  // gives an empty value.
  if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
      arg[name.size()] == '=') {
    *value = arg.substr(name.size() + 1);
    return true;
  }
  // The next argument is taken whatever it looks like, so "--output -" works and "--output
  // --title" names a file "--title". Only this form moves *i, which makes the caller's loop skip
  // the value.
  if (*i + 1 >= args.size()) {
    *why = std::string(name) + " needs a value";
    return false;
  }
  *value = args[++*i];
  return true;
}

}  // namespace

// Options are stored as they are met: a repeated option keeps its last value, files add up, and
// after a false return some fields may already be set.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* why) {
  bool files_only = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" or an empty argument is too short for an option and counts as a file name.
    if (files_only || arg.size() < 2 || arg[0] != '-') {
      options->files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      files_only = true;
      continue;
    }
    // The character after the name decides: "--from=2024-01-01" matches "--from", "--fromage" does
    // not.
    auto is = [&arg](std::string_view name) {
      return arg == name || (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
                             arg[name.size()] == '=');
    };
    std::string value;
    if (is("--from") || is("--to")) {
      const bool from = is("--from");
      if (!OptionValue(args, &i, from ? "--from" : "--to", &value, why)) return false;
      const int32_t day = ParseDateArgument(value);
      if (day == kNoDay) {
        *why = "not a date: " + value + " (give YYYY-MM-DD)";
        return false;
      }
      (from ? options->period.from : options->period.to) = day;
    } else if (is("--output")) {
      if (!OptionValue(args, &i, "--output", &options->output, why)) return false;
    } else if (is("--title")) {
      if (!OptionValue(args, &i, "--title", &options->title, why)) return false;
    } else if (is("--csv")) {
      if (!OptionValue(args, &i, "--csv", &options->csv_dir, why)) return false;
    } else {
      *why = "unknown option " + arg;
      return false;
    }
  }
  // Tested after the loop because the two may come in either order. Equal days pass and give a
  // period of one day.
  if (options->period.from > options->period.to) {
    *why = "--from is after --to";
    return false;
  }
  return true;
}

int RunKestview(const Options& options) {
  std::string why;
  // Read even when files are given: the configuration then only supplies the title and the output
  // directory, and doing without it is no error.
  std::optional<kestrel::ConfigRecord> config = ReadConfig(&why);
  std::vector<Source> sources;
  if (options.files.empty()) {
    if (!config) {
      Complain(why);
      return kNoArchive;
    }
    const std::string dir = config->ArchivePath.Value();
    if (dir.empty()) {
      Complain("kestrel.cfg names no archives directory");
      return kNoArchive;
    }
    int err = FindArchiveFiles(dir, &sources);
    if (err != platform::kOk) {
      Complain("the archives directory " + dir + " cannot be read (DOS error " +
               std::to_string(err) + ")");
      return kNoArchive;
    }
    // A directory that can be read but holds no archive gives kNothingRead; kNoArchive is for one
    // that cannot be read.
    if (sources.empty()) {
      Complain("no archive in " + dir);
      return kNothingRead;
    }
  } else {
    for (const std::string& name : options.files) sources.push_back(SourceOfArgument(name));
  }

  HistoryReader reader(options.period, Complain);
  reader.Read(sources);
  // One table is enough to go on. With none the run ends here, before any output, so an earlier
  // page stays.
  if (reader.TablesRead().empty()) {
    Complain("no table could be read");
    return kNothingRead;
  }

  HistoryView view(reader.figures(), reader.Notes());
  PageInfo info;
  info.made = Now();
  info.period = options.period;
  info.tables_read = reader.TablesRead();
  info.title = options.title;
  // The title falls back in steps: the option, the last part of BbsDir ("C:\KESTREL\" gives
  // "KESTREL"), then "BBS".
  if (info.title.empty() && config) info.title = LastPart(config->BbsDir.Value());
  if (info.title.empty()) info.title = "BBS";
  std::string output = options.output;
  // Without a configuration the page is history.htm in the current directory.
  if (output.empty())
    output = (config ? config->TextPath.Value() + "\\" : std::string()) + "history.htm";
  if (output == "-") {
    const bool written = WritePage(view, info, [](std::string_view piece) {
      return std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
    });
    // Bytes may still sit in the stdio buffer after the last fwrite, so a full disk may show only
    // at this flush.
    if (!written || std::fflush(stdout) != 0) {
      Complain("cannot write the page to standard output");
      return kWriteFailed;
    }
  } else if (!WriteReplacing(output,
                             [&](const PageSink& sink) { return WritePage(view, info, sink); })) {
    // WriteReplacing has already complained.
    return kWriteFailed;
  }
  // The result of MakeDirectory is not looked at: if the directory is still missing, the first CSV
  // file fails and says so.
  if (!options.csv_dir.empty()) {
    // A missing directory is made; one that exists is used as it is.
    platform::MakeDirectory(options.csv_dir);
    for (const ReportTable& table : view.Tables()) {
      if (!WriteReplacing(options.csv_dir + "\\" + table.id + ".csv",
                          [&table](const PageSink& sink) { return WriteCsv(table, sink); })) {
        return kWriteFailed;
      }
    }
  }
  // With "-" the page itself is on standard output, and a summary line would end up inside it.
  if (output != "-") {
    // Empty() is asked first because front() and back() need at least one day.
    const std::string period =
        view.Empty() ? "no records in the period"
                     : IsoDate(view.Days().front().day) + " to " + IsoDate(view.Days().back().day);
    std::printf("kestview: %zu %s, %llu records, %s: %s\n", info.tables_read.size(),
                info.tables_read.size() == 1 ? "table" : "tables",
                static_cast<unsigned long long>(reader.figures().records), period.c_str(),
                output.c_str());
  }
  return kShown;
}

}  // namespace kestview
