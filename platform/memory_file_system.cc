#include "platform/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/file_compare.h"
#include "platform/memory_interpreter.h"
#include "platform/name_causes.h"

namespace platform {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// Free space until a test sets it: more than any test writes.
constexpr uint64_t kPlentyOfSpace = uint64_t{1} << 50;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCase(std::string text) {
  for (char& c : text) c = Upper(c);
  return text;
}

// A name taken apart: its drive ("C:", or "" off the drives) and its parts
// below that drive's root.
struct Path {
  std::string drive;
  std::vector<std::string> parts;
};

void AppendParts(std::string_view text, std::vector<std::string>* parts) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\\', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    if (part == "..") {
      if (!parts->empty()) parts->pop_back();
    } else if (!part.empty() && part != ".") {
      parts->emplace_back(part);
    }
    start = end + 1;
  }
}

std::string Join(const std::string& drive, const std::vector<std::string>& parts) {
  std::string full = drive + "\\";
  for (std::size_t i = 0; i < parts.size(); ++i) full += (i == 0 ? "" : "\\") + parts[i];
  return full;
}

// A file or a directory. A name stands for it in the live tree (links) or
// a handle holds it (opens); while either does, its bytes take disk space.
struct Node {
  struct Entry {
    std::string name;
    std::shared_ptr<Node> node;
  };
  bool directory = false;
  uint64_t id = 0;
  std::string bytes;
  DosDateTime stamp;
  uint8_t attributes = 0;  // kAttrReadOnly or nothing
  uint64_t version = 0;
  std::string durable_bytes;
  DosDateTime durable_stamp;
  uint8_t durable_attributes = 0;
  uint64_t durable_version = 0;
  std::vector<Entry> entries;
  std::vector<Entry> durable_entries;
  int links = 0;
  int opens = 0;

  bool Live() const { return links > 0 || opens > 0; }
  void MakeDurable() {
    durable_bytes = bytes;
    durable_stamp = stamp;
    durable_attributes = attributes;
    durable_version = version;
  }
};

using NodePtr = std::shared_ptr<Node>;
using Roots = std::map<std::string, NodePtr>;

// Where a name leads: the directory holding its last part and the entry
// there (none for a free name), or a root.
struct Spot {
  Node* dir = nullptr;  // nullptr for a root
  std::size_t index = kNone;
  Node* node = nullptr;  // what stands at the name; nullptr when it is free
  std::string name;      // the last part: the entry's spelling, or as given
  std::string full;      // the full name as the tree spells it
  std::string drive;
};

}  // namespace

struct MemoryFileSystem::State {
  std::mutex mutex;
  Roots roots;
  std::map<std::string, std::vector<std::string>> dirs;  // each drive's current directory
  std::string drive;                                     // the current one; "" for none
  std::vector<std::string> log;
  struct Failure {
    int error = 0;
    int host_errno = 0;
  };
  std::map<std::string, Failure> failures;
  std::size_t fail_index = kNone;
  Failure fail_at;
  std::size_t stop_index = kNone;
  StopKind stop_kind = StopKind::kKill;
  bool stopped = false;
  Roots kept;
  bool has_kept = false;
  uint64_t generation = 0;
  uint64_t next_id = 1;
  uint64_t next_version = 1;
  uint64_t capacity = kPlentyOfSpace;
  uint64_t used = 0;
  Clock* clock = nullptr;
  uint64_t temp_counter = 0;
  std::vector<std::string> printed;

  // Notes a call; returns 0, or the error it fails with.
  int Call(std::string line, int stop_error = kAccessDenied) {
    if (stopped) return stop_error;
    const std::size_t index = log.size();
    log.push_back(std::move(line));
    if (index == stop_index) {
      kept = stop_kind == StopKind::kKill ? CloneAll(roots) : CloneDurable(roots);
      has_kept = true;
      stopped = true;
      return stop_error;
    }
    const Failure* failure = nullptr;
    if (index == fail_index) {
      failure = &fail_at;
    } else if (auto it = failures.find(log.back()); it != failures.end()) {
      failure = &it->second;
    }
    if (failure == nullptr) return kOk;
    if (failure->host_errno != 0) errno = failure->host_errno;
    return failure->error;
  }

  DosDateTime Now() const {
    if (clock == nullptr) return {{1980, 1, 1}, {0, 0, 0}};
    return {clock->Today(), clock->TimeOfDay()};
  }

  NodePtr NewNode(bool directory) {
    auto node = std::make_shared<Node>();
    node->directory = directory;
    node->id = next_id++;
    node->version = node->durable_version = next_version++;
    node->stamp = node->durable_stamp = Now();
    return node;
  }

  Node* Root(const std::string& drive_name) {
    NodePtr& root = roots[drive_name];
    if (!root) root = NewNode(true);
    return root.get();
  }

  uint64_t Free() const { return used >= capacity ? 0 : capacity - used; }

  // Keeps `used` right across a change of links, opens or size.
  template <typename Change>
  void Account(Node& node, Change change) {
    const bool was_live = node.Live();
    const uint64_t was_size = was_live ? node.bytes.size() : 0;
    change();
    used -= was_size;
    if (node.Live()) used += node.bytes.size();
  }

  Path Parse(std::string_view name) const {
    name = name.substr(0, name.find('\0'));
    std::string text(name);
    std::replace(text.begin(), text.end(), '/', '\\');
    Path path;
    const bool has_drive = HasDriveLetter(text);
    if (has_drive) {
      path.drive = {Upper(text[0]), ':'};
      text.erase(0, 2);
    }
    if (text.empty() || text[0] != '\\') {
      if (!has_drive) path.drive = drive;
      if (auto it = dirs.find(path.drive); it != dirs.end()) path.parts = it->second;
    }
    AppendParts(text, &path.parts);
    return path;
  }

