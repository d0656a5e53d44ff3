/*
 * Rehearses a night without running it: checks what the night depends on, then prints the commands
 * it would run and the files it would create. Checker::Run drives the rest in a fixed order,
 * configuration first, since the later checks use the names and paths it yields. Findings go to
 * standard output through Say, problems to standard error through Fault and Warn, and Fault alone
 * sets the exit code. Plan comes last and can still add faults, because picking a free file name
 * may find a series full.
 */
#include "processor/setup_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/name_causes.h"
#include "platform/process.h"
#include "platform/text.h"
#include "processor/configuration.h"
#include "processor/error_file.h"
#include "processor/night.h"
#include "processor/night_journal.h"
#include "processor/night_outcome.h"
#include "run/config_file.h"
#include "run/free_names.h"
#include "run/run_names.h"
#include "table/escaped_bytes.h"

namespace kestrel {
namespace {

// Fewer free names than this in a series get a warning.
constexpr int kFewNames = 10;

// Good for one Run: the exit code and the two lists are not reset. The caller's NightRun must
// outlive it and is changed along the way.
class Checker {
 public:
  explicit Checker(NightRun& run) : run_(run) {}

  int Run();

 private:
  void Say(const std::string& line) { std::printf("%s\n", table::EscapedBytes(line).c_str()); }
  // A fault the night would stop on: its cause line, and its exit code
  // when it is the first.
  void Fault(int exit_code, const std::string& cause) {
    // Standard output is buffered and standard error is not, so flushing first keeps the two in
    // order when both go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "kestrel: %s\n", table::EscapedBytes(cause).c_str());
    std::fflush(stderr);
    // The first fault decides the exit code: a later one with another code still prints its cause
    // but leaves the number alone.
    if (exit_code_ == 0) exit_code_ = exit_code;
  }
  void Warn(const std::string& text) {
    std::fflush(stdout);
    std::fprintf(stderr, "kestrel: warning: %s\n", table::EscapedBytes(text).c_str());
    std::fflush(stderr);
  }
  // Gives the host path in brackets, to follow a DOS name in a message. Empty when the name does
  // not resolve or both are the same text, so callers append it untested.
  std::string Host(const std::string& dos_name) {
    std::string host;
    if (platform::ResolveExisting(dos_name, &host) != platform::kOk || host == dos_name) return {};
    return " (" + host + ")";
  }

  void CheckComspec();
  void CheckArchivers();
  void CheckWritable(const std::string& dir, const char* what, int exit_code);
  std::string FirstFree(const std::string& path, const NameSeries& series, bool wanted);
  void CheckJournal(const std::string& when = {});
  void CheckArchiveFiles();
  void Plan();

