// Arbitrary failure text from an export, for any preset: the message is never empty unless the
// text was, and a message that rewrites the text keeps the text as its detail.
#include <cstddef>
#include <cstdint>

#include "app/export/setup/ExportErrorMessage.h"
#include "core/interchange/ExportPreset.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrow::exporting;
  using kestrow::fuzz::check;
  kestrow::fuzz::FuzzInput input(data, size);
  const auto& presets = kestrow::interchange::allExportPresets();
  const int64_t choice = input.below(static_cast<int64_t>(presets.size()) + 1);
  const kf::Text presetId = choice < static_cast<int64_t>(presets.size())
                                ? kf::Text(kestrow::interchange::rawValue(presets[choice]))
                                : kf::Text(u"unknown");
  const bool asUtf16 = input.flag();
  const kf::Text raw = kestrow::fuzz::textOf(input.remainingBytes(), asUtf16);

  const ExportErrorMessage result = exportErrorMessage(presetId, raw);
  check(!result.message.empty() || raw.empty(), "a failure always has a message", kf::toUtf8(raw));
  if (result.detail) check(*result.detail == raw, "the detail is the raw text", kf::toUtf8(raw));
  if (!result.detail)
    check(result.message == raw, "without detail the text is kept", kf::toUtf8(raw));
  return 0;
}