  // Finds the entry of `part` in a directory: exactly first, then the first
  // case-blind match in sorted order.
  static std::size_t FindEntry(const Node& dir, const std::string& part) {
    std::size_t best = kNone;
    for (std::size_t i = 0; i < dir.entries.size(); ++i) {
      const std::string& name = dir.entries[i].name;
      if (name == part) return i;
      if (SameNameIgnoringCase(name, part) && (best == kNone || name < dir.entries[best].name)) {
        best = i;
      }
    }
    return best;
  }

  // 0 and *spot, or 3 for a directory part that is missing or not a
  // directory, 2 for a missing last part unless `for_create`.
  int Locate(std::string_view name, bool for_create, Spot* spot) {
    const Path path = Parse(name);
    *spot = Spot();
    spot->drive = path.drive;
    Node* dir = Root(path.drive);
    std::vector<std::string> spelled;
    if (path.parts.empty()) {
      spot->node = dir;
      spot->full = Join(path.drive, spelled);
      return kOk;
    }
    for (std::size_t i = 0; i + 1 < path.parts.size(); ++i) {
      const std::size_t at = FindEntry(*dir, path.parts[i]);
      if (at == kNone || !dir->entries[at].node->directory) return kPathNotFound;
      spelled.push_back(dir->entries[at].name);
      dir = dir->entries[at].node.get();
    }
    spot->dir = dir;
    spot->index = FindEntry(*dir, path.parts.back());
    if (spot->index == kNone) {
      if (!for_create) return kFileNotFound;
      spot->name = path.parts.back();
    } else {
      spot->node = dir->entries[spot->index].node.get();
      spot->name = dir->entries[spot->index].name;
    }
    spelled.push_back(spot->name);
    spot->full = Join(path.drive, spelled);
    return kOk;
  }

  // An existing regular file: 0, or 2, 3, or 5 for a root or a directory.
  int LocateFile(std::string_view name, Spot* spot) {
    int err = Locate(name, false, spot);
    if (err == kOk && (spot->dir == nullptr || spot->node->directory)) err = kAccessDenied;
    return err;
  }

  // A name a writer may put a file at: free, or a regular file that is not
  // read-only.
  int LocateReplaceable(std::string_view name, Spot* spot) {
    int err = Locate(name, true, spot);
    if (err != kOk) return err;
    if (spot->dir == nullptr) return kAccessDenied;
    if (spot->node != nullptr &&
        (spot->node->directory || (spot->node->attributes & kAttrReadOnly) != 0)) {
      return kAccessDenied;
    }
    return kOk;
  }

  void Link(Node* dir, std::string name, const NodePtr& node) {
    Account(*node, [&] { ++node->links; });
    dir->entries.push_back({std::move(name), node});
  }

  void Unlink(Node* dir, std::size_t index) {
    NodePtr node = dir->entries[index].node;
    dir->entries.erase(dir->entries.begin() + static_cast<std::ptrdiff_t>(index));
    Account(*node, [&] { --node->links; });
  }

  // Puts `node` at a name that Locate(for_create) found.
  void Place(const Spot& at, const NodePtr& node) {
    if (at.index == kNone) {
      Link(at.dir, at.name, node);
      return;
    }
    NodePtr old = at.dir->entries[at.index].node;
    Account(*node, [&] { ++node->links; });
    at.dir->entries[at.index].node = node;
    Account(*old, [&] { --old->links; });
  }

  static void FlushDirectory(Node* dir) {
    dir->durable_entries = dir->entries;
    for (const Node::Entry& e : dir->entries) e.node->durable_attributes = e.node->attributes;
  }

  // Writes bytes into a file at `offset`: 101 (errno ENOSPC) and nothing
  // written when the disk has not room for what the file grows by.
  int WriteBytes(Node& node, int64_t offset, const void* data, std::size_t n) {
    if (offset < 0) return kDiskWriteError;
    if (n == 0) return kOk;
    const uint64_t end = static_cast<uint64_t>(offset) + n;
    if (end > node.bytes.size() && node.Live() && end - node.bytes.size() > Free()) {
      errno = ENOSPC;
      return kDiskWriteError;
    }
    Account(node, [&] {
      if (end > node.bytes.size()) node.bytes.resize(end, '\0');
      std::memcpy(node.bytes.data() + offset, data, n);
    });
    Touch(node);
    return kOk;
  }

  int Resize(Node& node, int64_t size) {
    if (size < 0) return kDiskWriteError;
    const auto want = static_cast<uint64_t>(size);
    if (want > node.bytes.size() && node.Live() && want - node.bytes.size() > Free()) {
      errno = ENOSPC;
      return kDiskWriteError;
    }
    Account(node, [&] { node.bytes.resize(want, '\0'); });
    Touch(node);
    return kOk;
  }

  void Touch(Node& node) {
    node.version = next_version++;
    node.stamp = Now();
  }

  // A new file holding `bytes`, on the disk already; 101 when they do not
  // fit beside what stands.
  int DurableFile(const std::string& bytes, NodePtr* node) {
    if (bytes.size() > Free()) {
      errno = ENOSPC;
      return kDiskWriteError;
    }
    *node = NewNode(false);
    (*node)->bytes = bytes;
    (*node)->MakeDurable();
    return kOk;
  }

