#pragma once
// A string of fixed capacity stored as one length byte and N character bytes,
// as it stands in kestrel.cfg. Bytes past the length are kept untouched, so a
// record read and written again is byte-identical.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

template <std::size_t N>
class CountedString {
  static_assert(N >= 1 && N <= 255);

 public:
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t kBytes = N + 1;

  CountedString() { chars_.fill(0); }
  CountedString(std::string_view text) : CountedString() { Set(text); }  // NOLINT

  /// The stored length byte as it stands (may exceed N in a damaged file).
  uint8_t RawLength() const { return length_; }
  /// The significant length: the length byte, at most the capacity.
  std::size_t Length() const { return std::min<std::size_t>(length_, N); }
  bool Empty() const { return Length() == 0; }
  std::string Value() const { return std::string(chars_.data(), Length()); }

  /// Stores the first N characters of text; characters past it keep their bytes.
  void Set(std::string_view text) {
    std::size_t n = std::min(text.size(), N);
    std::memcpy(chars_.data(), text.data(), n);
    length_ = static_cast<uint8_t>(n);
  }
  void SetRawLength(uint8_t length) { length_ = length; }

  char* Chars() { return chars_.data(); }
  const char* Chars() const { return chars_.data(); }

  void Load(const uint8_t* bytes) {
    length_ = bytes[0];
    std::memcpy(chars_.data(), bytes + 1, N);
  }
  void Store(uint8_t* bytes) const {
    bytes[0] = length_;
    std::memcpy(bytes + 1, chars_.data(), N);
  }

  bool operator==(const CountedString&) const = default;

 private:
  uint8_t length_ = 0;
  std::array<char, N> chars_;
};

}  // namespace platform
