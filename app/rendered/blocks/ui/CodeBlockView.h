#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtk/gtk.h>
#include <sigc++/connection.h>

#include "app/rendered/blocks/CodeBlock.h"
#include "app/rendered/blocks/CopySource.h"

namespace kestrow::platform {
class PangoTextMeasurer;
}
namespace kestrow::themes {
struct Theme;
}

namespace kestrow::rendered::ui {

// What the group view hands a code block: a block's lines with its hint and name, or one code
// item alone (no hint, no name: its language always comes from detection).
struct CodeBlockContent {
  std::vector<ItemNodePtr> nodes;
  std::optional<kf::Text> language;
  std::optional<kf::Text> name;
  bool wrapInCopyable = true;
};

// A code block of the rendered pane: a rounded card with an optional header (the name in
// capitals on the left, the language on the right) over the code. The code shows plain until
// the highlight for the current key arrives; highlighting runs off the main thread and never in
// `update`. Main thread.
class CodeBlockView {
 public:
  struct Services {
    CodeHighlightModel::Services highlight;
    const platform::PangoTextMeasurer* measurer = nullptr;  // required
  };
  explicit CodeBlockView(Services services);
  ~CodeBlockView();
  CodeBlockView(const CodeBlockView&) = delete;
  CodeBlockView& operator=(const CodeBlockView&) = delete;

  // The card (owned by the view; the caller may add it to a parent).
  [[nodiscard]] GtkWidget* widget() const { return card_; }

  // Shows `content` under the environment; starts a highlight when the key changed.
  void update(CodeBlockContent content, std::shared_ptr<const themes::Theme> theme,
              const RenderSettings& settings, CopySourceContext copyContext);

  // What copying the block puts on the pasteboard, under the directives and formats of the last
  // update (empty for content not wrapped in a copyable), and the pasteboard format it forces
  // (none: the document's). The text is written when the provider is called: most blocks are
  // never copied, and writing it costs as much as resolving every line. The provider holds its
  // inputs, so it may outlive the view.
  [[nodiscard]] std::function<kf::Text()> copyTextProvider() const;
  [[nodiscard]] kf::Text copyText() const { return copyTextProvider()(); }
  [[nodiscard]] std::optional<CopyFormat> copyFormatOverride() const { return copyOverride_; }

  [[nodiscard]] const CodeHighlightModel& highlightModel() const { return *model_; }
  [[nodiscard]] uint64_t currentKey() const { return *currentKey_; }
  [[nodiscard]] GtkWidget* headerRow() const { return header_; }
  [[nodiscard]] GtkLabel* titleLabel() const { return title_; }
  [[nodiscard]] GtkLabel* languageLabel() const { return language_; }
  [[nodiscard]] GtkLabel* codeLabel() const { return code_; }

 private:
  void refresh();

  Services services_;
  std::shared_ptr<CodeHighlightModel> model_;
  std::shared_ptr<uint64_t> currentKey_ = std::make_shared<uint64_t>(0);
  std::optional<uint64_t> startedKey_;
  sigc::connection modelChanged_;

  CodeBlockContent content_;
  std::shared_ptr<const themes::Theme> theme_;
  CodeFontSettings font_;
  kf::Text code_text_;
  double monospacedLabelSize_ = 0;
  formatting::Font labelFont_;
  // What the copy is written under; none when the content is not wrapped in a copyable.
  struct CopyInputs {
    std::vector<markup::FindDirective> findDirectives;
    CodeCopyFormat codeFormat = CodeCopyFormat::matchDocument;
    CopyFormat format = CopyFormat::markdown;
  };
  std::optional<CopyInputs> copyInputs_;
  std::optional<CopyFormat> copyOverride_;

  GtkWidget* card_ = nullptr;
  GtkWidget* header_ = nullptr;
  GtkLabel* title_ = nullptr;
  GtkLabel* language_ = nullptr;
  GtkLabel* code_ = nullptr;
};

}  // namespace kestrow::rendered::ui
