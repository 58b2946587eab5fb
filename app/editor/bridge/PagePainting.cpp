/*
 * Decides whether WebKit paints pages on the CPU and passes the decision on through an environment
 * variable. choosePagePainting() collects the facts, and paintsPagesOnCPU() judges them without
 * touching the environment. The call must come before WebKit reads the variable.
 */
#include "app/editor/bridge/PagePainting.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/base/Environment.h"

namespace kestrow::editor {

namespace {

// Mesa's reading of a boolean variable: anything but an empty value, "0", "false", "n" or "no"
// turns it on.
bool isOn(std::string_view value) {
  return !(value.empty() || value == "0" || value == "false" || value == "n" || value == "no");
}

}  // namespace

bool hasRenderNode(const std::filesystem::path& deviceFolder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(deviceFolder, error);
  // A folder that cannot be opened, such as a missing one, counts as having no render node.
  if (error) return false;
  for (const auto& entry : entries) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

bool paintsPagesOnCPU(const PagePaintingFacts& facts) {
  // Any value the user has set wins, even "0", because only its presence is tested.
  if (facts.userChoice) return false;
  return !facts.hasRenderNode || (facts.alwaysSoftware && isOn(*facts.alwaysSoftware));
}

void choosePagePainting() {
  const PagePaintingFacts facts{
      .userChoice = kf::environmentValue("WEBKIT_SKIA_ENABLE_CPU_RENDERING"),
      .alwaysSoftware = kf::environmentValue("LIBGL_ALWAYS_SOFTWARE"),
      .hasRenderNode = hasRenderNode("/dev/dri")};
  // The final 0 tells setenv to keep a value that already exists.
  if (paintsPagesOnCPU(facts)) {
    ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
  }
}

}  // namespace kestrow::editor