  std::string TemporaryName(const std::string& full) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (;;) {
      uint64_t bits = ++temp_counter * 0x9E3779B97F4A7C15ull;
      std::string name = full + kTemporaryMark;
      for (int i = 0; i < 6; ++i) {
        name += kAlphabet[bits % (sizeof kAlphabet - 1)];
        bits /= sizeof kAlphabet - 1;
      }
      Spot spot;
      if (Locate(name, false, &spot) == kFileNotFound) return name;
    }
  }

  // The trees a stop keeps: every node as it is, or only what is durable.
  static Roots CloneAll(const Roots& roots) {
    std::unordered_map<const Node*, NodePtr> done;
    Roots copy;
    for (const auto& [drive_name, root] : roots) copy[drive_name] = CloneAllNode(root, &done);
    Recount(copy);
    return copy;
  }
  static NodePtr CloneAllNode(const NodePtr& node, std::unordered_map<const Node*, NodePtr>* done) {
    if (auto it = done->find(node.get()); it != done->end()) return it->second;
    auto copy = std::make_shared<Node>(*node);
    (*done)[node.get()] = copy;
    copy->opens = 0;
    copy->links = 0;
    for (auto* list : {&copy->entries, &copy->durable_entries}) {
      for (Node::Entry& e : *list) e.node = CloneAllNode(e.node, done);
    }
    return copy;
  }
  static Roots CloneDurable(const Roots& roots) {
    std::unordered_map<const Node*, NodePtr> done;
    Roots copy;
    for (const auto& [drive_name, root] : roots) copy[drive_name] = CloneDurableNode(root, &done);
    Recount(copy);
    return copy;
  }
  static NodePtr CloneDurableNode(const NodePtr& node,
                                  std::unordered_map<const Node*, NodePtr>* done) {
    if (auto it = done->find(node.get()); it != done->end()) return it->second;
    auto copy = std::make_shared<Node>();
    (*done)[node.get()] = copy;
    copy->directory = node->directory;
    copy->id = node->id;
    copy->bytes = copy->durable_bytes = node->durable_bytes;
    copy->stamp = copy->durable_stamp = node->durable_stamp;
    copy->attributes = copy->durable_attributes = node->durable_attributes;
    copy->version = copy->durable_version = node->durable_version;
    for (const Node::Entry& e : node->durable_entries) {
      copy->entries.push_back({e.name, CloneDurableNode(e.node, done)});
    }
    copy->durable_entries = copy->entries;
    return copy;
  }
  // Links counted anew on a tree no handle holds.
  static void Recount(const Roots& roots) {
    std::vector<Node*> dirs_left;
    for (const auto& [drive_name, root] : roots) dirs_left.push_back(root.get());
    std::unordered_map<const Node*, bool> seen;
    while (!dirs_left.empty()) {
      Node* dir = dirs_left.back();
      dirs_left.pop_back();
      for (const Node::Entry& e : dir->entries) {
        ++e.node->links;
        if (e.node->directory && !seen[e.node.get()]) {
          seen[e.node.get()] = true;
          dirs_left.push_back(e.node.get());
        }
      }
    }
  }
  // The bytes of the live tree.
  uint64_t SpaceUsed() const {
    uint64_t total = 0;
    std::unordered_map<const Node*, bool> seen;
    std::vector<const Node*> left;
    for (const auto& [drive_name, root] : roots) left.push_back(root.get());
    while (!left.empty()) {
      const Node* dir = left.back();
      left.pop_back();
      for (const Node::Entry& e : dir->entries) {
        if (seen[e.node.get()]) continue;
        seen[e.node.get()] = true;
        total += e.node->bytes.size();
        if (e.node->directory) left.push_back(e.node.get());
      }
    }
    return total;
  }

  // Adds the directories of a name that are missing, durable at once.
  void AddDirectories(std::string_view name) {
    const Path path = Parse(name);
    Node* dir = Root(path.drive);
    for (const std::string& part : path.parts) {
      std::size_t at = FindEntry(*dir, part);
      if (at == kNone) {
        NodePtr node = NewNode(true);
        Link(dir, part, node);
        dir->durable_entries.push_back({part, node});
        at = dir->entries.size() - 1;
      }
      if (!dir->entries[at].node->directory) return;
      dir = dir->entries[at].node.get();
    }
  }

  // Makes the directory `dos_name` current for its drive (and the drive
  // current, unless the name has a drive letter of its own): 0 or 3.
  int ChangeTo(std::string_view dos_name) {
    Spot spot;
    if (Locate(dos_name, false, &spot) != kOk || !spot.node->directory) return kPathNotFound;
    const Path path = Parse(spot.full);
    dirs[path.drive] = path.parts;
    if (!HasDriveLetter(dos_name)) drive = path.drive;
    return kOk;
  }

  // The deepest directory of the name that is missing, in the words the
  // host's causes use.
  std::string MissingDirectory(std::string_view dos_name) {
    Spot spot;
    std::string_view start =
        HasDriveLetter(dos_name)
            ? dos_name.substr(0, dos_name.size() > 2 && IsSeparator(dos_name[2]) ? 3 : 2)
            : (!dos_name.empty() && IsSeparator(dos_name[0]) ? "\\" : ".");
    std::string last = Locate(start, false, &spot) == kOk ? spot.full : std::string();
    for (std::size_t i = 0; i <= dos_name.size(); ++i) {
      if (i < dos_name.size() && !IsSeparator(dos_name[i])) continue;
      if (i == 0 || (i == 2 && HasDriveLetter(dos_name))) continue;  // a root
      const std::string_view prefix = dos_name.substr(0, i);
      if (Locate(prefix, false, &spot) != kOk) {
        return "the directory " + std::string(prefix) + " does not exist" +
               (last.empty() ? std::string() : " in " + last);
      }
      last = spot.full;
    }
    return "a directory of " + std::string(dos_name) + " does not exist";
  }

  void Walk(const Node& dir, const std::string& prefix,
            std::map<std::string, std::string>* files) const {
    for (const Node::Entry& e : dir.entries) {
      const std::string full = prefix + UpperCase(e.name);
      if (e.node->directory) {
        Walk(*e.node, full + "\\", files);
      } else {
        (*files)[full] = e.node->bytes;
      }
    }
  }
};

namespace {
using Lock = std::lock_guard<std::mutex>;
}  // namespace

