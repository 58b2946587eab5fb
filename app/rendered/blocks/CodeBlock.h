#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/signal.h>

#include "app/rendered/Chunks.h"
#include "app/rendered/blocks/BlockCopyFormats.h"
#include "core/formatting/AttributedText.h"
#include "core/highlighting/CodeHighlightSegment.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::formatting {
class FontCatalog;
}
namespace kestrow::themes {
struct Theme;
class SystemColors;
}  // namespace kestrow::themes

namespace kestrow::rendered {

class RenderSettings;

// The settings a code block's text depends on.
struct CodeFontSettings {
  double renderedFontSize = 15;
  bool useContentSpecificFonts = true;
  std::string renderedFontFamily;

  [[nodiscard]] static CodeFontSettings from(const RenderSettings& settings);
  // The family code is set in: the rendered family when content-specific fonts are off and
  // the family is not empty; none (the monospaced system font) otherwise.
  [[nodiscard]] std::optional<std::string> codeFamily() const;
};

// One number for the theme's code-token colours, resolved under the light appearance so that
// switching the system between light and dark leaves it unchanged.
[[nodiscard]] uint64_t codeColorSignature(const themes::Theme& theme);

// The key of a block's highlight: the code, the given hint, the theme and its code colours, and
// the font settings (the family only when content-specific fonts are off). The detected
// language is not part of it. Compared within one run only.
[[nodiscard]] uint64_t highlightKey(kf::TextView code, const std::optional<kf::Text>& language,
                                    const themes::Theme& theme, const CodeFontSettings& font);

// The code of a block: each line's raw content, joined with line feeds.
[[nodiscard]] kf::Text codeBlockText(const std::vector<ItemNodePtr>& nodes);

// The code with only its font: the rendered family when it applies, else the monospaced
// system font, at the rendered size.
[[nodiscard]] formatting::AttributedText plainAttributedCode(const kf::Text& code,
                                                             const CodeFontSettings& font);

// "Code block: " and the code.
[[nodiscard]] kf::Text codeBlockAccessibilityLabel(kf::TextView code);

// What the card's header shows: nothing unless there is a name or a non-empty label.
struct CodeBlockHeader {
  std::optional<kf::Text> title;  // the name in capitals, on the left
  std::optional<kf::Text> label;  // the language, on the right
  [[nodiscard]] bool isShown() const { return title.has_value() || label.has_value(); }
  // Space above the code: 0 under a header, 12 without one.
  [[nodiscard]] double codeTopPadding() const { return isShown() ? 0 : 12; }
};
// `label` is the given hint, else the detected language.
[[nodiscard]] CodeBlockHeader codeBlockHeader(const std::optional<kf::Text>& name,
                                              const std::optional<kf::Text>& label);

// What the highlight task calls; thread-safe (called off the main thread).
class CodeHighlighter {
 public:
  virtual ~CodeHighlighter() = default;
  [[nodiscard]] virtual std::optional<kf::Text> detectLanguage(kf::TextView code) const = 0;
  [[nodiscard]] virtual bool isKnownLanguage(kf::TextView language) const = 0;
  [[nodiscard]] virtual std::vector<highlighting::CodeHighlightSegment> highlight(
      kf::TextView code, kf::TextView language) const = 0;
};
// The shared highlighting engine.
[[nodiscard]] const CodeHighlighter& engineCodeHighlighter();

// The state of one code block view: the last stored highlight and its key, and the language
// detection found. The view shows the stored highlight only while its key is the current one,
// else the plain code; the task detects and highlights off the main thread and stores its result
// only when the key it was made for is still the view's current key. Main thread.
class CodeHighlightModel : public std::enable_shared_from_this<CodeHighlightModel> {
 public:
  struct Services {
    const CodeHighlighter* highlighter = nullptr;        // none: the shared engine
    const formatting::FontCatalog* catalog = nullptr;    // required
    const themes::SystemColors* systemColors = nullptr;  // none: the shared table
  };
  explicit CodeHighlightModel(Services services);

  // What the code area shows for `code` under the current `key`.
  [[nodiscard]] formatting::AttributedText displayed(const kf::Text& code, uint64_t key,
                                                     const CodeFontSettings& font) const;
  [[nodiscard]] const std::optional<kf::Text>& detectedLanguage() const { return detected_; }
  [[nodiscard]] uint64_t cachedKey() const { return cachedKey_; }

  struct Request {
    kf::Text code;
    std::optional<kf::Text> language;  // the given hint; none: detect
    uint64_t key = 0;
    CodeFontSettings font;
  };
  // Starts the task for `request`, cancelling the one before. `currentKey` is asked after the
  // work: the result is stored only when it still gives `request.key`. The theme is read on the
  // main thread when the result is built.
  kf::TaskHandle start(Request request, std::shared_ptr<const themes::Theme> theme,
                       std::function<uint64_t()> currentKey);
  void cancel();

  // The stored highlight or the detected language changed.
  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }

 private:
  Services services_;
  std::optional<formatting::AttributedText> cached_;
  uint64_t cachedKey_ = 0;
  std::optional<kf::Text> detected_;
  kf::TaskHandle task_;
  sigc::signal<void()> changed_;
};

}  // namespace kestrow::rendered
