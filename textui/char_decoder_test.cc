/*
 * Feeds byte strings to the decoder one byte at a time and compares the keys that come out, in
 * both encodings. A pause in the input is played by calling Flush, which hands over an unfinished
 * sequence byte by byte. One test walks a table of whole, broken and forbidden sequences, and the
 * other takes each admissible byte alone.
 */
#include "textui/char_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace textui {
namespace {

using Encoding = CharDecoder::Encoding;

struct DecodeCase {
  const char* name;
  Encoding encoding;
  std::string bytes;
  bool flush_at_end;  // the input pauses after the bytes
  std::vector<KeyCode> keys;
  // Checked after the optional flush, so it can be true only where the input does not pause.
  bool pending;  // a sequence still waits for its rest
};

// Makes the bytes readable in a failure message, since many of them are not printable text.
std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (char c : bytes) {
    // The cast keeps a byte such as E9 from being widened as a negative number, so two digits, a
    // space and the closing null fit in the four bytes of buf.
    std::snprintf(buf, sizeof buf, "%02X ", static_cast<unsigned char>(c));
    out += buf;
  }
  return out;
}

TEST(CharDecoderTest, CharactersAndUndecodableBytes) {
  // For C3 A9 the lead gives 3 and the next byte 0x29, so (3 << 6) | 0x29 is 0xE9. E2 82 AC gives
  // 0x20AC, above 0xFF, and yields no key. Some literals are split because a hex escape would
  // swallow a following a or b as another digit.
  const DecodeCase cases[] = {
      {"ASCII", Encoding::kUtf8, "aZ ~", false, {'a', 'Z', ' ', '~'}, false},
      {"UTF-8 e acute is its Latin-1 byte", Encoding::kUtf8, "\xC3\xA9", false, {0xE9}, false},
      {"UTF-8 y diaeresis, the last byte", Encoding::kUtf8, "\xC3\xBF", false, {0xFF}, false},
      {"U+0080 is byte 0x80", Encoding::kUtf8, "\xC2\x80", false, {0x80}, false},
      {"beyond Latin-1 no byte holds it: dropped",
       Encoding::kUtf8,
       "a\xE2\x82\xAC"
       "b",
       false,
       {'a', 'b'},
       false},
      {"four-byte character dropped", Encoding::kUtf8, "\xF0\x9F\x98\x80", false, {}, false},
      {"a lead byte waits for its rest", Encoding::kUtf8, "\xE9", false, {}, true},
      {"a lone Latin-1 byte, then a pause: itself", Encoding::kUtf8, "\xE9", true, {0xE9}, false},
      {"a Latin-1 byte before ASCII", Encoding::kUtf8, "\xE9x", false, {0xE9, 'x'}, false},
      {"a Latin-1 byte before a UTF-8 character",
       Encoding::kUtf8,
       "\xE9\xC3\xA9",
       false,
       {0xE9, 0xE9},
       false},
      {"a sequence cut short by ASCII",
       Encoding::kUtf8,
       "\xE2\x82x",
       false,
       {0xE2, 0x82, 'x'},
       false},
      {"a sequence cut short by a pause",
       Encoding::kUtf8,
       "\xF0\x9F\x98",
       true,
       {0xF0, 0x9F, 0x98},
       false},
      {"a continuation byte alone",
       Encoding::kUtf8,
       "\x80"
       "a",
       false,
       {0x80, 'a'},
       false},
      {"C0 and C1 open nothing", Encoding::kUtf8, "\xC0\xC1", false, {0xC0, 0xC1}, false},
      {"F5 to FF open nothing", Encoding::kUtf8, "\xF5\xFF", false, {0xF5, 0xFF}, false},
      {"overlong E0 80 is no sequence",
       Encoding::kUtf8,
       "\xE0\x80\x80",
       false,
       {0xE0, 0x80, 0x80},
       false},
      {"surrogate ED A0 is no sequence",
       Encoding::kUtf8,
       "\xED\xA0\x80",
       false,
       {0xED, 0xA0, 0x80},
       false},
      {"past U+10FFFF is no sequence",
       Encoding::kUtf8,
       "\xF4\x90\x80\x80",
       false,
       {0xF4, 0x90, 0x80, 0x80},
       false},
      {"single bytes: each byte itself",
       Encoding::kSingleByte,
       "\xE9\xC3\xA9\x80"
       "a",
       false,
       {0xE9, 0xC3, 0xA9, 0x80, 'a'},
       false},
      {"single bytes never wait", Encoding::kSingleByte, "\xE2", false, {0xE2}, false},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + Hex(c.bytes));
    // A new decoder for each case keeps a sequence left open by one from reaching the next.
    CharDecoder decoder(c.encoding);
    std::vector<KeyCode> keys;
    for (char b : c.bytes) decoder.Feed(static_cast<uint8_t>(b), &keys);
    if (c.flush_at_end) decoder.Flush(&keys);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(decoder.Pending(), c.pending);
  }
}

TEST(CharDecoderTest, EveryByteOnItsOwnComesBackAsItself) {
  // Whatever a terminal sends, a byte followed by a pause is never lost.
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    // Feed does not accept 0x7F or anything below 0x20, so the loop leaves them out.
    if (byte == 0x7F) continue;
    for (Encoding e : {Encoding::kUtf8, Encoding::kSingleByte}) {
      CharDecoder decoder(e);
      std::vector<KeyCode> keys;
      decoder.Feed(static_cast<uint8_t>(byte), &keys);
      // In UTF-8 the bytes C2 to F4 are still waiting at this point and come out here. Any other
      // byte has already been delivered by Feed, and the flush must not add it again.
      decoder.Flush(&keys);
      EXPECT_EQ(keys, std::vector<KeyCode>{static_cast<KeyCode>(byte)}) << byte;
      EXPECT_FALSE(decoder.Pending());
    }
  }
}

}  // namespace
}  // namespace textui
