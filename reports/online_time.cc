#include "reports/online_time.h"

#include <utility>

namespace reports {
namespace {

// Up to this many running stretches a node's list is searched in turn;
// beyond it (a node whose callers seldom hang up) through an index.
constexpr std::size_t kScanLimit = 8;

}  // namespace

OnlineTimeStream::Live* OnlineTimeStream::Find(Node& node, uint32_t user) {
  if (!node.index.empty()) {
    auto it = node.index.find(user);
    return it == node.index.end() ? nullptr : &node.live[it->second];
  }
  for (Live& l : node.live) {
    if (l.user == user) return &l;
  }
  return nullptr;
}

OnlineTimeStream::Live& OnlineTimeStream::Add(Node& node, uint32_t user) {
  node.live.push_back(Live{user, 0, NodeStretch::Start(0, 0, 0)});
  const uint32_t at = static_cast<uint32_t>(node.live.size() - 1);
  if (!node.index.empty()) {
    node.index.emplace(user, at);
  } else if (node.live.size() > kScanLimit) {
    for (uint32_t i = 0; i < node.live.size(); ++i) node.index.emplace(node.live[i].user, i);
  }
  return node.live[at];
}

void OnlineTimeStream::EndStretches(Node& node, const Live* keep) {
  if (keep != nullptr && keep != &node.live.front()) node.live.front() = *keep;
  node.live.resize(keep != nullptr ? 1 : 0);
  if (!node.index.empty()) node.index.clear();
}

OnlineTimeStream::Step OnlineTimeStream::Take(uint32_t node, uint32_t user, int16_t hours,
                                              int16_t minutes, bool hang_up, uint32_t tag) {
  const uint32_t record = next_record_++;
  if (node >= nodes_.size()) nodes_.resize(node + 1);
  Node& n = nodes_[node];
  // As the summary reads a record: the pair is found or chosen first, then
  // an "F" breaks the node's stretches, then the pair takes the record (so
  // a pair's own "F" restarts its stretch there).
  Live* pair = nullptr;
  bool chosen_here = false;
  if (user != KeyIndex::kNone) {
    pair = Find(n, user);
    if (pair == nullptr) {
      pair = &Add(n, user);
      pair->stretch = NodeStretch::Start(record, hours, minutes);
      chosen_here = true;
    }
  }
  if (hang_up) n.stretch.HangUp(record);
  Step step;
  if (pair != nullptr) {
    StretchStep s = n.stretch.Take(pair->stretch, record, hours, minutes);
    if (s.counted && !chosen_here) {
      step.continued = true;
      step.minutes = s.minutes;
      step.previous_tag = pair->tag;
    }
    pair->tag = tag;
  }
  // Every other stretch of the node is broken now and would start anew.
  if (hang_up) EndStretches(n, pair);
  return step;
}

void OnlineTimeStream::Clear() {
  nodes_.clear();
  next_record_ = 0;
}

}  // namespace reports
