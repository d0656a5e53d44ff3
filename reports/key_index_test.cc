// The key index numbers keys in the order they are first given and gives
// each back, whether its keys all have one length or not, across its growth.
#include "reports/key_index.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace reports {
namespace {

std::string UserName(int n) {
  std::string name = "CALLER " + std::to_string(n);
  name.resize(25, ' ');
  return name;
}

TEST(KeyIndex, NumbersKeysInFirstSeenOrderWhateverTheirLengths) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;  // in the order given, repeats included
  };
  std::vector<Case> cases = {
      {"one length", {}}, {"one length, then another", {}}, {"lengths from the start", {}}};
  for (int i = 0; i < 3000; ++i) {
    cases[0].keys.push_back(UserName(i % 1700));
    cases[1].keys.push_back(i == 2000 ? std::string("SHORT") : UserName((i * 7) % 1900));
    cases[2].keys.push_back(std::string(static_cast<std::size_t>(i % 5), 'x') +
                            std::to_string(i % 1300));
  }
  cases[2].keys.push_back("");
  for (const Case& c : cases) {
    KeyIndex index;
    std::map<std::string, uint32_t> model;
    std::vector<std::string> by_number;
    for (const std::string& key : c.keys) {
      auto [it, added] = model.emplace(key, static_cast<uint32_t>(by_number.size()));
      if (added) by_number.push_back(key);
      ASSERT_EQ(index.Add(key), it->second) << c.what << ": " << key;
    }
    ASSERT_EQ(index.Size(), by_number.size()) << c.what;
    for (uint32_t id = 0; id < by_number.size(); ++id) {
      EXPECT_EQ(index.Key(id), by_number[id]) << c.what;
      EXPECT_EQ(index.Find(by_number[id]), id) << c.what;
    }
    EXPECT_EQ(index.Find("NOBODY"), KeyIndex::kNone) << c.what;
  }
}

}  // namespace
}  // namespace reports