class MemoryFileSystem::File : public OpenedFile {
 public:
  File(std::shared_ptr<State> state, std::string name, std::string host, NodePtr node,
       bool writable, int64_t position)
      : state_(std::move(state)),
        name_(std::move(name)),
        host_(std::move(host)),
        node_(std::move(node)),
        generation_(state_->generation),
        writable_(writable),
        position_(position) {
    state_->Account(*node_, [&] { ++node_->opens; });
  }
  ~File() override {
    Lock lock(state_->mutex);
    Release();
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  int Read(void* buf, std::size_t n, std::size_t* got) override {
    *got = 0;
    Lock lock(state_->mutex);
    if (int err = Begin("read ", kDiskReadError)) return err;
    *got = Copy(position_, buf, n);
    position_ += static_cast<int64_t>(*got);
    return kOk;
  }
  int Write(const void* buf, std::size_t n) override {
    Lock lock(state_->mutex);
    if (int err = Begin("write ", kDiskWriteError)) return err;
    if (!writable_) return kAccessDenied;
    int err = state_->WriteBytes(*node_, position_, buf, n);
    if (err == kOk) position_ += static_cast<int64_t>(n);
    return err;
  }
  int ReadAt(int64_t offset, void* buf, std::size_t n, std::size_t* got) override {
    *got = 0;
    Lock lock(state_->mutex);
    if (int err = Begin("read-at ", kDiskReadError)) return err;
    *got = Copy(offset, buf, n);
    return kOk;
  }
  int WriteAt(int64_t offset, const void* buf, std::size_t n) override {
    Lock lock(state_->mutex);
    if (int err = Begin("write-at ", kDiskWriteError)) return err;
    if (!writable_) return kAccessDenied;
    return state_->WriteBytes(*node_, offset, buf, n);
  }
  int Seek(int64_t position) override {
    Lock lock(state_->mutex);
    if (int err = Begin("seek ", kDiskReadError)) return err;
    if (position < 0) return kDiskReadError;
    position_ = position;
    return kOk;
  }
  int64_t Position() const override { return position_; }
  int Size(int64_t* size) const override {
    *size = 0;
    Lock lock(state_->mutex);
    if (int err = Begin("size ", kAccessDenied)) return err;
    *size = static_cast<int64_t>(node_->bytes.size());
    return kOk;
  }
  int Truncate(int64_t size) override {
    Lock lock(state_->mutex);
    if (int err = Begin("truncate ", kDiskWriteError)) return err;
    // ftruncate of a descriptor not open for writing: EINVAL.
    if (!writable_) return kDiskWriteError;
    return state_->Resize(*node_, size);
  }
  int Flush() override {
    Lock lock(state_->mutex);
    if (int err = Begin("flush-file ", kDiskWriteError)) return err;
    node_->MakeDurable();
    return kOk;
  }
  int FlushData() override {
    Lock lock(state_->mutex);
    if (int err = Begin("flush-data ", kDiskWriteError)) return err;
    node_->MakeDurable();
    return kOk;
  }
  void StartFlush(int64_t, int64_t) override {
    Lock lock(state_->mutex);
    Begin("start-flush ", kDiskWriteError);  // a head start only: nothing is durable by it
  }
  int Stamp(DosDateTime* stamp) const override {
    Lock lock(state_->mutex);
    if (int err = Begin("stamp ", kAccessDenied)) return err;
    *stamp = node_->stamp;
    return kOk;
  }
  int Close() override {
    Lock lock(state_->mutex);
    const int err = state_->Call("close " + name_, kDiskWriteError);
    if (state_->stopped) return err;
    const bool was_open = Current();
    Release();
    if (err != kOk) return err;
    return was_open ? kOk : kFileNotOpen;
  }
  const std::string& HostPath() const override { return host_; }

 private:
  bool Current() const { return open_ && generation_ == state_->generation; }
  // The call's line; 0 when the file may be used.
  int Begin(const char* op, int stop_error) const {
    if (int err = state_->Call(op + name_, stop_error)) return err;
    return Current() ? kOk : kFileNotOpen;
  }
  std::size_t Copy(int64_t offset, void* buf, std::size_t n) const {
    const std::string& bytes = node_->bytes;
    if (offset < 0 || static_cast<uint64_t>(offset) >= bytes.size()) return 0;
    const auto at = static_cast<std::size_t>(offset);
    const std::size_t got = std::min(n, bytes.size() - at);
    std::memcpy(buf, bytes.data() + at, got);
    return got;
  }
  void Release() {
    if (Current()) state_->Account(*node_, [&] { --node_->opens; });
    open_ = false;
  }

  std::shared_ptr<State> state_;
  std::string name_;
  std::string host_;
  // A file deleted while it is open stays readable, as on the host.
  NodePtr node_;
  uint64_t generation_;
  bool writable_;
  bool open_ = true;
  int64_t position_;
};

MemoryFileSystem::MemoryFileSystem()
    : state_(std::make_shared<State>()), interpreter_(std::make_unique<MemoryInterpreter>(*this)) {}

MemoryFileSystem::~MemoryFileSystem() = default;

void MemoryFileSystem::AddFile(std::string_view name, std::string bytes, DosDate date,
                               uint8_t attributes) {
  Lock lock(state_->mutex);
  State& s = *state_;
  const Path path = s.Parse(name);
  std::vector<std::string> dir_parts(path.parts.begin(), path.parts.end() - 1);
  s.AddDirectories(Join(path.drive, dir_parts));
  Spot spot;
  if (path.parts.empty() || s.Locate(Join(path.drive, path.parts), true, &spot) != kOk) return;
  NodePtr node = s.NewNode(false);
  node->bytes = std::move(bytes);
  node->stamp = {date, {12, 0, 0}};
  node->attributes = attributes & kAttrReadOnly;
  node->MakeDurable();
  s.Place(spot, node);
  std::vector<Node::Entry>& durable = spot.dir->durable_entries;
  auto it = std::find_if(durable.begin(), durable.end(),
                         [&](const Node::Entry& e) { return e.name == spot.name; });
  if (it == durable.end()) {
    durable.push_back({spot.name, node});
  } else {
    it->node = node;
  }
}

void MemoryFileSystem::AddDirectory(std::string_view name) {
  Lock lock(state_->mutex);
  state_->AddDirectories(name);
}

bool MemoryFileSystem::Exists(std::string_view name) const {
  Lock lock(state_->mutex);
  Spot spot;
  return state_->Locate(name, false, &spot) == kOk;
}

std::string MemoryFileSystem::Contents(std::string_view name) const {
  Lock lock(state_->mutex);
  Spot spot;
  if (state_->LocateFile(name, &spot) != kOk) return {};
  return spot.node->bytes;
}

std::map<std::string, std::string> MemoryFileSystem::Files() const {
  Lock lock(state_->mutex);
  std::map<std::string, std::string> files;
  for (const auto& [drive, root] : state_->roots) state_->Walk(*root, drive + "\\", &files);
  return files;
}

void MemoryFileSystem::SetFreeSpace(uint64_t bytes) {
  Lock lock(state_->mutex);
  state_->capacity = state_->used + bytes;
}

void MemoryFileSystem::UseClock(Clock* clock) {
  Lock lock(state_->mutex);
  state_->clock = clock;
}

void MemoryFileSystem::Fail(std::string log_line, int dos_error, int host_errno) {
  Lock lock(state_->mutex);
  state_->failures[std::move(log_line)] = {dos_error, host_errno};
}

void MemoryFileSystem::FailCall(std::size_t index, int dos_error, int host_errno) {
  Lock lock(state_->mutex);
  state_->fail_index = index;
  state_->fail_at = {dos_error, host_errno};
}

void MemoryFileSystem::StopAtCall(std::size_t index, StopKind kind) {
  Lock lock(state_->mutex);
  state_->stop_index = index;
  state_->stop_kind = kind;
}

bool MemoryFileSystem::Stopped() const {
  Lock lock(state_->mutex);
  return state_->stopped;
}

void MemoryFileSystem::Restart() {
  Lock lock(state_->mutex);
  State& s = *state_;
  s.roots = s.has_kept ? std::move(s.kept) : State::CloneAll(s.roots);
  s.kept.clear();
  s.has_kept = false;
  s.stopped = false;
  s.stop_index = kNone;
  s.fail_index = kNone;
  ++s.generation;
  s.dirs.clear();
  s.drive.clear();
  s.used = s.SpaceUsed();
}

const std::vector<std::string>& MemoryFileSystem::Log() const { return state_->log; }

std::size_t MemoryFileSystem::Calls() const {
  Lock lock(state_->mutex);
  return state_->log.size();
}

void MemoryFileSystem::ClearLog() {
  Lock lock(state_->mutex);
  state_->log.clear();
}

std::string MemoryFileSystem::CurrentDir() const {
  Lock lock(state_->mutex);
  const State& s = *state_;
  auto it = s.dirs.find(s.drive);
  return Join(s.drive, it == s.dirs.end() ? std::vector<std::string>() : it->second);
}

std::string MemoryFileSystem::CurrentDir() { return std::as_const(*this).CurrentDir(); }

CommandInterpreter& MemoryFileSystem::Interpreter() { return *interpreter_; }

std::vector<std::string> MemoryFileSystem::Printed() const {
  Lock lock(state_->mutex);
  return state_->printed;
}

int MemoryFileSystem::NoteRun(std::string_view tail) {
  Lock lock(state_->mutex);
  return state_->Call("run " + std::string(tail));
}

void MemoryFileSystem::NotePrinted(std::string line) {
  Lock lock(state_->mutex);
  state_->printed.push_back(std::move(line));
}

// ---- Files

int MemoryFileSystem::Open(std::string_view dos_name, OpenMode mode, ShareMode,
                           std::unique_ptr<OpenedFile>* file) {
  file->reset();
  Lock lock(state_->mutex);
  State& s = *state_;
  const char* op = mode == OpenMode::kReadOnly    ? "open-ro "
                   : mode == OpenMode::kReadWrite ? "open-rw "
                   : mode == OpenMode::kCreate    ? "create "
                                                  : "append ";
  if (int err = s.Call(op + std::string(dos_name))) return err;
  Spot spot;
  int err = s.Locate(dos_name, mode == OpenMode::kCreate, &spot);
  if (err != kOk) return err;
  if (spot.dir == nullptr || (spot.node != nullptr && spot.node->directory)) return kAccessDenied;
  NodePtr node;
  if (spot.node == nullptr) {
    node = s.NewNode(false);
    s.Link(spot.dir, spot.name, node);
  } else {
    node = spot.dir->entries[spot.index].node;
    if (mode != OpenMode::kReadOnly && (node->attributes & kAttrReadOnly) != 0) {
      return kAccessDenied;
    }
    if (mode == OpenMode::kCreate) s.Resize(*node, 0);
  }
  const int64_t position = mode == OpenMode::kAppend ? static_cast<int64_t>(node->bytes.size()) : 0;
  *file = std::make_unique<File>(state_, std::string(dos_name), spot.full, node,
                                 mode != OpenMode::kReadOnly, position);
  return kOk;
}

int MemoryFileSystem::CreateTemporaryBeside(std::string_view dos_name,
                                            std::unique_ptr<OpenedFile>* file) {
  file->reset();
  Lock lock(state_->mutex);
  State& s = *state_;
  if (int err = s.Call("create-temp " + std::string(dos_name), kDiskWriteError)) return err;
  Spot target;
  if (int err = s.Locate(dos_name, true, &target)) return err;
  if (target.dir == nullptr) return kAccessDenied;
  const std::string temp = s.TemporaryName(target.full);
  Spot spot;
  s.Locate(temp, true, &spot);
  NodePtr node = s.NewNode(false);
  s.Link(spot.dir, spot.name, node);
  *file = std::make_unique<File>(state_, temp, temp, node, true, 0);
  return kOk;
}

int MemoryFileSystem::CreateScratchBeside(std::string_view dos_name,
                                          std::unique_ptr<OpenedFile>* file) {
  file->reset();
  Lock lock(state_->mutex);
  State& s = *state_;
  if (int err = s.Call("scratch " + std::string(dos_name), kDiskWriteError)) return err;
  Spot target;
  if (int err = s.Locate(dos_name, true, &target)) return err;
  if (target.dir == nullptr) return kAccessDenied;
  // A file without a name; the host names it by its directory.
  const std::string dir = DirectoryPart(target.full);
  *file = std::make_unique<File>(state_, std::string(dos_name), dir, s.NewNode(false), true, 0);
  return kOk;
}

// ---- Names and directories

int MemoryFileSystem::ResolveExisting(std::string_view dos_name, std::string* host_path) {
  Lock lock(state_->mutex);
  if (int err = state_->Call("resolve " + std::string(dos_name))) return err;
  Spot spot;
  if (int err = state_->Locate(dos_name, false, &spot)) return err;
  *host_path = spot.full;
  return kOk;
}

int MemoryFileSystem::ResolveForCreate(std::string_view dos_name, std::string* host_path) {
  Lock lock(state_->mutex);
  if (int err = state_->Call("resolve-new " + std::string(dos_name))) return err;
  Spot spot;
  if (int err = state_->Locate(dos_name, true, &spot)) return err;
  *host_path = spot.full;
  return kOk;
}

int MemoryFileSystem::SelectDrive(char letter) {
  Lock lock(state_->mutex);
  if (int err = state_->Call(std::string("drive ") + letter)) return err;
  letter = Upper(letter);
  if (letter < 'A' || letter > 'Z') return kInvalidDrive;
  state_->drive = {letter, ':'};
  return kOk;
}

int MemoryFileSystem::ChangeDir(std::string_view dos_name) {
  Lock lock(state_->mutex);
  if (int err = state_->Call("chdir " + std::string(dos_name))) return err;
  return state_->ChangeTo(dos_name);
}

int MemoryFileSystem::RestoreDir(std::string_view dir) {
  Lock lock(state_->mutex);
  if (int err = state_->Call("cd " + std::string(dir))) return err;
  if (HasDriveLetter(dir)) state_->drive = {Upper(dir[0]), ':'};
  return state_->ChangeTo(dir);
}

// ---- Directory services

int MemoryFileSystem::DeleteFile(std::string_view dos_name) {
  Lock lock(state_->mutex);
  State& s = *state_;
  if (int err = s.Call("delete " + std::string(dos_name), kDiskWriteError)) return err;
  Spot spot;
  if (int err = s.LocateFile(dos_name, &spot)) return err;
  if ((spot.node->attributes & kAttrReadOnly) != 0) return kAccessDenied;
  s.Unlink(spot.dir, spot.index);
  State::FlushDirectory(spot.dir);
  return kOk;
}

int MemoryFileSystem::ResolveDeletable(std::string_view dos_name, std::string* host_path) {
  Lock lock(state_->mutex);
  if (int err = state_->Call("resolve-delete " + std::string(dos_name))) return err;
  Spot spot;
  if (int err = state_->LocateFile(dos_name, &spot)) return err;
  *host_path = spot.full;
  return (spot.node->attributes & kAttrReadOnly) != 0 ? kAccessDenied : kOk;
}

int MemoryFileSystem::RenameFile(std::string_view from, std::string_view to) {
  Lock lock(state_->mutex);
  State& s = *state_;
  if (int err = s.Call("rename " + std::string(from) + " " + std::string(to), kDiskWriteError)) {
    return err;
  }
  Spot source, target;
  if (int err = s.Locate(from, false, &source)) return err;
  if (s.Locate(to, false, &target) == kOk) return kAccessDenied;
  if (int err = s.Locate(to, true, &target)) return err;
  if (source.dir == nullptr || target.dir == nullptr || source.drive != target.drive) {
    return kAccessDenied;
  }
  NodePtr node = source.dir->entries[source.index].node;
  s.Link(target.dir, target.name, node);
  s.Unlink(source.dir, source.index);
  State::FlushDirectory(target.dir);
  State::FlushDirectory(source.dir);
  return kOk;
}

int MemoryFileSystem::ReplaceFile(std::string_view from, std::string_view to) {
  Lock lock(state_->mutex);
  State& s = *state_;
  if (int err = s.Call("replace " + std::string(from) + " " + std::string(to), kDiskWriteError)) {
    return err;
  }
  Spot source, target;
  if (int err = s.Locate(from, false, &source)) return err;
  if (int err = s.Locate(to, true, &target)) return err;
  if (source.dir == nullptr || source.node->directory) return kAccessDenied;
  if (int err = s.LocateReplaceable(to, &target)) return err;
  if (source.drive != target.drive) return kAccessDenied;
  if (source.dir == target.dir && source.index == target.index) {
    State::FlushDirectory(source.dir);
    return kOk;
  }
  NodePtr node = source.dir->entries[source.index].node;
  s.Place(target, node);
  // Placing may not move entries of another directory; in the same one the
  // source's entry is found again by its node.
  auto& entries = source.dir->entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].node == node && entries[i].name == source.name) {
      s.Unlink(source.dir, i);
      break;
    }
  }
  State::FlushDirectory(target.dir);
  State::FlushDirectory(source.dir);
  return kOk;
}

