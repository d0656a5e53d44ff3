/*
 * Lets libzip read an archive through a caller's read function, and holds the option parsing,
 * error text and member reading that go with it. BytesOf wraps an open file as such a function,
 * OpenArchiveOn builds a libzip source on it, and OpenCheckedArchive adds the layout check before
 * it hands out the handle. libzip calls ArchiveFileCallback whenever it needs bytes, also long
 * after the open, so the file must stay open as long as the handle.
 */
#include "shell/zip_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "shell/zip_tools.h"

namespace shell {
namespace {

struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// A libzip source that reads an archive's bytes as the caller gives them
// (through a file the host layer opened: only a regular file is read, and
// nothing is opened by name again behind the layer's back).
struct ArchiveFileSource {
  ArchiveBytes bytes;
  zip_uint64_t offset = 0;
  // Keeps the last failure until libzip asks for it with ZIP_SOURCE_ERROR.
  zip_error_t error;
};

zip_int64_t ArchiveFileCallback(void* state, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) {
  auto* source = static_cast<ArchiveFileSource*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      source->offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // Clamps the read to what remains: with size 100, offset 90 and length 64, left is 10 and 10
      // bytes are returned. The next call returns 0, which libzip takes as the end.
      const zip_uint64_t left =
          source->offset < source->bytes.size ? source->bytes.size - source->offset : 0;
      const auto got = static_cast<std::size_t>(std::min<zip_uint64_t>(length, left));
      if (got > 0 && !source->bytes.read(source->offset, data, got)) {
        zip_error_set(&source->error, ZIP_ER_READ, EIO);
        return -1;
      }
      source->offset += got;
      return static_cast<zip_int64_t>(got);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = source->bytes.size;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof *st;
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source->error, data, length);
    // The state is deleted here, so once a source exists nothing else may delete it.
    case ZIP_SOURCE_FREE:
      zip_error_fini(&source->error);
      delete source;
      return 0;
    case ZIP_SOURCE_SEEK: {
      // Refuses a target outside the archive with a negative result and sets the error; the offset
      // then stays as it was.
      zip_int64_t at = zip_source_seek_compute_offset(source->offset, source->bytes.size, data,
                                                      length, &source->error);
      if (at < 0) return -1;
      source->offset = static_cast<zip_uint64_t>(at);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(source->offset);
    case ZIP_SOURCE_SUPPORTS:
      // No write commands are listed, so libzip treats the source as seekable but read-only. The
      // -1 ends the argument list.
      return zip_source_make_command_bitmap(
          ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
          ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
    default:
      zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

void Fail(const char* tool, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", tool, text.c_str());
}

std::string LibzipErrorText(int zip_error) {
  zip_error_t error;
  zip_error_init_with_code(&error, zip_error);
  // Copied before zip_error_fini, which may free the text the pointer refers to.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string ZipErrorText(int zip_error) {
  if (zip_error == ZIP_ER_EXISTS) return "two members have the same name";
  return LibzipErrorText(zip_error);
}

bool Arguments::Has(std::string_view option) const {
  for (const auto& o : options) {
    if (platform::SameNameIgnoringCase(o, option)) return true;
  }
  return false;
}

bool ParseArguments(const char* tool, const std::vector<std::string>& args,
                    std::initializer_list<std::string_view> known, Arguments* out) {
  for (const std::string& word : args) {
    // Options and names may come in any order. An empty word counts as a name, a lone "-" as an
    // option.
    if (word.empty() || word[0] != '-') {
      out->names.push_back(word);
      continue;
    }
    bool is_known = false;
    for (std::string_view k : known) is_known = is_known || platform::SameNameIgnoringCase(word, k);
    if (!is_known) {
      Fail(tool, "unknown option " + word);
      return false;
    }
    out->options.push_back(word);
  }
  return true;
}

bool ReadMember(zip_t* za, zip_uint64_t index, uint32_t* crc, uint64_t* size,
                const std::function<bool(const char*, std::size_t)>& sink) {
  std::unique_ptr<zip_file_t, ZipFileCloser> member(zip_fopen_index(za, index, 0));
  if (!member) return false;
  std::vector<char> buf(kChunk);
  *crc = 0;
  *size = 0;
  for (;;) {
    zip_int64_t got = zip_fread(member.get(), buf.data(), buf.size());
    if (got < 0) return false;
    if (got == 0) return true;
    *crc = Crc32(*crc, buf.data(), static_cast<std::size_t>(got));
    *size += static_cast<uint64_t>(got);
    // The CRC and size already include this piece when the sink refuses it.
    if (sink && !sink(buf.data(), static_cast<std::size_t>(got))) return false;
  }
}

zip_t* OpenArchiveOn(const ArchiveBytes& bytes, int flags, int* zip_error) {
  // The state holds its own copy of `bytes`, so the caller's may go away after the call.
  auto* state = new ArchiveFileSource{bytes, 0, {}};
  zip_error_init(&state->error);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(ArchiveFileCallback, state, &error);
  if (source == nullptr) {
    // Without a source ZIP_SOURCE_FREE never comes, so the state is released by hand.
    zip_error_fini(&state->error);
    delete state;
    *zip_error = zip_error_code_zip(&error);
    zip_error_fini(&error);
    return nullptr;
  }
  zip_t* za = zip_open_from_source(source, flags, &error);
  if (za == nullptr) {
    *zip_error = zip_error_code_zip(&error);
    zip_source_free(source);  // not taken by a failed open
  }
  zip_error_fini(&error);
  return za;
}

ArchiveBytes BytesOf(platform::DosFile& file, bool* ok) {
  int64_t size = 0;
  *ok = file.Size(&size) == platform::kOk;
  ArchiveBytes bytes;
  bytes.size = *ok ? static_cast<uint64_t>(size) : 0;
  // Captures the file by reference. A short read counts as a failure, since the callback never
  // asks past the size taken above.
  bytes.read = [&file](uint64_t offset, void* data, std::size_t n) {
    std::size_t got = 0;
    return file.ReadAt(static_cast<int64_t>(offset), data, n, &got) == platform::kOk && got == n;
  };
  return bytes;
}

ZipHandle OpenCheckedArchive(const ArchiveBytes& bytes, std::string* why) {
  int zip_error = 0;
  ZipHandle za(OpenArchiveOn(bytes, ZIP_RDONLY, &zip_error));
  if (!za) {
    *why = ZipErrorText(zip_error);
    return za;
  }
  const std::string fault = ArchiveLayoutFault(bytes, za.get());
  if (!fault.empty()) {
    *why = LibzipErrorText(ZIP_ER_INCONS) + ": " + fault;
    // Discards the opened archive, so the caller gets a null handle just as for a failed open.
    za.reset();
  }
  return za;
}

TemporaryGuard::~TemporaryGuard() {
  // An empty name is the mark Keep leaves, and nothing is deleted then.
  if (!name_.empty()) platform::DeleteFile(name_);
}

}  // namespace shell
