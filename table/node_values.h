#pragma once
// Values remembered per node text. A table holds few distinct node texts,
// and finding one in a small direct-mapped cache costs less than working
// its value out again for every record.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "table/activity_record.h"

namespace table {

/// Values remembered per short text (up to 7 bytes, such as a node number)
/// in a small direct-mapped table: a text put in replaces the one that held
/// its entry.
template <class T>
class ShortTextCache {
 public:
  /// The remembered value, nullptr when there is none (or the text is long).
  const T* Find(std::string_view text) const {
    const uint64_t key = Key(text);
    const Entry& e = entries_[EntryOf(key)];
    return key != kLong && e.key == key ? &e.value : nullptr;
  }
  void Put(std::string_view text, T value) {
    const uint64_t key = Key(text);
    if (key == kLong) return;
    Entry& e = entries_[EntryOf(key)];
    e.key = key;
    e.value = value;
  }

 private:
  static constexpr int kEntryBits = 8;
  static constexpr uint64_t kLong = ~0ull;  // never a key: its length byte is 7 at most
  /// The text's length in the low byte, its bytes above: one number per text.
  static uint64_t Key(std::string_view text) {
    if (text.size() > 7) return kLong;
    uint64_t key = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
      key |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << (8 * (i + 1));
    }
    return key;
  }
  /// The entry of a key: the top bits of one multiplication by 2^64 / phi,
  /// which spreads texts that differ in any one byte over the entries.
  static std::size_t EntryOf(uint64_t key) {
    return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> (64 - kEntryBits));
  }
  struct Entry {
    uint64_t key = kLong;
    T value{};
  };
  Entry entries_[std::size_t{1} << kEntryBits];
};

/// NodeValueOf, remembered per node text.
class NodeValues {
 public:
  int16_t Of(std::string_view node_number) {
    if (const int16_t* v = cache_.Find(node_number)) return *v;
    const int16_t v = NodeValueOf(node_number);
    cache_.Put(node_number, v);
    return v;
  }

 private:
  ShortTextCache<int16_t> cache_;
};

}  // namespace table