int MemoryFileSystem::ResolveReplaceable(std::string_view dos_name, std::string* host_path) {
  Lock lock(state_->mutex);
  if (int err = state_->Call("resolve-replace " + std::string(dos_name))) return err;
  Spot spot;
  if (int err = state_->Locate(dos_name, true, &spot)) return err;
  *host_path = spot.full;
  return state_->LocateReplaceable(dos_name, &spot);
}

int MemoryFileSystem::CopyPermissions(std::string_view from, std::string_view to) {
  Lock lock(state_->mutex);
  State& s = *state_;
  if (int err = s.Call("permissions " + std::string(from) + " " + std::string(to))) return err;
  Spot source, target;
  if (int err = s.Locate(from, false, &source)) return err;
  if (int err = s.Locate(to, false, &target)) return err;
  if (source.dir == nullptr || target.dir == nullptr || source.node->directory ||
      target.node->directory) {
    return kAccessDenied;
  }
  target.node->attributes = source.node->attributes;
  return kOk;
}

int MemoryFileSystem::FlushDirectoryOf(std::string_view dos_name) {
  Lock lock(state_->mutex);
  if (int err = state_->Call("flush-dir " + std::string(dos_name), kDiskWriteError)) return err;
  Spot spot;
  if (int err = state_->Locate(dos_name, true, &spot)) return err;
  if (spot.dir != nullptr) State::FlushDirectory(spot.dir);
  return kOk;
}

