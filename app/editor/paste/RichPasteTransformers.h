#pragma once

#include <functional>

#include "app/editor/assist/RichPasteDispatcher.h"
#include "app/editor/paste/AppleNotesRichTextTransformer.h"
#include "core/markup/TableFormat.h"

namespace kestrow::editor {

// The Notes rich clipboard transformer behind the dispatcher's interface. A decoding failure
// reaches the dispatcher's log with the decoder's own description.
class AppleNotesRichTextPasteTransformer : public assist::RichPasteTransformer {
 public:
  explicit AppleNotesRichTextPasteTransformer(
      AppleNotesRichTextTransformer::DefaultTableFormat defaultTableFormat);

  [[nodiscard]] std::string pasteboardType() const override {
    return std::string(AppleNotesRichTextTransformer::pasteboardType);
  }
  [[nodiscard]] bool canTransform(const kf::Data& data) const override {
    return transformer_.canTransform(data.view());
  }
  void transform(const kf::Data& data, MediaStorageGateway& gateway,
                 std::function<void(assist::RichPasteResult)> reply) override;

 private:
  AppleNotesRichTextTransformer transformer_;
};

// Registers the paste transformers in their order of preference: Notes, RTFD, RTF, styled HTML,
// HTML table, tab-separated text. `defaultTableFormat` is read at each paste (the user's default
// table format in the application).
void registerRichPasteTransformers(assist::RichPasteDispatcher& dispatcher,
                                   std::function<markup::TableFormat()> defaultTableFormat);

}  // namespace kestrow::editor
