#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "app/editor/spelling/SpellCheckEngine.h"

namespace kestrow::editor::testing {

// Flags every run of ASCII letters that is in `misspelled`; each check call costs `costNs` on
// the budget clock it is given, so tests can run a dispatcher over its time budgets.
class FakeSpellCheckEngine final : public SpellCheckEngine {
 public:
  std::set<kf::Text> misspelled;
  std::map<kf::Text, std::vector<kf::Text>> guessesByWord;
  std::set<kf::Text> learned;
  std::vector<kf::Text> checkedTexts;
  int64_t* budgetClock = nullptr;
  int64_t costNs = 0;

  std::vector<kf::Range> check(kf::TextView text) override {
    checkedTexts.emplace_back(text);
    if (budgetClock != nullptr) *budgetClock += costNs;
    std::vector<kf::Range> ranges;
    auto isLetter = [](char16_t unit) {
      return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
    };
    for (std::size_t start = 0; start < text.size();) {
      if (!isLetter(text[start])) {
        ++start;
        continue;
      }
      std::size_t end = start;
      while (end < text.size() && isLetter(text[end])) ++end;
      if (misspelled.contains(kf::Text(text.substr(start, end - start)))) {
        ranges.push_back({static_cast<int64_t>(start), static_cast<int64_t>(end - start)});
      }
      start = end;
    }
    return ranges;
  }
  std::vector<kf::Text> guesses(kf::TextView word) override {
    auto found = guessesByWord.find(kf::Text(word));
    return found == guessesByWord.end() ? std::vector<kf::Text>{} : found->second;
  }
  void learn(kf::TextView word) override { learned.emplace(word); }
  void unlearn(kf::TextView word) override { learned.erase(kf::Text(word)); }
  bool hasLearned(kf::TextView word) override { return learned.contains(kf::Text(word)); }
};

}  // namespace kestrow::editor::testing