int MemoryFileSystem::FlushFileAndName(std::string_view dos_name) {
  Lock lock(state_->mutex);
  if (int err = state_->Call("flush " + std::string(dos_name), kDiskWriteError)) return err;
  Spot spot;
  if (int err = state_->LocateFile(dos_name, &spot)) return err;
  spot.node->MakeDurable();
  State::FlushDirectory(spot.dir);
  return kOk;
}

int MemoryFileSystem::WriteWholeFile(std::string_view dos_name, std::string_view bytes) {
  Lock lock(state_->mutex);
  State& s = *state_;
  if (int err = s.Call("whole-write " + std::string(dos_name), kDiskWriteError)) return err;
  Spot spot;
  if (int err = s.LocateReplaceable(dos_name, &spot)) return err;
  NodePtr node;
  if (int err = s.DurableFile(std::string(bytes), &node)) return err;
  s.Place(spot, node);
  State::FlushDirectory(spot.dir);
  return kOk;
}

int MemoryFileSystem::ReadWholeFile(std::string_view dos_name, std::string* bytes,
                                    std::size_t limit) {
  bytes->clear();
  Lock lock(state_->mutex);
  if (int err = state_->Call("whole-read " + std::string(dos_name), kDiskReadError)) return err;
  Spot spot;
  if (int err = state_->LocateFile(dos_name, &spot)) return err;
  if (spot.node->bytes.size() > limit) return kDiskReadError;
  *bytes = spot.node->bytes;
  return kOk;
}

