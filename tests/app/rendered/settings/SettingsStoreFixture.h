#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"

namespace kestrow::rendered {

// A settings store of its own for each test, kept in memory (never saved), and a way to let the
// main loop run the reloads that its changes ask for.
class SettingsStoreFixture : public ::testing::Test {
 protected:
  static void settle() { kf::FakeMainLoopClock::settle(); }

  kf::Defaults store_{"test", std::filesystem::temp_directory_path() /
                                  ("kestrow-rendered-settings-" + std::to_string(::getpid()))};
};

}  // namespace kestrow::rendered
