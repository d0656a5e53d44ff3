#include "editor/fault_causes.h"

#include "editor/editor_app.h"
#include "platform/dos_names.h"
#include "platform/name_causes.h"

namespace kestconf {

std::string Escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

std::string HereText() {
  const std::string here = platform::CurrentDir();
  std::string host;
  if (platform::HasDriveLetter(here) && platform::ResolveExisting(here, &host) == 0 &&
      host != here) {
    return Escaped(here + " (" + host + ")");
  }
  return Escaped(here);
}

FaultCause CauseOfFault(const kestrel::ConfigRecord& c, int n) {
  FaultCause cause;
  const platform::CountedString<79>* path = nullptr;
  switch (n) {
    case 3:
      cause.setting = "SyslogPath";
      path = &c.SyslogPath;
      break;
    case 7:
      cause.setting = "TextPath";
      path = &c.TextPath;
      break;
    case 4:
      cause.setting = "ArchivePath";
      path = &c.ArchivePath;
      break;
    default:
      return {};
  }
  if (path->Empty()) return {};
  const std::string value = path->Value();
  cause.value = Escaped(value);
  std::string why = platform::ExplainName(value, platform::NameRole::kDirectory);
  if (why.empty()) {
    // A directory that is there but cannot be entered (its search right).
    std::string host;
    why = "the directory " + value;
    if (platform::ResolveExisting(value, &host) == 0 && host != value) why += " (" + host + ")";
    why += " cannot be entered";
  }
  // A relative name is looked for from the current directory, which the
  // explanation may give only as "."; the operator needs to know which.
  constexpr std::string_view kHere = " in .";
  if (why.size() >= kHere.size() &&
      why.compare(why.size() - kHere.size(), kHere.size(), kHere) == 0) {
    why.resize(why.size() - 1);
    cause.why = Escaped(why) + HereText();
  } else {
    cause.why = Escaped(why);
  }
  return cause;
}

std::string ConfigFileProblem(int open_error, bool for_writing) {
  std::string why = platform::ExplainName(
      kConfigFileName, for_writing ? platform::NameRole::kWritableFile : platform::NameRole::kFile);
  // The file is in the directory the editor runs in: its bare name says
  // where, so the name the explanation starts with, and its host path, are
  // left out.
  std::string host;
  std::string named(kConfigFileName);
  if (platform::ResolveExisting(kConfigFileName, &host) == 0 && host != named) {
    named += " (" + host + ")";
  }
  if (why.rfind(named + " ", 0) == 0) return Escaped(why.substr(named.size() + 1));
  if (!why.empty()) return "cannot be opened: " + Escaped(why);
  return "cannot be opened (DOS error " + std::to_string(open_error) + ")";
}

}  // namespace kestconf
