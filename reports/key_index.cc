/*
 * Hashes byte strings and numbers the distinct ones from 0 through a linear-probing slot table
 * whose size stays a power of two, so a mask can stand for modulo. Probe stops only at a match or
 * a free slot, so Add makes room before calling it and Find answers by itself while there are no
 * slots.
 */
#include "reports/key_index.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace reports {

uint64_t HashBytes(std::string_view key) {
  const char* p = key.data();
  std::size_t n = key.size();
  uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
    h ^= h >> 31;
    p += 8;
    n -= 8;
  }
  if (n > 0) {
    // Zeroed because the 1 to 7 bytes left fill only part of it. The length in the seed keeps a
    // key apart from the same key with zero bytes appended.
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
  }
  return HashWord(h);
}

std::size_t KeyIndex::Probe(std::string_view key, uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const uint32_t folded = static_cast<uint32_t>(hash >> 32);
  for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
    const Slot& slot = slots_[s];
    if (slot.id == kNone || (slot.hash == folded && Key(slot.id) == key)) return s;
  }
}

uint32_t KeyIndex::Find(std::string_view key, uint64_t hash) const {
  if (slots_.empty()) return kNone;
  return slots_[Probe(key, hash)].id;
}

uint32_t KeyIndex::Add(std::string_view key, uint64_t hash) {
  // Keeps at least half the slots free: 64 slots take 32 keys, and the next Add doubles them, even
  // for a known key.
  if ((starts_.size() + 1) * 2 > slots_.size()) Grow();
  Slot& slot = slots_[Probe(key, hash)];
  if (slot.id != kNone) return slot.id;
  uint32_t id = static_cast<uint32_t>(starts_.size());
  if (id == 0) {
    uniform_length_ = key.size();
  } else if (uniform_length_ != key.size()) {
    // Stays so for good; starts_ is filled from the first key on, so StartOf can switch to it at
    // once.
    uniform_length_ = kMixed;
  }
  starts_.push_back(static_cast<uint32_t>(bytes_.size()));
  bytes_.append(key);
  slot = {id, static_cast<uint32_t>(hash >> 32)};
  hashes_.push_back(static_cast<uint32_t>(hash));
  return id;
}

void KeyIndex::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& o : old) {
    if (o.id == kNone) continue;
    // The slot index comes from the hash's low half (kept per key), the
    // slot's check from its high half (kept in the slot).
    std::size_t s = hashes_[o.id] & mask;
    while (slots_[s].id != kNone) s = (s + 1) & mask;
    slots_[s] = o;
  }
}

}  // namespace reports
