// An arbitrary note text, synced and rendered, then copied whole in each of the seven copy
// formats: a copy never crashes, never ends with a line break, and is a pure reading (a second
// copy gives the same text).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "app/clipboard/copytext/NoteCopyText.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/sync/SyncEngine.h"
#include "platform/base/Defaults.h"
#include "platform/base/Fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrow;
  using rendered::CopyFormat;
  // The copies read the settings store: an empty one of their own.
  static const bool placed = [] {
    char folder[] = "/tmp/kestrow-copy-fuzz-XXXXXX";
    if (mkdtemp(folder) != nullptr) kf::Defaults::setStorageFolder(folder);
    return true;
  }();
  (void)placed;
  const auto text = kf::decodeUtf8File(std::string_view(reinterpret_cast<const char*>(data), size),
                                       "copy.kestrow");
  if (!text) return 0;

  sync::SyncEngine engine(
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
  const sync::SyncResult result = engine.syncSynchronous(u"f", *text, {}, {}, std::nullopt);
  auto instance = std::make_shared<rendered::NoteRenderInstance>();
  (void)instance->rebuild(
      {.nodes = result.nodes, .document = result.document, .footnotePairs = result.footnotePairs});

  for (const CopyFormat format :
       {CopyFormat::markdown, CopyFormat::plainText, CopyFormat::richText, CopyFormat::rtfd,
        CopyFormat::html, CopyFormat::appleNotes, CopyFormat::kestrow}) {
    const kf::Text copy = clipboard::noteCopyText(
        instance->sections.get(), instance->findDirectives.get(), std::nullopt, format);
    if (!copy.empty() && copy.back() == u'\n') std::abort();
    if (clipboard::noteCopyText(instance->sections.get(), instance->findDirectives.get(),
                                std::nullopt, format) != copy) {
      std::abort();
    }
  }
  return 0;
}
