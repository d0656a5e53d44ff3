/*
 * Makes up nights of BBS records from a seeded random generator, so equal options give an equal
 * night. GenerateNight draws a list of callers and then adds sessions and single events while a
 * clock in minutes moves forward, until the wanted number of records is reached. GenerateNights
 * joins several such nights into one list and marks records at a fixed step.
 */
#include "tests/support/activity_gen.h"

#include <cstdio>
#include <random>

namespace testsupport {
namespace {

// The sizes of this table and the next two are repeated as 14, 12 and 10 in the calls of pick, so
// a new entry is not drawn until its number there is raised.
const char* const kFirst[] = {"JOHN",  "MARY", "PETER", "SUSAN", "DAVID", "LINDA", "PAUL",
                              "KAREN", "MARK", "NANCY", "ERIC",  "JOAN",  "FRANK", "ALICE"};
const char* const kLast[] = {"SMITH", "JONES",  "MILLER", "DAVIS", "GARCIA", "WILSON",
                             "MOORE", "TAYLOR", "CLARK",  "LEWIS", "WALKER", "YOUNG"};
const char* const kDoings[] = {
    "Read messages in conference  General",
    "Downloaded  PKZ204G.EXE",
    "Uploaded file UTILS.ZIP  (34 K)",
    "Entered message to SYSOP",
    "Paged the sysop  no answer",
    "Opened door  TRADEWARS",
    "Searched files for  modem",
    "Changed terminal settings to ANSI",
    "Viewed bulletin 3",
    "Left comment for the sysop about the new file areas and the slow download speeds tonight",
};

std::string Pad2(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

}  // namespace

std::vector<Activity> GenerateNight(const NightOptions& o) {
  std::mt19937 rng(o.seed);
  // Gives 0 to n-1. n must be at least 1, so the options need at least one user and one node.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<std::string> users;
  for (int i = 0; i < o.users; ++i) {
    users.push_back(std::string(kFirst[pick(14)]) + " " + kLast[pick(12)]);
  }
  std::vector<Activity> out;
  // The clock starts between 18:00 and 18:59, counted in minutes from midnight.
  int minute = 18 * 60 + pick(60);
  int serial = 0;
  // Takes a copy, so the serial number stays out of the caller's record, which a session uses
  // again for its later events. Times wrap at midnight while the date stays: minute 1500 becomes
  // 01:00 on the same date.
  auto add = [&](Activity a) {
    a.date = o.date;
    a.time = Pad2((minute / 60) % 24) + ":" + Pad2(minute % 60);
    a.text += "  #" + std::to_string(o.seed) + "-" + std::to_string(++serial);
    out.push_back(a);
  };
  while (static_cast<int>(out.size()) < o.records) {
    Activity a;
    a.node = NodeField(1 + pick(o.nodes));
    // Of 20 equally likely values, 0 is an illegal logon, 1 a system event without a user, and the
    // other 18 start a session.
    int kind = pick(20);
    if (kind == 0) {
      a.lead = "ILLEGAL";
      a.user = users[static_cast<std::size_t>(pick(o.users))];
      a.code = "!";
      a.text = "Illegal logon attempt, wrong password";
      add(a);
    } else if (kind == 1) {
      a.lead = "SYSTEM";
      a.code = "S";
      a.text = "Nightly maintenance event started";
      add(a);
    } else {
      a.user = users[static_cast<std::size_t>(pick(o.users))];
      a.lead = "LOGON";
      a.code = pick(2) == 0 ? "O" : "N";
      a.text = a.code == "N" ? "New user logon" : "Logon at 2400 baud";
      add(a);
      int doings = 1 + pick(5);
      // The limit is tested before each event, so a session at the end of the night can be cut
      // short and have no logoff.
      for (int d = 0; d < doings && static_cast<int>(out.size()) < o.records; ++d) {
        minute += 1 + pick(9);
        Activity act = a;
        act.lead = "ACTIVITY";
        act.code = " ";
        act.text = kDoings[pick(10)];
        add(act);
      }
      if (static_cast<int>(out.size()) < o.records) {
        minute += 1 + pick(4);
        Activity bye = a;
        bye.lead = "LOGOFF";
        bye.code = "F";
        bye.text = "Logged off normally";
        add(bye);
      }
    }
    minute += pick(6);
  }
  out.resize(static_cast<std::size_t>(o.records));
  return out;
}

std::vector<Activity> GenerateNights(const std::vector<std::string>& dates, NightOptions options,
                                     uint32_t first_seed, std::size_t mark_every) {
  std::vector<Activity> records;
  for (const std::string& date : dates) {
    options.date = date;
    // Counting the earlier records in gives each night its own seed: with 300 records a night and
    // a first seed of 1, the seeds are 1, 301 and 601.
    options.seed = static_cast<uint32_t>(records.size()) + first_seed;
    for (auto& a : GenerateNight(options)) records.push_back(a);
  }
  // A step of 0 marks nothing, and testing for it keeps the loop from standing still. The count
  // runs on across the nights.
  for (std::size_t i = 0; mark_every > 0 && i < records.size(); i += mark_every) {
    records[i].mark = "   *";
  }
  return records;
}

}  // namespace testsupport
