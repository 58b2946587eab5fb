#include "app/rendered/section/SectionServices.h"

#include <optional>
#include <string>

#include "app/rendered/section/SectionHeadingModel.h"
#include "platform/base/Defaults.h"

namespace kestrow::rendered {

bool isRichCopyFormat(CopyFormat format) {
  return format == CopyFormat::richText || format == CopyFormat::rtfd || format == CopyFormat::html;
}

std::vector<ClipboardFlavour> clipboardFlavours(const CopyContents& contents) {
  std::vector<ClipboardFlavour> flavours;
  if (isRichCopyFormat(contents.format) && contents.html) {
    flavours.push_back(
        {.mimeType = "text/html", .bytes = wrapHTMLDocument(kf::toUtf8(*contents.html))});
  }
  const bool markdown =
      contents.format != CopyFormat::plainText && contents.format != CopyFormat::kestrow;
  const std::string text = kf::toUtf8(contents.text);
  if (markdown) flavours.push_back({.mimeType = "text/markdown", .bytes = text});
  flavours.push_back({.mimeType = "text/plain;charset=utf-8", .bytes = text});
  return flavours;
}

std::string wrapHTMLDocument(const std::string& fragment) {
  return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title></title>\n</head>\n"
         "<body>\n" +
         fragment + "\n</body>\n</html>";
}

markup::CalloutStore storedCalloutStore(const kf::Defaults& defaults) {
  const auto raw = defaults.stringForKey(markup::calloutDefinitionsKey);
  if (!raw) return markup::CalloutStore::defaultStore();
  auto store = markup::CalloutStore::fromRawValue(kf::toUtf16(*raw));
  return store ? std::move(*store) : markup::CalloutStore::defaultStore();
}

void CopyFlashState::start() {
  const uint64_t generation = ++generation_;
  set(true);
  reset_ = kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(copyFlashDuration),
                         [this, generation] {
                           if (generation == generation_) set(false);
                         });
}

void CopyFlashState::cancel() {
  ++generation_;
  reset_.cancel();
  set(false);
}

void CopyFlashState::set(bool value) {
  if (isFlashing_ == value) return;
  isFlashing_ = value;
  if (changed_) changed_();
}

}  // namespace kestrow::rendered
