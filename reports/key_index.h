#pragma once
// Compact indexes of byte strings (user names, node texts) numbered in the
// order they are first seen, and the hashing they use.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reports {

/// 64-bit hash of a byte string, a few multiplications per 8 bytes.
uint64_t HashBytes(std::string_view key);
/// Mixes a 64-bit value into a well-spread hash.
inline uint64_t HashWord(uint64_t x) {
  x ^= x >> 32;
  x *= 0xd6e8feb86659fd93ull;
  x ^= x >> 32;
  x *= 0xd6e8feb86659fd93ull;
  return x ^ (x >> 32);
}

/// Numbers the distinct keys (byte strings) in the order they are first
/// given; keys live back to back in one block. Open addressing, each slot
/// holding a key's number and 32 bits of its hash, so that a lookup
/// compares key bytes only on a likely match and growing never rehashes
/// a key. While every key has the same length (user names fill their
/// field), a key's place follows from its number, with no table to look it
/// up in on the way.
class KeyIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  /// The key's number, kNone when it has not been added.
  uint32_t Find(std::string_view key) const { return Find(key, HashBytes(key)); }
  /// The key's number, adding it when new.
  uint32_t Add(std::string_view key) { return Add(key, HashBytes(key)); }
  /// The same, for a key whose HashBytes is known.
  uint32_t Find(std::string_view key, uint64_t hash) const;
  uint32_t Add(std::string_view key, uint64_t hash);
  /// Asks the processor to fetch the slot a later lookup of the key starts
  /// at, so that a scan can hide the lookup's cache miss behind the work on
  /// the records before it.
  void Prefetch(std::string_view key) const { PrefetchHash(HashBytes(key)); }
  void PrefetchHash(uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }
  /// The second step of that: fetches the bytes of the key the slot holds,
  /// once the slot itself has arrived, so that the lookup's compare finds
  /// them at hand too.
  void PrefetchKey(std::string_view key) const { PrefetchKeyHash(HashBytes(key)); }
  void PrefetchKeyHash(uint64_t hash) const {
    if (slots_.empty()) return;
    const Slot& slot = slots_[hash & (slots_.size() - 1)];
    if (slot.id != kNone) PrefetchKeyOf(slot.id);
  }
  /// Fetches the bytes of key `id`.
  void PrefetchKeyOf(uint32_t id) const { __builtin_prefetch(bytes_.data() + StartOf(id)); }
  std::string_view Key(uint32_t id) const {
    const std::size_t start = StartOf(id);
    const std::size_t end = id + 1 < starts_.size() ? StartOf(id + 1) : bytes_.size();
    return std::string_view(bytes_.data() + start, end - start);
  }
  uint32_t Size() const { return static_cast<uint32_t>(starts_.size()); }

 private:
  struct Slot {
    uint32_t id = kNone;
    uint32_t hash = 0;
  };
  /// The slot holding the key, or the free slot where it would go.
  std::size_t Probe(std::string_view key, uint64_t hash) const;
  void Grow();
  std::size_t StartOf(uint32_t id) const {
    return uniform_length_ != kMixed ? std::size_t{id} * uniform_length_ : starts_[id];
  }
  static constexpr std::size_t kMixed = SIZE_MAX;
  std::size_t uniform_length_ = kMixed;  // the length of every key, until one differs
  std::string bytes_;
  std::vector<uint32_t> starts_;  // key i is bytes_[starts_[i], starts_[i + 1])
  std::vector<uint32_t> hashes_;  // full 64-bit hash of key i, folded to 32 bits
  std::vector<Slot> slots_;
};

}  // namespace reports
