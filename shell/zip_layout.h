#pragma once
// The layout of a zip archive checked against its central directory: what
// libzip's own consistency check refuses too strictly (the local header of
// a member written with a data descriptor), checked as Info-ZIP's unzip
// reads it.

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace shell {

/// Random access to an archive's bytes: `read` fills n bytes from offset,
/// or returns false.
struct ArchiveBytes {
  uint64_t size = 0;
  std::function<bool(uint64_t offset, void* data, std::size_t n)> read;
};

/// What is wrong with the layout of the archive `za`, opened by libzip
/// without its consistency check from `bytes`; empty when nothing is.
/// The central directory is read again here and must list what libzip
/// lists (the same count, CRCs and sizes, zip64 fields included). Each
/// member's local header must be there, with the central entry's name and
/// method. Its CRC and sizes must be the central ones (or all 0), except in
/// a member written with a data descriptor (general purpose bit 3): their
/// values follow the data there, and what the header gives is not read. No
/// member's header and data may overlap another's or the central directory.
/// The data descriptor itself is not read either: every member extracted is
/// checked against its central CRC and size, as Info-ZIP's unzip checks it.
std::string ArchiveLayoutFault(const ArchiveBytes& bytes, zip_t* za);

}  // namespace shell
