// Arbitrary note text cut into export steps, and arbitrary text taken as an application's reply
// URL: every planner finishes without fault, the interleaving ones never make an empty text
// step, the attachment one always ends with its text, only step callbacks are taken and a
// reply without an export in progress opens nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "app/export/steps/URLSchemeExportManager.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

using namespace kestrow::exporting;

class RecordingOpener final : public UrlOpener {
 public:
  [[nodiscard]] bool hasApplicationFor(const std::string&) const override { return true; }
  [[nodiscard]] bool open(const std::string&) override {
    ++opened;
    return true;
  }
  int opened = 0;
};

bool hasEmptyText(const MediaStepPlan& plan) {
  for (const ExportStep& step : plan.steps) {
    if (const auto* text = std::get_if<TextStep>(&step); text && text->text.empty()) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::fuzz::check;
  kestrow::fuzz::FuzzInput input(data, size);
  const bool asUtf16 = input.flag();
  const std::string_view bytes = input.remainingBytes();
  const kf::Text text = kestrow::fuzz::textOf(bytes, asUtf16);
  // No file is readable under this folder.
  const std::vector<std::filesystem::path> roots = {"/nonexistent-kestrow-root"};

  const MediaStepPlan inlined = URLSchemeExportManager::inlineFileSteps(text, 1024, roots);
  const MediaStepPlan split = URLSchemeExportManager::splitImageSteps(text, 1024, roots);
  const MediaStepPlan attached = URLSchemeExportManager::attachmentSteps(text, 1024, roots);
  check(!inlined.flag || !hasEmptyText(inlined), "no empty text step", kf::toUtf8(text));
  check(!split.flag || !hasEmptyText(split), "no empty text step", kf::toUtf8(text));
  check(!attached.steps.empty() && std::holds_alternative<TextStep>(attached.steps.back()),
        "the attachment plan ends with its text", kf::toUtf8(text));

  RecordingOpener opener;
  URLSchemeExportManager manager({.opener = &opener, .readableRoots = [roots] { return roots; }});
  const std::string url(bytes);
  const bool taken = manager.handleCallbackURL(url);
  check(!taken || url.find("export-step") != std::string::npos, "only step callbacks are taken",
        url);
  check(opener.opened == 0, "a reply without an export opens nothing", url);
  return 0;
}
