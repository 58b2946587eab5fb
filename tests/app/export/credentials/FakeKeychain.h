#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/export/credentials/KeychainService.h"

namespace kestrow::exporting::test {

// The keychain in memory, with the calls it saw and a switch that makes saves fail.
class FakeKeychain final : public KeychainService {
 public:
  bool save(const std::string& account, std::string_view data) override {
    if (refusesSaves) return false;
    items[account] = std::string(data);
    return true;
  }
  std::optional<std::string> load(const std::string& account) override {
    const auto found = items.find(account);
    if (found == items.end()) return std::nullopt;
    return found->second;
  }
  bool remove(const std::string& account) override {
    removals.push_back(account);
    if (refusesRemovals.contains(account)) return false;
    return items.erase(account) > 0;
  }

  std::map<std::string, std::string> items;
  std::vector<std::string> removals;
  bool refusesSaves = false;
  // Accounts whose removal fails, leaving the item in place.
  std::set<std::string> refusesRemovals;
};

}  // namespace kestrow::exporting::test