int MemoryFileSystem::FreeTemporaryName(std::string_view dos_name, std::string* temp_name) {
  Lock lock(state_->mutex);
  if (int err = state_->Call("temp " + std::string(dos_name))) return err;
  Spot spot;
  if (int err = state_->Locate(dos_name, true, &spot)) return err;
  *temp_name = state_->TemporaryName(spot.full);
  return kOk;
}

int MemoryFileSystem::RemoveTemporaries(std::string_view dos_dir) {
  Lock lock(state_->mutex);
  State& s = *state_;
  if (s.Call("remove-temps " + std::string(dos_dir), kDiskWriteError) != kOk) return 0;
  Spot spot;
  if (s.Locate(dos_dir.empty() ? std::string_view(".") : dos_dir, false, &spot) != kOk ||
      !spot.node->directory) {
    return 0;
  }
  Node* dir = spot.node;
  int removed = 0;
  for (std::size_t i = dir->entries.size(); i-- > 0;) {
    if (!dir->entries[i].node->directory && IsTemporaryName(dir->entries[i].name)) {
      s.Unlink(dir, i);
      ++removed;
    }
  }
  if (removed > 0) State::FlushDirectory(dir);
  return removed;
}

int MemoryFileSystem::SetAttributes(std::string_view dos_name, uint8_t attributes) {
  Lock lock(state_->mutex);
  if (int err = state_->Call("attrib " + std::string(dos_name))) return err;
  Spot spot;
  if (int err = state_->Locate(dos_name, false, &spot)) return err;
  spot.node->attributes = attributes & kAttrReadOnly;
  return kOk;
}

int MemoryFileSystem::GetAttributes(std::string_view dos_name, uint8_t* attributes) {
  *attributes = 0;
  Lock lock(state_->mutex);
  if (int err = state_->Call("get-attrib " + std::string(dos_name))) return err;
  Spot spot;
  if (int err = state_->Locate(dos_name, false, &spot)) return err;
  *attributes =
      static_cast<uint8_t>(spot.node->attributes | (spot.node->directory ? kAttrDirectory : 0));
  return kOk;
}

bool MemoryFileSystem::IsSymbolicLink(std::string_view dos_name) {
  Lock lock(state_->mutex);
  state_->Call("is-link " + std::string(dos_name));
  return false;
}

bool MemoryFileSystem::NameStands(std::string_view dos_name) {
  Lock lock(state_->mutex);
  if (state_->Call("stands " + std::string(dos_name)) != kOk) return false;
  Spot spot;
  return state_->Locate(dos_name, false, &spot) == kOk;
}

int MemoryFileSystem::FindEntries(std::string_view dos_dir, std::vector<DirEntry>* entries) {
  entries->clear();
  Lock lock(state_->mutex);
  if (int err = state_->Call("find " + std::string(dos_dir))) return err;
  Spot spot;
  if (state_->Locate(dos_dir.empty() ? std::string_view(".") : dos_dir, false, &spot) != kOk ||
      !spot.node->directory) {
    return kPathNotFound;
  }
  entries->push_back({".", kAttrDirectory, spot.node->stamp, 0});
  entries->push_back({"..", kAttrDirectory, spot.node->stamp, 0});
  for (const Node::Entry& e : spot.node->entries) {
    const Node& n = *e.node;
    entries->push_back({e.name,
                        static_cast<uint8_t>(n.attributes | (n.directory ? kAttrDirectory : 0)),
                        n.stamp, static_cast<int64_t>(n.bytes.size())});
  }
  return kOk;
}

int MemoryFileSystem::DiskFree(std::string_view dos_dir, uint64_t* bytes) {
  *bytes = 0;
  Lock lock(state_->mutex);
  if (int err = state_->Call("free " + std::string(dos_dir))) return err;
  Spot spot;
  if (state_->Locate(dos_dir.empty() ? std::string_view(".") : dos_dir, false, &spot) != kOk) {
    return kPathNotFound;
  }
  *bytes = state_->Free();
  return kOk;
}