  NightRun& run_;
  int exit_code_ = 0;
  std::vector<std::string> tails_;
  std::vector<std::string> creates_;
};

// Changes the ASCII letters a to z only, whatever the locale; other bytes stay as they are.
// FirstFree puts both sides of its comparison through it, so names match without regard to case.
std::string Upper(std::string_view name) {
  std::string text(name);
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return text;
}

// The program's host path on PATH, or empty.
std::string OnPath(const std::string& program) {
  const std::string path = platform::GetEnvironmentValue("PATH");
  std::size_t from = 0;
  // The test is <= so that an empty last entry is seen too: for "/bin:" (size 5) the first pass
  // ends at 4, from becomes 5, and the second pass takes the empty text after the colon.
  while (from <= path.size()) {
    std::size_t to = path.find(':', from);
    if (to == std::string::npos) to = path.size();
    std::string dir = path.substr(from, to - from);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + program;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    from = to + 1;
  }
  return {};
}

void Checker::CheckComspec() {
  const std::string comspec = platform::GetEnvironmentValue("COMSPEC");
  if (comspec.empty()) {
    Fault(kErrorNotCopied, "COMSPEC is not set; it must name the command interpreter (kcmd)");
    return;
  }
  struct stat st;
  // Tested before stat, which would look a bare name up in the current directory and could accept
  // a file that merely happens to lie there.
  if (comspec.find('/') == std::string::npos) {
    Fault(kErrorNotCopied,
          "COMSPEC names " + comspec + ", which does not exist (give it with its full path)");
  } else if (::stat(comspec.c_str(), &st) != 0) {
    Fault(kErrorNotCopied, "COMSPEC names " + comspec + ", which does not exist");
  } else if (!S_ISREG(st.st_mode) || ::access(comspec.c_str(), X_OK) != 0) {
    Fault(kErrorNotCopied, "COMSPEC names " + comspec + ", which is not an executable file");
  } else {
    Say("COMSPEC: " + comspec);
  }
}

void Checker::CheckArchivers() {
  const ConfigRecord& c = run_.config;
  const std::string zip = run_.ArchiveBase + ".zip";
  // Only an append unpacks oldsys.zip.
  const bool unpacks =
      c.Fate == kFateAppend && platform::FileOpens(zip, platform::OpenMode::kReadOnly);
  if (c.Archiver == 0 && !unpacks) return;
  for (const char* program : {"pkzip", "pkunzip"}) {
    const bool needed = std::string(program) == "pkzip" ? c.Archiver != 0 : unpacks;
    if (!needed) continue;
    const std::string found = OnPath(program);
    if (found.empty()) {
      Fault(platform::kDiskWriteError, std::string(program) + " is not on PATH (" +
                                           platform::GetEnvironmentValue("PATH") + ")");
    } else {
      Say(std::string(program) + ": " + found);
    }
  }
}

void Checker::CheckWritable(const std::string& dir, const char* what, int exit_code) {
  std::string host;
  const std::string name = dir.empty() ? "." : dir;
  if (platform::ResolveExisting(name, &host) != platform::kOk) return;  // its check said so
  struct stat st;
  // The owner's write bit is tested beside access because access grants root writing whatever the
  // mode says. Execute permission is needed as well, as files in a directory cannot be reached
  // without it.
  if (::stat(host.c_str(), &st) != 0 || (st.st_mode & S_IWUSR) == 0 ||
      ::access(host.c_str(), W_OK | X_OK) != 0) {
    Fault(exit_code,
          std::string("the ") + what + " directory " + name + Host(name) + " cannot be written");
    return;
  }
  Say(std::string(what) + " directory: " + name + Host(name) + ", writable");
}

// The first free name of a series (every entry counts as taken, whatever it
// is), with a warning when few are left and a fault when none is, for a
// series tonight writes into (`wanted`).
std::string Checker::FirstFree(const std::string& path, const NameSeries& series, bool wanted) {
  std::set<std::string> taken;
  std::vector<platform::DirEntry> entries;
  const std::string dir = DirectoryOf(path);
  // A directory that cannot be listed leaves the set empty, and every name then counts as free.
  if (platform::FindEntries(dir.empty() ? "." : dir, &entries) == platform::kOk) {
    for (const platform::DirEntry& e : entries) taken.insert(Upper(e.name));
  }
  const std::string stem = SeriesStem(path, series);
  int free = 0;
  std::optional<std::string> first;
  // Tells FindFreeName whether a name is taken, and counts the free ones as it goes. Base names
  // are compared, since the directory listing holds no paths.
  auto count = [&](const std::string& name) {
    if (taken.count(Upper(platform::BaseName(name))) != 0) return true;
    ++free;
    return false;
  };
  first = FindFreeName(path, series, count);
  // FindFreeName stops at the first free one: count the rest.
  free = 0;
  // Number 0 is the plain name and 1 to last are the numbered ones, so a series with last 99 has
  // 100 names. The number is padded to the series' digits: 7 with two digits gives 07.
  for (unsigned n = 0; n <= series.last; ++n) {
    const std::string name = n == 0 ? path
                                    : stem + std::string(series.prefix) +
                                          platform::ZeroPad(n, static_cast<int>(series.digits));
    count(name);
  }
  if (!wanted) return first.value_or("");
  if (free == 0) {
    Fault(platform::kAccessDenied,
          "every name of the series " + path + ", " + stem + std::string(series.prefix) + "1 to " +
              std::to_string(series.last) + " is taken; move old reports away");
  } else if (free < kFewNames) {
    Warn("only " + std::to_string(free) + " names are left in the series " + path + " (" +
         std::to_string(series.last + 1) + " in all); move old reports away");
  }
  return first.value_or("");
}

// An oldsys.dbf or oldsys.zip that no step can use stops the night the same
// way every time.
void Checker::CheckArchiveFiles() {
  const ConfigRecord& c = run_.config;
  const std::string table = run_.ArchiveBase + ".dbf";
  const std::string zip = run_.ArchiveBase + ".zip";
  std::string host;
  if (c.Fate == kFateAppend && platform::ResolveExisting(table, &host) == platform::kOk) {
    const std::string why = platform::ExplainName(table, platform::NameRole::kFile);
    const TableCount count = CountRecords(table);
    if (!why.empty()) {
      Fault(platform::kAccessDenied, "the archive table " + why + "; move it away");
    } else if (count.header < 0) {
      Fault(platform::kDiskReadError,
            "the archive table " + table + Host(table) + " is too short for a table's header");
    } else {
      Say("archive table: " + table + Host(table) + ", " + std::to_string(count.Records()) +
          " records");
    }
  }
  if ((c.Fate == kFateAppend || c.Archiver != 0) &&
      platform::ResolveExisting(zip, &host) == platform::kOk) {
    const std::string why = platform::ExplainName(zip, platform::NameRole::kWritableFile);
    if (!why.empty()) Fault(platform::kDiskWriteError, "the archive's zip " + why);
  }
}

// The journal's name comes from TempPath, so that must be set before the call. Without a journal
// nothing is printed. The text in `when` follows "the next run" directly and so starts with a
// space.
void Checker::CheckJournal(const std::string& when) {
  const std::string journal_name = JournalPathFor(run_.TempPath);
  if (!platform::FileOpens(journal_name, platform::OpenMode::kReadOnly)) return;
  std::string bytes;
  platform::ReadWholeFile(journal_name, &bytes, 1 << 20);
  const std::optional<NightJournal> journal = NightJournal::Decode(bytes);
  // The date must have six characters for the slices below: 063024 prints as 06/30/24.
  if (!journal || journal->run_date.size() != 6) {
    Warn(journal_name + " stands but is damaged; the next run keeps apart what it finds");
    return;
  }
  const std::string& d = journal->run_date;
  Warn(journal_name + " stands: the next run" + when + " completes the night of " + d.substr(0, 2) +
       "/" + d.substr(2, 2) + "/" + d.substr(4, 2));
}

// Goes through fate, archiver, log format, user list and summary in turn and records what each
// would lead to. Nothing is executed, and free names are those of this moment.
void Checker::Plan() {
  const ConfigRecord& c = run_.config;
  const std::string syslog = c.SyslogPath.Value();
  tails_.push_back("/c copy " + syslog + " " + run_.TempPath);
  tails_.push_back("/c del " + syslog);
  const std::string table_name = run_.ArchiveBase + ".dbf";
  const std::string zip_name = run_.ArchiveBase + ".zip";
  std::string separate;
  const std::string separate_series = run_.ArchiveDir + "\\" + run_.RunDate() + "SL.log";
  if (c.Fate == kFateAppend) {
    // Three cases in order of preference: a table that opens for writing is extended in place and
    // needs no command, a zip that opens is unpacked first, and with neither the working copy
    // becomes the new table.
    if (platform::FileOpens(table_name, platform::OpenMode::kReadWrite)) {
      Say("tonight appends the records to " + table_name);
    } else if (platform::FileOpens(zip_name, platform::OpenMode::kReadOnly)) {
      tails_.push_back("/c pkunzip -o " + zip_name + " " + run_.ArchiveDir);
      Say("tonight appends the records to " + table_name + " unpacked from " + zip_name);
    } else {
      tails_.push_back("/c copy " + run_.TempPath + " " + table_name);
      creates_.push_back(table_name);
    }
  } else if (c.Fate == kFateOverwrite) {
    tails_.push_back("/c copy " + run_.TempPath + " " + table_name);
  } else if (c.Fate == kFateSeparate) {
    separate = FirstFree(separate_series, kNumberedNames, true);
    if (!separate.empty()) {
      tails_.push_back("/c copy " + run_.TempPath + " " + separate);
      creates_.push_back(separate);
    }
  } else {
    Say("tonight drops the records (fate Delete)");
  }
  if (c.Archiver != 0) {
    if (c.Fate == kFateSeparate) {
      const std::string zip =
          FirstFree(run_.ArchiveDir + "\\" + run_.RunDate() + "SL.zip", kNumberedZips, true);
      // Both names are needed: without a separate file there is nothing to pack, and without a
      // free zip name nowhere to put it. FirstFree has already faulted for the missing one.
      if (!zip.empty() && !separate.empty()) {
        tails_.push_back("/c pkzip -ex -m " + zip + " " + separate);
        creates_.push_back(zip);
      }
    } else {
      tails_.push_back("/c pkzip -ex -m " + run_.ArchiveDir + "\\oldsys.zip " + table_name);
    }
  }
  const std::string text_dir = c.TextPath.Value();
  if (c.LogFormat < kLogNone) {
    if (c.LogFormat == kLogMultiFile) {
      // One series per node: only the nodes whose first name is taken can run short.
      for (int node = 1; node <= 99; ++node) {
        // The node number takes two digits after the date: node 7 on 063024 gives 06302407.log,
        // which fills the eight characters of a DOS name.
        const std::string first = text_dir + "\\" + run_.RunDate() +
                                  platform::ZeroPad(static_cast<unsigned>(node), 2) + ".log";
        if (platform::FileOpens(first, platform::OpenMode::kReadOnly)) {
          // Called for its warning or fault; the name it returns is not used, as the one line
          // below stands for all nodes.
          FirstFree(first, kNumberedNames, true);
        }
      }
      creates_.push_back(text_dir + "\\" + run_.RunDate() + "NN.log for each node (NN: 01 to 99)");
    } else {
      creates_.push_back(
          FirstFree(text_dir + "\\" + run_.RunDate() + ".log", kNumberedNames, true));
    }
  }
  if (c.UserList != 0) {
    creates_.push_back(
        FirstFree(text_dir + "\\" + run_.RunDate() + "UL.log", kNumberedNames, true));
  }
  if (c.Summary != 0) creates_.push_back(FirstFree(run_.SummaryFile, kNumberedNames, true));
  const bool delete_copy = WorkingCopyGoes(c);
  if (delete_copy) tails_.push_back("/c del " + run_.TempPath);
  const int purge_age = platform::TextToNumber(c.PurgeAge.Value());
  if (purge_age >= 1) {
    Say("tonight purges the reports in " + (text_dir.empty() ? "." : text_dir) + " at least " +
        std::to_string(purge_age) + " days old");
  }
  for (const std::string& tail : tails_) Say("tonight runs: COMSPEC " + tail);
  for (const std::string& name : creates_) {
    if (!name.empty()) Say("tonight creates: " + name);
  }
}

// Returns 0 or the first fault's code. A configuration fault ends the run early; otherwise each
// later check runs even when one before it has faulted, so a single call shows them all.
int Checker::Run() {
  MakeDateStrings(run_);
  run_.StartDir = platform::CurrentDir();
  const ConfigFault fault = FindConfigurationFault(run_);
  // Taken only to see that no other run holds it.
  run_.RunLock.Release();
  ReturnToStartDir(run_);
  if (fault.Found()) {
    if (fault.error != 0) {
      const std::vector<std::string>& lines = ErrorLines(fault.error);
      if (!lines.empty()) Say("tonight stops with " + lines.front());
    }
    Fault(fault.exit_code, fault.cause);
    // What does not depend on the configuration is still worth knowing,
    // and a night an earlier run left stays until a run gets past the checks.
    CheckComspec();
    if (fault.error != kErrorNoConfig && fault.error != kErrorConfigRead &&
        fault.exit_code != platform::kLockViolation) {
      // ApplyConfiguration is not reached on this path, so the names that CheckJournal needs are
      // derived here. A missing or unreadable configuration and a lock violation skip this.
      DeriveNames(run_);
      CheckJournal(" that gets past the configuration checks");
    }
    Say("tonight would end with exit " + std::to_string(exit_code_));
    return exit_code_;
  }
  const ConfigRecord& c = run_.config;
  Say(std::string(kConfigName) + " in " + run_.StartDir + ": no configuration errors");
  ApplyConfiguration(run_);
  ReturnToStartDir(run_);
  const std::string syslog = c.SyslogPath.Value();
  const TableCount count = CountRecords(syslog);
  Say("SYSLOG.DBF: " + syslog + Host(syslog) + ", " + std::to_string(count.Records()) + " records");
  if (count.Short()) {
    Warn("SYSLOG.DBF " + syslog + " is shorter than its header says: the header counts " +
         std::to_string(count.header) + " records, the file holds " + std::to_string(count.whole) +
         " whole ones");
  }
  CheckComspec();
  CheckWritable(c.TextPath.Value(), "text-files", kErrorNotCopied);
  if (c.Fate < kFateDelete || c.Archiver != 0) {
    CheckWritable(c.ArchivePath.Value(), "archives", platform::kDiskWriteError);
  }
  CheckArchivers();
  CheckArchiveFiles();
  CheckJournal();
  // Holds because a lock taken by another run would have come back from FindConfigurationFault as
  // a fault and ended this function above.
  Say("lock: no other run of kestrel holds it");
  Plan();
  ReturnToStartDir(run_);
  // Printed after Plan, which may still have changed the code through a full series.
  Say("tonight would end with exit " + std::to_string(exit_code_));
  return exit_code_;
}

}  // namespace

int CheckSetup(NightRun& run) { return Checker(run).Run(); }

}  // namespace kestrel
