#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/settings/RenderSettings.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"

namespace kestrow::rendered::test {

// A settings store of the test's own (never saved), the settings that follow it, a session
// state kept in memory and fake main-loop time.
class PaneFixture : public ::testing::Test {
 protected:
  static void settle() { kf::FakeMainLoopClock::settle(); }

  kf::FakeMainLoopClock loop_;
  kf::Defaults store_{"test", std::filesystem::temp_directory_path() /
                                  ("kestrow-multiplex-" + std::to_string(::getpid()))};
  RenderSettings settings_{store_};
  std::shared_ptr<editor::NoteSessionState> session_ = editor::NoteSessionState::create({});
};

inline std::shared_ptr<NoteRenderInstance> instanceAt(std::optional<kf::Text> path) {
  auto instance = std::make_shared<NoteRenderInstance>();
  instance->vaultPath.set(std::move(path));
  return instance;
}

}  // namespace kestrow::rendered::test
