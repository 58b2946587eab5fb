/*
 * Produces the text of a rendered code block, first plain and then coloured. The highlight key
 * ties the steps together: it is computed from the code, hint, theme and fonts, displayed()
 * compares it with the stored one, and start() runs a task for it. That task detects and
 * highlights on a worker thread, then returns to the main thread to build the styled text and
 * store it with its key. Until a stored key matches, the plain code is shown.
 */
#include "app/rendered/blocks/CodeBlock.h"

#include <bit>

#include "app/rendered/blocks/HighlightedCodeText.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "app/themes/Theme.h"
#include "core/document/ItemNode.h"
#include "core/highlighting/CodeHighlightEngine.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Hasher.h"
#include "platform/base/L10n.h"

namespace kestrow::rendered {

// Copies the values out, so a request already started keeps the fonts it was made with when the
// settings change later.
CodeFontSettings CodeFontSettings::from(const RenderSettings& settings) {
  return {.renderedFontSize = settings.renderedFontSize.get(),
          .useContentSpecificFonts = settings.useContentSpecificFonts.get(),
          .renderedFontFamily = settings.renderedFontFamily.get()};
}

std::optional<std::string> CodeFontSettings::codeFamily() const {
  if (useContentSpecificFonts || renderedFontFamily.empty()) return std::nullopt;
  return renderedFontFamily;
}

namespace {

// Two sizes feed the same number only when they are the same double, so 15 and 15.5 give different
// keys. -0 equals 0 but has its sign bit set, hence the replacement.
uint64_t doubleBits(double value) {
  // 0 and -0 hash alike.
  return std::bit_cast<uint64_t>(value == 0 ? 0.0 : value);
}

}  // namespace

uint64_t codeColorSignature(const themes::Theme& theme) {
  // Named system colours are looked up in a light table of their own, whatever the desktop
  // shows now: the key must not change when only the appearance does.
  const themes::SystemColors light;
  const CodeTokenColors colors(theme);
  kf::Hasher outer;
  for (themes::CodeToken token : themes::allCodeTokens()) {
    const std::optional<themes::PlatformColor> color = colors.color(token);
    if (!color) {
      // A token without a colour still contributes a value. If it were skipped, moving a colour
      // from one token to its neighbour could leave the signature unchanged.
      outer.combineUInt(0);
      continue;
    }
    const kf::Rgba drawn = themes::drawnColor(*color, light);
    // The four components are folded into one number first, so each token adds exactly one value
    // to the outer hash.
    kf::Hasher nested;
    for (double component : {drawn.red, drawn.green, drawn.blue, drawn.alpha}) {
      nested.combineUInt(std::bit_cast<uint64_t>(component));
    }
    outer.combineUInt(nested.finish());
  }
  return outer.finish();
}

uint64_t highlightKey(kf::TextView code, const std::optional<kf::Text>& language,
                      const themes::Theme& theme, const CodeFontSettings& font) {
  kf::Hasher hasher;
  hasher.combineText(code);
  hasher.combineOptional(language,
                         [](kf::Hasher& h, const kf::Text& text) { h.combineText(text); });
  hasher.combineText(theme.id);
  // The colours are hashed beside the id, so a theme that keeps its id but changes a token colour
  // still gets a new key.
  hasher.combineUInt(codeColorSignature(theme));
  hasher.combineUInt(doubleBits(font.renderedFontSize));
  hasher.combineBool(font.useContentSpecificFonts);
  // With content-specific fonts on, codeFamily() gives none and the family has no effect, so a
  // change of family alone keeps the stored highlight usable.
  if (!font.useContentSpecificFonts) hasher.combineBytes(font.renderedFontFamily);
  return hasher.finish();
}

kf::Text codeBlockText(const std::vector<ItemNodePtr>& nodes) {
  kf::Text code;
  for (size_t i = 0; i < nodes.size(); ++i) {
    // The feed goes between lines and not after the last one: items "a" and "b" give two lines
    // with no trailing feed.
    if (i > 0) code += u'\n';
    code += nodes[i]->contentRawText();
  }
  return code;
}

formatting::AttributedText plainAttributedCode(const kf::Text& code, const CodeFontSettings& font) {
  formatting::Font plain{.kind = formatting::FontKind::monospacedSystem,
                         .size = font.renderedFontSize};
  if (auto family = font.codeFamily()) {
    plain = {.kind = formatting::FontKind::named, .family = *family, .size = font.renderedFontSize};
  }
  return formatting::AttributedText(code, {.font = plain});
}

kf::Text codeBlockAccessibilityLabel(kf::TextView code) {
  return kf::trf("Code block: %@", "Accessibility label of a code block; %@ is its code",
                 kf::Text(code));
}

CodeBlockHeader codeBlockHeader(const std::optional<kf::Text>& name,
                                const std::optional<kf::Text>& label) {
  CodeBlockHeader header;
  if (name) header.title = kf::upperDefault(*name);
  // An empty label is dropped, since its mere presence would make isShown() true and take away the
  // padding of 12 above the code.
  if (label && !label->empty()) header.label = label;
  return header;
}

namespace {

// Holds no state and asks the shared engine on each call, so one instance can serve many models.
class EngineCodeHighlighter final : public CodeHighlighter {
 public:
  std::optional<kf::Text> detectLanguage(kf::TextView code) const override {
    return highlighting::CodeHighlightEngine::shared().detectLanguage(code);
  }
  bool isKnownLanguage(kf::TextView language) const override {
    return highlighting::CodeHighlightEngine::shared().supports(language);
  }
  std::vector<highlighting::CodeHighlightSegment> highlight(kf::TextView code,
                                                            kf::TextView language) const override {
    return highlighting::CodeHighlightEngine::shared().highlight(code, language);
  }
};

struct FoundHighlight {
  std::optional<kf::Text> language;
  std::vector<highlighting::CodeHighlightSegment> segments;
};

// Off the main thread: the hint or the detected language, and its segments when the
// highlighter knows it.
FoundHighlight findHighlight(const CodeHighlighter& highlighter, const kf::Text& code,
                             const std::optional<kf::Text>& hint,
                             const kf::CancellationToken& token) {
  FoundHighlight result;
  // A given hint wins even when the highlighter does not know it: detection is skipped and the
  // segments stay empty.
  result.language = hint ? hint : highlighter.detectLanguage(code);
  // Detection may have been slow, so a task cancelled meanwhile skips the second costly call. The
  // caller checks for cancellation too and discards this partial result.
  if (token.isCancelled()) return result;
  if (result.language && highlighter.isKnownLanguage(*result.language)) {
    result.segments = highlighter.highlight(code, *result.language);
  }
  return result;
}

}  // namespace

const CodeHighlighter& engineCodeHighlighter() {
  // Lives until the program ends, so the raw pointer a model keeps to it stays valid.
  static const EngineCodeHighlighter highlighter;
  return highlighter;
}

CodeHighlightModel::CodeHighlightModel(Services services) : services_(services) {
  // Only these two services have a fallback. The catalog is dereferenced when a highlight is
  // built, so the caller must supply it.
  if (services_.highlighter == nullptr) services_.highlighter = &engineCodeHighlighter();
  if (services_.systemColors == nullptr) services_.systemColors = &themes::SystemColors::shared();
}

formatting::AttributedText CodeHighlightModel::displayed(const kf::Text& code, uint64_t key,
                                                         const CodeFontSettings& font) const {
  // The optional is tested first because cachedKey_ starts at 0, a number that a real key could
  // also have.
  if (cached_ && cachedKey_ == key) return *cached_;
  return plainAttributedCode(code, font);
}

// Stops the work only; the stored highlight and the detected language stay available.
void CodeHighlightModel::cancel() {
  task_.cancel();
  task_ = {};
}

kf::TaskHandle CodeHighlightModel::start(Request request,
                                         std::shared_ptr<const themes::Theme> theme,
                                         std::function<uint64_t()> currentKey) {
  // A cancelled task leaves at its next check without storing, so an older request cannot replace
  // the result of a newer one.
  task_.cancel();
  task_ = kf::spawnMain(
      weak_from_this(),
      [this, request = std::move(request), theme = std::move(theme),
       currentKey = std::move(currentKey)]() -> kf::Task<> {
        // Detection and highlighting may block (a grammar loading, the highlight.js worker),
        // so both run on a worker thread with copies of the inputs. The work is a named object,
        // not a temporary inside the co_await expression: the compiler mishandles the lifetime
        // of init-captures in such temporaries.
        auto work = [highlighter = services_.highlighter, code = request.code,
                     hint = request.language](const kf::CancellationToken& token) {
          return findHighlight(*highlighter, code, hint, token);
        };
        FoundHighlight found =
            co_await kf::onBackground(kf::TaskPriority::userInitiated, std::move(work));
        if (kf::isCurrentTaskCancelled()) co_return;
        // A request with a hint leaves the earlier detected language in place. The comparison
        // avoids a signal when detection gives the same answer again.
        if (!request.language && detected_ != found.language) {
          detected_ = found.language;
          changed_.emit();
        }
        const formatting::Font font = codeBlockFont(
            request.font.codeFamily(), request.font.renderedFontSize, *services_.catalog);
        formatting::AttributedText text = highlightedCodeText(request.code, found.segments, *theme,
                                                              font, *services_.systemColors);
        // Handlers of the signal above run synchronously and may cancel or restart, so this is
        // asked again although nothing was awaited in between.
        if (kf::isCurrentTaskCancelled()) co_return;
        // The inputs may have changed while the work ran; a result for an older key would be
        // shown as the current one, so it is dropped.
        if (currentKey && currentKey() != request.key) co_return;
        // Text and key are both set before the signal, so a handler that calls displayed() finds a
        // matching pair.
        cached_ = std::move(text);
        cachedKey_ = request.key;
        changed_.emit();
      });
  return task_;
}

}  // namespace kestrow::rendered
