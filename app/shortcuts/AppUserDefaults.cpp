/*
 * Settings are opened on first use, from the suite name held in a function-local static, and a
 * flag turns away names that come later.
 */
#include "app/shortcuts/AppUserDefaults.h"

#include <optional>
#include <string>

namespace kestrow::shortcuts {
namespace {

std::optional<std::string>& chosenSuite() {
  static std::optional<std::string> suite;
  return suite;
}

bool& isOpened() {
  static bool opened = false;
  return opened;
}

}  // namespace

kf::Defaults& appUserDefaults() {
  static kf::Defaults& store = []() -> kf::Defaults& {
    // Set before the choice is read, so a later name is ignored.
    isOpened() = true;
    return chosenSuite() ? kf::Defaults::suite(*chosenSuite()) : kf::Defaults::standard();
  }();
  return store;
}

void useAppUserDefaultsSuite(const std::string& suiteName) {
  if (!isOpened()) chosenSuite() = suiteName;
}

}  // namespace kestrow::shortcuts
