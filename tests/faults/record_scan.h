#pragma once
// Where the records of the BBS's nights stand in a tree after a run, read
// from the files alone: the tables a later run takes records from, the
// archive, and whether each of those tables is sound.

#include <map>
#include <string>
#include <vector>

namespace faults {

/// The directories of one BBS tree (drive C is root/c).
struct BbsPaths {
  std::string root;
  std::string Start() const { return root + "/start"; }
  std::string Sl() const { return root + "/c/SL"; }
  std::string Log() const { return root + "/c/SL/LOG"; }
  std::string Archives() const { return root + "/c/SL/ARCHIVES"; }
};

enum class TableKind {
  kOldsys,        // ARCHIVES/oldsys.dbf
  kOldsysMember,  // the oldsys.dbf member of ARCHIVES/oldsys.zip
  kDated,         // a dated copy, or a member of a dated zip
  kPending,       // SYSLOG.DBF, or a journalled working copy or second name
};

/// One table found: where ("ARCHIVES/oldsys.zip:oldsys.dbf"), its bytes and
/// its whole records (the header count aside).
struct FoundTable {
  TableKind kind = TableKind::kPending;
  std::string where;
  std::string bytes;
  std::vector<std::string> records;
};

/// A file's bytes; empty when it cannot be read.
std::string Read(const std::string& path);
/// The name in lower case, for the case-blind compares of DOS names.
std::string Lower(std::string s);

/// A record as compared: the mark byte, which the report builders set, at
/// record_length - 62, cleared.
std::string Comparable(const std::string& record);
/// The serial ("#seed-n") in a record's event text, for messages.
std::string SerialOf(const std::string& record);

/// The name in `dir` that matches `name` case-blind, or "" when none does.
std::string FindCaseBlind(const std::string& dir, const std::string& name);

/// The archive: oldsys.dbf, the oldsys.dbf member of oldsys.zip, dated
/// copies MMDDYYSL.log/.001-.999, every member of dated zips
/// MMDDYYSL.zip/.z01-.z99. Damaged files are noted in *problems.
std::vector<FoundTable> ArchiveTables(const BbsPaths& bbs, std::vector<std::string>* problems);

/// Tables outside the archive that a later run takes records from:
/// SYSLOG.DBF, and while the night's journal tempsys.jnl stands in the
/// text-file directory the working copy tempsys.dbf beside it and
/// syslog.kst beside SYSLOG.DBF.
std::vector<FoundTable> PendingTables(const BbsPaths& bbs);

/// Problems of a table's form: header count against whole records, the
/// 0x1A end byte right after them, and a full read by table::DbfTable.
/// `scratch` is a directory for a member that must be read from a file.
std::vector<std::string> TableProblems(const FoundTable& table, const std::string& scratch);

/// The members of a zip by name, their bytes inflated; a zip or member that
/// cannot be read is noted in *problems.
std::map<std::string, std::string> ZipContents(const std::string& path,
                                               std::vector<std::string>* problems);

/// Zips in the archives directory that `unzip -t` refuses.
std::vector<std::string> UnsoundZips(const BbsPaths& bbs, const std::string& scratch);

/// Names anywhere in the tree that a finished night must not leave:
/// tempsys.jnl, syslog.kst, temporaries (".kcopy-", "~pkunzip.").
std::vector<std::string> Leftovers(const BbsPaths& bbs);

/// True when the text-file directory holds tempsys.jnl (any capitals).
bool HasJournal(const BbsPaths& bbs);

}  // namespace faults
