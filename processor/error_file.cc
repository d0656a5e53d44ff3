/*
 * Ends a run that met a fatal error and leaves a dated entry in kestrel.err. A check first sets
 * the cause for standard error with StopCause, then calls FatalError, which goes back to the start
 * directory, appends the header and the lines of the error, and hands over to StopRun for the
 * screen line, the wait and the throw of ProgramStop. The cause is held by the platform layer, so
 * FatalError can still quote it when the error file cannot be opened.
 */
#include "processor/error_file.h"

#include <cstdio>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/name_causes.h"
#include "platform/program_stop.h"
#include "table/escaped_bytes.h"

namespace kestrel {

// The code is the index: 0 and 5 give an empty list, 10 and above give kNone. Both lists are
// static, so the returned reference stays valid.
const std::vector<std::string>& ErrorLines(uint8_t code) {
  static const std::vector<std::string> kNone;
  static const std::vector<std::string> kLines[10] = {
      {},
      {"Error 1: Cannot find the file KESTREL.CFG.  This file must exist in the same",
       "         directory as KESTREL.EXE."},
      {"Error 2: A path was entered in the config file for archived files and no",
       "         archive type was entered {or vice-versa}, check your configuration."},
      {"Error 3: Could not find the SYSLOG.DBF file.  Check your path.",
       "         If nothing is written to the SYSLOG.DBF file since it was last",
       "         deleted, the file will not exist."},
      // The second line of error 4 starts in the first column.
      {"Error 4: Path for the archived files is invalid.  Check to make sure",
       "that line in the config file is correct and that the path does exist."},
      {},
      {"Error 6: Error reading the config file.  Check to be sure the",
       "         config program has the same version number as the main exec."},
      {"Error 7: Path for the text log file is invalid.",
       "         Check to make sure that that line in the config file is",
       "         and that the path does exist."},
      {"Error 8: Error detected in SYSLOG.DBF file.  File may be corrupted."},
      {"Error 9: Could not copy SYSLOG.DBF.  Try disabling all nodes before",
       "         running KESTREL."},
  };
  return code < 10 ? kLines[code] : kNone;
}

void StopCause(NightRun& run, const std::string& cause, const std::string& otherwise) {
  (void)run;
  const std::string& text = cause.empty() ? otherwise : cause;
  // With both texts empty, a cause set earlier stays in place. Text escaped by the caller comes
  // through unchanged: the format check's \x1b for a control byte in a node number is not escaped
  // a second time.
  if (!text.empty()) platform::SetStopCause("kestrel: " + table::EscapedBytes(text));
}

void StopRun(NightRun& run, int exit_code) {
  // Written to the console directly and not through Show, so the line appears in a silent run too.
  run.console.WriteLine("Error found.  Check the file \"KESTREL.ERR\" for specifics.");
  run.console.Pause(2000);
  // A throw instead of an exit lets the callers' destructors run, and lets a test catch the stop
  // and read its exit code.
  throw platform::ProgramStop{exit_code, {}};
}

namespace {

// Why kestrel.err cannot be opened: what is wrong with the file when it is
// there, otherwise the start directory that takes no new file.
std::string ErrorFileCause(int open_error) {
  std::string host;
  // A symbolic link counts as a file that is there even when its name does not resolve.
  if (platform::ResolveExisting("kestrel.err", &host) == platform::kOk ||
      platform::IsSymbolicLink("kestrel.err")) {
    return platform::ExplainName("kestrel.err", platform::NameRole::kWritableFile);
  }
  if (open_error == platform::kAccessDenied) return "the start directory is read-only";
  return "no file can be made in the start directory (DOS error " + std::to_string(open_error) +
         ")";
}

}  // namespace

void FatalError(NightRun& run, uint8_t code, int exit_code) {
  // The entry belongs in the start directory whatever is current now.
  platform::RestoreDir(run.StartDir);

  platform::DosTime now = run.clock.TimeOfDay();
  char clock_text[16];
  std::snprintf(clock_text, sizeof clock_text, "%02d:%02d:%02d", now.hour, now.minute, now.second);

  platform::DosFile file;
  int err;
  // The probe picks the mode: an existing kestrel.err gets the entry after those it already holds,
  // a missing one is created.
  if (platform::FileOpens("kestrel.err", platform::OpenMode::kReadOnly)) {
    err = file.Open("kestrel.err", platform::OpenMode::kAppend);
  } else {
    err = file.Open("kestrel.err", platform::OpenMode::kCreate);
  }
  if (err != platform::kOk) {
    const std::string why = ErrorFileCause(err);
    // The check's own cause stays in the line: it is what the entry was to say.
    std::string check = platform::StopCause();
    // The 9 characters of the prefix go, since the new cause begins with the same prefix and
    // quotes this one in brackets.
    if (check.starts_with("kestrel: ")) check.erase(0, 9);
    platform::SetStopCause("kestrel: the error file kestrel.err in " + run.StartDir +
                           " cannot be written" + (why.empty() ? "" : ": " + why) +
                           "; it was to hold error " + std::to_string(code) +
                           (check.empty() ? "" : " (" + check + ")"));
    platform::RuntimeErrorStop(err);
  }

  // "JESTREL" is the header's own spelling; operators' scripts may look for it.
  std::string entry = "JESTREL ERROR FILE, " + run.TodayMonth + "/" + run.TodayDay + "/" +
                      run.TodayYear + "  " + clock_text + "\r\n";
  for (const auto& line : ErrorLines(code)) entry += line + "\r\n";
  entry += "\r\n";
  err = file.Write(entry.data(), entry.size());
  // The close is checked like the write, so an entry counts as written only when both succeed.
  if (err == platform::kOk) err = file.Close();
  if (err != platform::kOk) {
    // Not the check's cause: that one was to go with the entry.
    platform::SetStopCause("kestrel: the entry of error " + std::to_string(code) +
                           " could not be written to kestrel.err in " + run.StartDir +
                           " (DOS error " + std::to_string(err) + "; is the disk full?)");
    platform::RuntimeErrorStop(err);
  }

  // Error 8 without an exit code ends with 8; a nonzero exit_code replaces the number, but the
  // entry is still that of code.
  StopRun(run, exit_code != 0 ? exit_code : code);
}

}  // namespace kestrel
