/*
 * Adapts the Notes transformer to the dispatcher's interface and registers the paste transformers.
 * A Notes paste is decoded synchronously, and its reply is called once before transform returns,
 * with either the markup or a decode error.
 */
#include "app/editor/paste/RichPasteTransformers.h"

#include <memory>

#include "app/editor/paste/RTFPasteTransformer.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor {

AppleNotesRichTextPasteTransformer::AppleNotesRichTextPasteTransformer(
    AppleNotesRichTextTransformer::DefaultTableFormat defaultTableFormat)
    : transformer_(assist::tableBlockLines, std::move(defaultTableFormat)) {}

void AppleNotesRichTextPasteTransformer::transform(
    const kf::Data& data, MediaStorageGateway& gateway,
    std::function<void(assist::RichPasteResult)> reply) {
  kf::assertMain();
  auto markup = transformer_.transform(data.view(), gateway);
  if (!markup) {
    // The failure carries the string pasteboardType() returns; the styled text transformers report
    // a separate error name instead.
    reply(assist::RichPasteDecodeError{.pasteboardType = pasteboardType(),
                                       .reason = markup.error().description()});
    return;
  }
  reply(std::move(*markup));
}

void registerRichPasteTransformers(assist::RichPasteDispatcher& dispatcher,
                                   std::function<markup::TableFormat()> defaultTableFormat) {
  // The provider is copied into each transformer that takes one. Moving it into an early one would
  // leave the later ones with a moved-from function.
  dispatcher.registerTransformer(
      std::make_shared<AppleNotesRichTextPasteTransformer>(defaultTableFormat));
  dispatcher.registerTransformer(std::make_shared<RTFDPasteTransformer>(defaultTableFormat));
  dispatcher.registerTransformer(std::make_shared<RTFPasteTransformer>(defaultTableFormat));
  dispatcher.registerTransformer(
      std::make_shared<HTMLRichTextPasteTransformer>(defaultTableFormat));
  dispatcher.registerTransformer(
      std::make_shared<assist::HTMLTablePasteTransformer>(defaultTableFormat));
  dispatcher.registerTransformer(std::make_shared<assist::PlainTextTablePasteTransformer>());
}

}  // namespace kestrow::editor
