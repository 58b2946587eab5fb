/*
 * Checks when editor pages are painted on the CPU: one test points hasRenderNode at a folder it
 * fills step by step, the other feeds paintsPagesOnCPU a table of facts. The fixture makes that
 * folder afresh in the temporary directory and removes it afterwards, so the machine's own devices
 * play no part. The table test touches no files.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/bridge/PagePainting.h"

namespace kestrow::editor {
namespace {

class DeviceFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("kestrow-dri-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left a renderD128 here, which would fail the
    // empty-folder check.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  void add(const std::string& name) const { std::ofstream(folder_ / name).put('\n'); }

  std::filesystem::path folder_;
};

TEST_F(DeviceFolder, findsARenderNodeOnlyAmongTheDevices) {
  // A folder that does not exist must give a plain false, like an empty one.
  EXPECT_FALSE(hasRenderNode(folder_ / "missing"));
  EXPECT_FALSE(hasRenderNode(folder_));
  // A display card alone (a primary node) gives no render node to paint through.
  add("card0");
  EXPECT_FALSE(hasRenderNode(folder_));
  add("renderD128");
  EXPECT_TRUE(hasRenderNode(folder_));
}

TEST(PagePainting, paintsOnTheCPUOnlyOnASoftwareGLTheUserLeftAlone) {
  struct Case {
    const char* name;
    PagePaintingFacts facts;
    bool cpu;
  };
  // The last row differs from "no render node" only by its userChoice, so it shows that the choice
  // outranks the missing node.
  const std::vector<Case> cases = {
      {.name = "a GPU", .facts = {.hasRenderNode = true}, .cpu = false},
      {.name = "no render node", .facts = {.hasRenderNode = false}, .cpu = true},
      {.name = "Mesa kept in software",
       .facts = {.alwaysSoftware = "1", .hasRenderNode = true},
       .cpu = true},
      {.name = "software turned off",
       .facts = {.alwaysSoftware = "false", .hasRenderNode = true},
       .cpu = false},
      {.name = "software set empty",
       .facts = {.alwaysSoftware = "", .hasRenderNode = true},
       .cpu = false},
      {.name = "the user asked for the GPU",
       .facts = {.userChoice = "0", .hasRenderNode = false},
       .cpu = false},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    EXPECT_EQ(paintsPagesOnCPU(testCase.facts), testCase.cpu);
  }
}

}  // namespace
}  // namespace kestrow::editor
