#include "table/node_values.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace table {
namespace {

// Node texts of every width a table may use, and a few that are not numbers.
std::vector<std::string> NodeTexts() {
  std::vector<std::string> texts = {"", " ", "  $A", "1x", "  -3", std::string("\0\0", 2)};
  for (const char* format : {"%d", "%2d", "%4d", "%-4d", "%7d"}) {
    for (int node = 0; node <= 100; ++node) {
      char text[16];
      std::snprintf(text, sizeof text, format, node);
      texts.emplace_back(text);
    }
  }
  return texts;
}

TEST(NodeValuesTest, SameAsNodeValueOfInAnyOrder) {
  const std::vector<std::string> texts = NodeTexts();
  NodeValues values;
  // Forwards, backwards and forwards again: hits, misses and replaced entries.
  for (int round = 0; round < 3; ++round) {
    for (std::size_t k = 0; k < texts.size(); ++k) {
      const std::string& text = texts[round == 1 ? texts.size() - 1 - k : k];
      ASSERT_EQ(values.Of(text), NodeValueOf(text)) << '"' << text << "\" round " << round;
    }
  }
  for (const char* long_text : {"12345678", "       7", "123456789012"}) {
    EXPECT_EQ(values.Of(long_text), NodeValueOf(long_text)) << long_text;
    EXPECT_EQ(values.Of(long_text), NodeValueOf(long_text)) << long_text;
  }
}

TEST(NodeValuesTest, ShortTextCacheNeverGivesAnotherTextsValue) {
  const std::vector<std::string> texts = NodeTexts();
  ShortTextCache<uint32_t> cache;
  std::map<std::string, uint32_t> last_put;
  for (uint32_t k = 0; k < texts.size(); ++k) {
    cache.Put(texts[k], k);
    last_put[texts[k]] = k;
    // The text just put is always found.
    const uint32_t* just = cache.Find(texts[k]);
    ASSERT_NE(just, nullptr) << '"' << texts[k] << '"';
    EXPECT_EQ(*just, k);
    // Every text found has the value of its own last Put.
    for (const auto& [text, value] : last_put) {
      const uint32_t* v = cache.Find(text);
      if (v != nullptr) {
        ASSERT_EQ(*v, value) << '"' << text << '"';
      }
    }
  }
  // The length is part of the text: "A" is not "A\0" nor "".
  ShortTextCache<int> small;
  small.Put("A", 1);
  EXPECT_EQ(small.Find(std::string("A\0", 2)), nullptr);
  EXPECT_EQ(small.Find(""), nullptr);
  small.Put("", 2);
  ASSERT_NE(small.Find(""), nullptr);
  EXPECT_EQ(*small.Find(""), 2);
  // Texts longer than 7 bytes are never remembered.
  small.Put("12345678", 3);
  EXPECT_EQ(small.Find("12345678"), nullptr);
}

}  // namespace
}  // namespace table