int MemoryFileSystem::MakeDirectory(std::string_view dos_name) {
  Lock lock(state_->mutex);
  State& s = *state_;
  if (int err = s.Call("mkdir " + std::string(dos_name), kDiskWriteError)) return err;
  Spot spot;
  if (int err = s.Locate(dos_name, true, &spot)) return err;
  if (spot.node != nullptr) return kAccessDenied;
  NodePtr node = s.NewNode(true);
  s.Link(spot.dir, spot.name, node);
  spot.dir->durable_entries.push_back({spot.name, node});
  return kOk;
}

int MemoryFileSystem::CopyFile(std::string_view from, std::string_view to) {
  Lock lock(state_->mutex);
  State& s = *state_;
  if (int err = s.Call("copy " + std::string(from) + " " + std::string(to), kDiskWriteError)) {
    return err;
  }
  Spot source, target;
  if (int err = s.Locate(from, false, &source)) return err;
  if (int err = s.Locate(to, true, &target)) return err;
  if (source.dir == nullptr || source.node->directory) return kAccessDenied;
  if (int err = s.LocateReplaceable(to, &target)) return err;
  if (target.node == source.node) return kAccessDenied;
  NodePtr node;
  if (int err = s.DurableFile(source.node->bytes, &node)) return err;
  node->stamp = node->durable_stamp = source.node->stamp;
  s.Place(target, node);
  State::FlushDirectory(target.dir);
  return kOk;
}

bool MemoryFileSystem::SameFile(std::string_view a, std::string_view b) {
  Lock lock(state_->mutex);
  if (state_->Call("same " + std::string(a) + " " + std::string(b)) != kOk) return false;
  Spot x, y;
  return state_->Locate(a, false, &x) == kOk && state_->Locate(b, false, &y) == kOk &&
         x.node == y.node;
}

int MemoryFileSystem::LinkFile(std::string_view existing, std::string_view new_name) {
  Lock lock(state_->mutex);
  State& s = *state_;
  if (int err =
          s.Call("link " + std::string(existing) + " " + std::string(new_name), kDiskWriteError)) {
    return err;
  }
  Spot source, target;
  if (int err = s.Locate(existing, false, &source)) return err;
  if (s.Locate(new_name, false, &target) == kOk) return kAccessDenied;
  if (int err = s.Locate(new_name, true, &target)) return err;
  if (source.dir == nullptr || source.node->directory || source.drive != target.drive) {
    return kAccessDenied;
  }
  s.Link(target.dir, target.name, source.dir->entries[source.index].node);
  State::FlushDirectory(target.dir);
  return kOk;
}

// ---- Comparisons, causes, open checks

bool MemoryFileSystem::SameFileContents(std::string_view a, std::string_view b) {
  Lock lock(state_->mutex);
  if (state_->Call("compare " + std::string(a) + " " + std::string(b)) != kOk) return false;
  Spot x, y;
  return state_->LocateFile(a, &x) == kOk && state_->LocateFile(b, &y) == kOk &&
         x.node->bytes == y.node->bytes;
}

int MemoryFileSystem::GetFileIdentity(std::string_view name, FileIdentity* identity) {
  Lock lock(state_->mutex);
  if (int err = state_->Call("identity " + std::string(name))) return err;
  Spot spot;
  if (int err = state_->LocateFile(name, &spot)) return err;
  identity->device = spot.drive.empty() ? 0 : static_cast<uint64_t>(spot.drive[0]);
  identity->inode = spot.node->id;
  identity->size = static_cast<int64_t>(spot.node->bytes.size());
  identity->modified_ns = static_cast<int64_t>(spot.node->version);
  return kOk;
}

namespace {

std::string Quoted(std::string_view dos_name, const std::string& host) {
  std::string text(dos_name);
  if (host != dos_name) text += " (" + host + ")";
  return text;
}

}  // namespace

std::string MemoryFileSystem::ExplainName(std::string_view dos_name, NameRole role) {
  Lock lock(state_->mutex);
  State& s = *state_;
  if (s.Call("explain " + std::string(dos_name)) != kOk) return {};
  Spot spot;
  const int err = s.Locate(dos_name, false, &spot);
  if (err == kPathNotFound) return s.MissingDirectory(dos_name);
  if (err == kFileNotFound) {
    if (role == NameRole::kDirectory) return s.MissingDirectory(std::string(dos_name) + "\\");
    Spot dir;
    if (s.Locate(DirectoryPart(dos_name), false, &dir) == kOk) {
      return "there is no " + std::string(BaseName(dos_name)) + " in " + dir.full;
    }
    return "there is no " + std::string(dos_name);
  }
  if (role == NameRole::kDirectory) {
    return spot.node->directory ? std::string()
                                : Quoted(dos_name, spot.full) + " is not a directory";
  }
  if (spot.node->directory) return Quoted(dos_name, spot.full) + " is a directory";
  if (role == NameRole::kWritableFile && (spot.node->attributes & kAttrReadOnly) != 0) {
    return Quoted(dos_name, spot.full) + " is read-only";
  }
  return {};
}

bool MemoryFileSystem::DriveUnusable(std::string_view dos_name) {
  Lock lock(state_->mutex);
  state_->Call("drive-check " + std::string(dos_name));
  return false;
}

bool MemoryFileSystem::DirectoryOfFileReadable(std::string_view dos_name) {
  Lock lock(state_->mutex);
  if (state_->Call("dir-readable " + std::string(dos_name)) != kOk) return false;
  Spot spot;
  return state_->Locate(DirectoryPart(dos_name), false, &spot) == kOk && spot.node->directory;
}

bool MemoryFileSystem::ProvenNotOpenElsewhere(std::string_view dos_name) {
  Lock lock(state_->mutex);
  if (state_->Call("alone " + std::string(dos_name)) != kOk) return false;
  Spot spot;
  return state_->LocateFile(dos_name, &spot) == kOk && spot.node->opens == 0;
}

}  // namespace platform
