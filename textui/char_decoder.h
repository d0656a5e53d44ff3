#pragma once
// Typed characters from the bytes a terminal sends. Stored text is bytes
// (shown as Latin-1), so a character becomes the key of its byte: in UTF-8,
// U+0020..U+00FF become 0x20..0xFF and a character beyond U+00FF, which no
// byte holds, is dropped. A byte that does not decode (a Latin-1 byte sent
// to a UTF-8 locale, a sequence cut short) is taken as the character of its
// own value: it is never lost, and it never stops the input.

#include <cstdint>
#include <vector>

#include "textui/keys.h"

namespace textui {

class CharDecoder {
 public:
  enum class Encoding {
    kUtf8,
    kSingleByte,  // every byte is a character of its own (C, Latin-1 locales)
  };

  explicit CharDecoder(Encoding encoding) : encoding_(encoding) {}

  /// Pre: byte is at least 0x20 and not 0x7F (control keys are the
  /// terminal's). Appends the character keys the byte completes.
  void Feed(uint8_t byte, std::vector<KeyCode>* keys);
  /// The input paused, or a key that is no character came: a sequence still
  /// open will not be completed, so its bytes are taken one by one.
  void Flush(std::vector<KeyCode>* keys);
  /// True while a UTF-8 sequence waits for its continuation bytes.
  bool Pending() const { return count_ > 0; }

 private:
  void Start(uint8_t byte, std::vector<KeyCode>* keys);

  Encoding encoding_;
  uint8_t bytes_[4] = {};
  int count_ = 0;  // bytes of the open sequence
  int need_ = 0;   // its whole length
};

}  // namespace textui
