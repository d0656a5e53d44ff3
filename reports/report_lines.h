#pragma once
// The line formats of the reports. Each is written once, as a template over
// a sink: AppendSink appends its bytes to a string, CountSink only counts
// them, so a builder that sizes its lines before writing them takes their
// lengths from the code that writes them, at no allocation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "reports/record_snapshot.h"
#include "reports/report_file.h"
#include "reports/report_names.h"
#include "reports/report_text.h"
#include "run/config.h"
#include "table/activity_record.h"

namespace reports {

/// Appends what it is given to a string.
class AppendSink {
 public:
  explicit AppendSink(std::string& out) : out_(out) {}
  void Put(std::string_view text) { out_ += text; }
  void Put(char c) { out_ += c; }
  void Repeat(std::size_t n, char c) { out_.append(n, c); }

 private:
  std::string& out_;
};

/// Counts the bytes it is given.
class CountSink {
 public:
  void Put(std::string_view text) { bytes_ += text.size(); }
  void Put(char) { ++bytes_; }
  void Repeat(std::size_t n, char) { bytes_ += n; }
  int64_t Bytes() const { return static_cast<int64_t>(bytes_); }

 private:
  std::size_t bytes_ = 0;
};

/// Continuation lines start under the text column of the line above.
inline constexpr std::size_t kContinuationIndent = 37;

/// The text part of a line and its line end, then the continuation line
/// (37 blanks and the rest) when there is one.
template <class Sink>
void PutWrapped(Sink& out, const Wrapped& w) {
  out.Put(w.text);
  out.Put(kLineEnd);
  if (!w.Continuation.empty()) {
    out.Repeat(kContinuationIndent, ' ');
    out.Put(w.Continuation);
    out.Put(kLineEnd);
  }
}

/// The activity-log line of a record (and its continuation line) with the
/// node column given; the text wraps at 29.
template <class Sink>
void PutLogLine(Sink& out, const RecordSnapshot& r, std::string_view node_column) {
  constexpr int kLogWrap = 29;
  const Wrapped w = LineText(r.EventText(), kLogWrap);
  out.Put(r.LeadField());
  out.Put(' ');
  out.Put(r.UserName());
  out.Put(' ');
  out.Put(node_column);
  out.Put("  ");
  out.Put(r.EventTime());
  out.Put("  ");
  out.Put(r.EventCode());
  out.Put(' ');
  PutWrapped(out, w);
}

/// The header block of an activity log line: the banner when
/// `*banner_pending` (then cleared), an empty line, the "NODE : " line
/// (Node List and Multi-file), the "DATE = " line, 76 asterisks (Standard)
/// and an empty line.
template <class Sink>
void PutLogHeader(Sink& out, std::string_view node_display, std::string_view short_date,
                  uint16_t layout, bool* banner_pending) {
  if (*banner_pending) {
    out.Put(kBanner);
    out.Put(kLineEnd);
    *banner_pending = false;
  }
  out.Put(kLineEnd);
  if (layout == kestrel::kLogNodeList || layout == kestrel::kLogMultiFile) {
    out.Put("NODE : ");
    out.Put(node_display);
    out.Put("  ");
    out.Repeat(65, '*');
    out.Put(kLineEnd);
  }
  auto part = [&](std::size_t from) {
    return from < short_date.size() ? short_date.substr(from, 2) : std::string_view{};
  };
  out.Put("DATE = ");
  out.Put(part(0));
  out.Put('-');
  out.Put(part(2));
  out.Put('-');
  out.Put(part(4));
  out.Put("  ");
  out.Repeat(59, '*');
  out.Put(kLineEnd);
  if (layout == kestrel::kLogStandard) {
    out.Repeat(76, '*');
    out.Put(kLineEnd);
  }
  out.Put(kLineEnd);
}

/// The user-log line of a record and, when its text is wrapped (at 20), the
/// continuation line.
template <class Sink>
void PutUserLogLine(Sink& out, const RecordSnapshot& r) {
  constexpr int kUserWrap = 20;
  const Wrapped w = LineText(r.EventText(), kUserWrap);
  out.Put(r.LeadField());
  out.Put(' ');
  out.Put(r.UserName());
  out.Put(' ');
  out.Put(table::ShortDate(r.EventDate()).View());
  out.Put("  ");
  out.Put(table::NodeDisplay(r.NodeNumber()));
  out.Put("  ");
  out.Put(r.EventTime());
  out.Put("  ");
  out.Put(r.EventCode());
  out.Put(' ');
  PutWrapped(out, w);
}

/// Appends the user-log line of a record to `out`.
inline void WriteUserLogLine(std::string& out, const RecordSnapshot& r) {
  AppendSink sink(out);
  PutUserLogLine(sink, r);
}

/// Appends the line of one user and node, its line end included.
void AppendPairLine(std::string& out, std::string_view user, std::string_view node_number,
                    int64_t minutes, uint64_t logons, uint64_t illegal);

/// Two empty lines, the heading, and one line per node 1..99 with minutes.
void WriteNodeTable(ReportWriter& report, const std::array<int64_t, 100>& node_minutes);

}  // namespace reports
