// A note and a capture text through the capture bar's match preview, the way the bar uses it: the
// note written to a target file, the capture typed, the computation run to its end on the main
// loop. Beyond not failing:
// - the engine ends with exactly one preview, a sentence only when it is `matched`, and the
//   computation's own hint (computed again from the same inputs) is that preview;
// - a blank capture gives `none` without a computation.
//
// Input: a flags byte (bit 0 completion deletes the task, bit 1 blocks off, bit 2 inline
// formatting off), the note's text up to a NUL byte, then the capture text. UTF-8, read leniently.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/capture/PrefixDetector.h"
#include "app/capture/preview/MatchPreviewEngine.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "platform/base/Whitespace.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

using namespace kestrow;
using capture::MatchPreview;
using capture::MatchPreviewEngine;
using kestrow::fuzz::check;

class ScratchTarget final : public capture::MatchPreviewTarget {
 public:
  std::filesystem::path file = fuzz::scratchFolder() / "Target.kestrow";

  [[nodiscard]] std::optional<kf::Text> resolvedTargetVaultPath() const override {
    return kf::Text(u"Target");
  }
  [[nodiscard]] std::optional<std::filesystem::path> noteFile(const kf::Text&) const override {
    return file;
  }
};

capture::FindCountingSettings pinnedSettings() {
  return {.smartTypography = true, .locale = formatting::TypographyLocale::resolve("en_US")};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kf::markMainThread();
  fuzz::FuzzInput input(data, size);
  const uint8_t flags = input.byte();
  const std::string noteBytes(input.until(0));
  const kf::Text capture = kf::toUtf16(input.remainingBytes());
  const markup::ParseFlags parseFlags{.blocksDisabled = (flags & 2) != 0,
                                      .inlineFormattingDisabled = (flags & 4) != 0,
                                      .completionDeletesTask = (flags & 1) != 0};
  const auto& mapping = markup::PrefixMapping::defaultMapping();

  const auto target = std::make_shared<ScratchTarget>();
  std::ofstream(target->file, std::ios::binary | std::ios::trunc) << noteBytes;
  const auto engine = MatchPreviewEngine::create(target, {.findCountingSettings = pinnedSettings});
  const capture::PrefixDetector::Result detected =
      capture::PrefixDetector::detect(capture, mapping, {});
  engine->update(capture, detected.type, detected.isMixed, mapping, {}, parseFlags,
                 markup::CalloutStore::defaultStore());
  const kf::TaskHandle task = engine->debounceTask.get();
  if (kf::trimmedWhitespaceAndNewlinesView(capture).empty()) {
    check(!task, "a blank capture starts no computation");
    check(engine->preview.get() == MatchPreview::none(), "a blank capture shows nothing");
    return 0;
  }
  check(static_cast<bool>(task), "a capture starts a computation");
  check(kf::turnMainLoopUntil([&] { return task.isFinished(); }, 600), "the computation ends");

  const MatchPreview& shown = engine->preview.get();
  check(shown.kind() == MatchPreview::Kind::matched ? !shown.sentence().empty()
                                                    : shown.sentence().empty(),
        "only a matched preview has a sentence");

  // The same hint once more, synchronously, from the text the engine read.
  const kf::Text note = kf::toUtf16(noteBytes);
  const MatchPreviewEngine::PreviewInputs inputs{
      .noteText = note,
      .combinedText = MatchPreviewEngine::combinedTextOf(note, capture),
      .captureText = capture,
      .detectedType = detected.type,
      .isMixed = detected.isMixed,
      .prefixMapping = mapping,
      .parseFlags = parseFlags,
      .calloutStore = markup::CalloutStore::defaultStore()};
  const kf::CancellationToken token;
  const auto baseline =
      MatchPreviewEngine::resolvePreviewText(inputs.noteText, mapping, {}, parseFlags, token);
  const auto combined =
      MatchPreviewEngine::resolvePreviewText(inputs.combinedText, mapping, {}, parseFlags, token);
  check(baseline && combined, "an uncancelled resolution gives an output");
  // A note that is not UTF-8 is not read: the engine saw an empty note then.
  if (kf::isValidUtf8(noteBytes)) {
    check(MatchPreviewEngine::hintFor(*baseline, *combined, inputs, pinnedSettings()) == shown,
          "the published preview is the computation's hint");
  }
  return 0;
}
