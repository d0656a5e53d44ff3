#include "textui/char_decoder.h"

namespace textui {
namespace {

/// Length of the UTF-8 sequence a lead byte opens; 0 for a byte that opens
/// none (a continuation byte, C0, C1, F5..FF).
int SequenceLength(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

/// Whether `next` may stand at position `at` (1..3) after `lead`: the second
/// byte's range is narrower after E0, ED, F0 and F4 (no overlong forms, no
/// surrogates, nothing past U+10FFFF).
bool Continues(uint8_t lead, int at, uint8_t next) {
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (at == 1) {
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  return next >= low && next <= high;
}

}  // namespace

void CharDecoder::Feed(uint8_t byte, std::vector<KeyCode>* keys) {
  if (encoding_ == Encoding::kSingleByte || (count_ == 0 && byte < 0x80)) {
    keys->push_back(byte);
    return;
  }
  if (count_ > 0 && !Continues(bytes_[0], count_, byte)) {
    // The open sequence is cut short: its bytes stand for themselves.
    Flush(keys);
  }
  if (count_ == 0) {
    Start(byte, keys);
    return;
  }
  bytes_[count_++] = byte;
  if (count_ < need_) return;
  char32_t ch = bytes_[0] & (0xFF >> (need_ + 1));
  for (int i = 1; i < need_; ++i) ch = (ch << 6) | (bytes_[i] & 0x3F);
  count_ = 0;
  if (ch <= 0xFF) keys->push_back(static_cast<KeyCode>(ch));
}

void CharDecoder::Start(uint8_t byte, std::vector<KeyCode>* keys) {
  if (byte < 0x80) {
    keys->push_back(byte);
    return;
  }
  need_ = SequenceLength(byte);
  if (need_ == 0) {
    keys->push_back(byte);  // opens nothing: undecodable on its own
    return;
  }
  bytes_[0] = byte;
  count_ = 1;
}

void CharDecoder::Flush(std::vector<KeyCode>* keys) {
  // Only a lead byte and continuation bytes are ever pending; decoded afresh
  // a continuation byte opens nothing, so each one stands for itself too.
  for (int i = 0; i < count_; ++i) keys->push_back(bytes_[i]);
  count_ = 0;
}

}  // namespace textui
