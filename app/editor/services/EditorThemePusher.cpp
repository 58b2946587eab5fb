/*
 * Turns a theme and a window opacity into CSS texts and sends them to the page. `push` builds the
 * custom properties and the element rules, then hands both over with the dark flag in one
 * `setTheme` call. After `start`, a theme change reaches `push` through a main loop timer, while a
 * settings change reaches it directly and only if the opacity differs. Both paths share
 * `lastOpacity_`, which each push updates. `start` itself sends nothing.
 */
#include "app/editor/services/EditorThemePusher.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "app/themes/DrawnColor.h"
#include "core/themes/CodeColorMap.h"
#include "core/themes/Palette.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainThread.h"
#include "platform/base/Number.h"

namespace kestrow::editor {
namespace {

using markup::ItemType;
using themes::PlatformColor;
using themes::Theme;

// Goes through an integer so that the text has no decimals: 0.5 becomes 127.5 and then "128".
std::string component(double value) {
  return std::to_string(static_cast<long long>(std::round(value * 255)));
}

std::string alphaText(double alpha) {
  // In the C locale: a decimal comma would make the page drop the colour.
  std::string text = kf::formatFixed(alpha, 3);
  // Trailing zeros go, and then a decimal point left at the end.
  if (!text.empty() && text.back() == '0') {
    while (!text.empty() && text.back() == '0') text.pop_back();
    // The point stops the loop above, so zeros to its left survive: "1.000" becomes "1." and then
    // "1", "0.000" becomes "0", and "0.500" ends as "0.5" with no point to drop.
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text.empty() ? "0" : text;
}

// Stands in for an active line background the theme leaves out: with alpha 0 the line shows no
// tint, yet the property and the rule are still written.
const kf::Rgba clearColor{.red = 0, .green = 0, .blue = 0, .alpha = 0};

// The slot colour of the type in the theme's palette, else the given member.
PlatformColor typeColor(const Theme& theme, ItemType type, const PlatformColor& fallback) {
  return theme.color(type).value_or(fallback);
}

}  // namespace

std::string cssColorText(const kf::Rgba& color) {
  return "rgb(" + component(color.red) + " " + component(color.green) + " " +
         component(color.blue) + " / " + alphaText(color.alpha) + ")";
}

std::string cssColorText(const PlatformColor& color, const themes::SystemColors& systemColors) {
  return cssColorText(themes::drawnColor(color, systemColors));
}

double windowOpacityFromDefaults(const kf::Defaults& settings) {
  // Within the settings slider's 0.5…1, as the window itself draws it.
  const double stored = settings.storedDouble("windowOpacity").value_or(1.0);
  // The finite check comes first because std::clamp would hand NaN back. Infinity also gives 1,
  // and a stored 0.2 gives 0.5.
  return std::isfinite(stored) ? std::clamp(stored, 0.5, 1.0) : 1.0;
}

// Each property is written on every call, using a fallback where the theme leaves a colour out;
// the code token colours at the end are the exception.
ThemeTokens EditorThemePusher::themeTokens(const Theme& theme, double opacity,
                                           const themes::SystemColors& systemColors) {
  ThemeTokens tokens;
  const auto css = [&](const PlatformColor& color) { return cssColorText(color, systemColors); };
  const auto put = [&](std::string key, const PlatformColor& color) {
    tokens.insert_or_assign(std::move(key), css(color));
  };
  tokens.insert_or_assign("--kw-theme-id", kf::toUtf8(theme.id));
  put("--kw-task", typeColor(theme, ItemType::task, theme.task));
  put("--kw-highlight", typeColor(theme, ItemType::highlight, theme.highlight));
  put("--kw-quotation", typeColor(theme, ItemType::quotation, theme.quotation));
  put("--kw-bullet", typeColor(theme, ItemType::bullet, theme.bullet));
  // Numbered items have no theme member of their own and fall back to the bullet colour; in the
  // same way write-to falls back to move and footnote definitions to metadata.
  put("--kw-numbered", typeColor(theme, ItemType::numbered, theme.bullet));
  put("--kw-code", typeColor(theme, ItemType::code, theme.code));
  put("--kw-media", typeColor(theme, ItemType::media, theme.media));
  put("--kw-math", typeColor(theme, ItemType::math, theme.math));
  put("--kw-timer", typeColor(theme, ItemType::timer, theme.timer));
  put("--kw-table", typeColor(theme, ItemType::table, theme.table));
  put("--kw-move", typeColor(theme, ItemType::move, theme.move));
  put("--kw-write-to", typeColor(theme, ItemType::writeTo, theme.move));
  put("--kw-comment", typeColor(theme, ItemType::comment, theme.comment));
  put("--kw-find", typeColor(theme, ItemType::find, theme.find));
  put("--kw-find-highlight", theme.findHighlight);
  put("--kw-find-highlight-current", themes::withAlphaComponent(theme.findHighlight, 0.6));
  put("--kw-metadata", typeColor(theme, ItemType::metadata, theme.metadata));
  put("--kw-footnote-definition", typeColor(theme, ItemType::footnoteDefinition, theme.metadata));
  put("--kw-escape", theme.escape);
  put("--kw-callout", theme.comment);
  put("--kw-heading", theme.heading);
  put("--kw-delimiter", theme.delimiter);
  put("--kw-completion-success", theme.completionSuccess);
  put("--kw-completion-failure", theme.completionFailure);
  put("--kw-completion-ambiguous", theme.completionAmbiguous);
  // Resolved to plain components before it is written, since the opacity has to be worked into the
  // alpha; `put` would write the theme's colour as it is.
  kf::Rgba background = themes::drawnColor(theme.editorBackground, systemColors);
  // NaN opacity counts as opaque; std::clamp would pass it through.
  const double clamped = std::isnan(opacity) ? 1.0 : std::clamp(opacity, 0.0, 1.0);
  // Multiplied rather than replaced, so a translucent theme background stays so: alpha 0.8 at
  // opacity 0.5 is written as "0.4".
  background.alpha *= clamped;
  tokens.insert_or_assign("--kw-editor-background", cssColorText(background));
  put("--kw-editor-text", theme.editorText);
  put("--kw-editor-cursor", theme.editorCursor);
  put("--kw-selection-background", theme.selectionBackground);
  put("--kw-editor-paper-pattern", theme.paperPattern);
  put("--kw-gutter-text", theme.gutterText.value_or(theme.metadata));
  put("--kw-active-line-background", theme.activeLineBackground.value_or(clearColor));
  put("--kw-scrollbar-knob", theme.scrollbarKnob);

  // The lookup below takes the theme's token assignments and its palette as two separate tables,
  // so both are filled from the theme first.
  themes::CodeColorMap codeColors;
  for (const auto& [token, color] : theme.codeColors) codeColors.assignments.emplace(token, color);
  themes::Palette palette;
  for (auto& [id, color] : theme.palette()) {
    palette.colors.emplace(themes::PaletteSlot{.id = id}, color);
  }
  for (themes::CodeToken token : themes::allCodeTokens()) {
    // A token that resolves to no colour gets no property at all, so whoever reads these must cope
    // with a missing one.
    if (auto color = themes::colorForCodeToken(token, codeColors, palette)) {
      std::string suffix = kf::toUtf8(themes::rawValue(token));
      // Property names here use hyphens throughout: a token named "a_b" would become
      // "--kw-code-a-b".
      std::replace(suffix.begin(), suffix.end(), '_', '-');
      put("--kw-code-" + suffix, *color);
    }
  }
  return tokens;
}

// Maps each selector to its declarations. The window opacity plays no part here: tooltips and
// panels take the editor background with the theme's own alpha, not the one `themeTokens` scales.
ThemeOverrides EditorThemePusher::themeOverrides(const Theme& theme,
                                                 const themes::SystemColors& systemColors) {
  const auto css = [&](const PlatformColor& color) { return cssColorText(color, systemColors); };
  ThemeOverrides rules;
  rules["&.cm-editor .cm-cursor"] = {{"border-left-color", css(theme.editorCursor)}};
  rules["&.cm-editor .cm-gutters"] = {{"background-color", "transparent"},
                                      {"color", css(theme.gutterText.value_or(theme.metadata))},
                                      {"border", "none"}};
  rules["&.cm-editor .cm-activeLine"] = {
      {"background-color", css(theme.activeLineBackground.value_or(clearColor))}};
  // Kept clear so that the active line's colour does not extend into the gutter, which is
  // transparent too.
  rules["&.cm-editor .cm-activeLineGutter"] = {{"background-color", "transparent"}};
  // Without a focus outline in the theme the rule says "none" instead of being left out, which
  // also overrides an outline set by a weaker rule.
  rules[".cm-focused"] = {{"outline", theme.focusOutline ? "1px dotted " + css(*theme.focusOutline)
                                                         : std::string("none")}};
  rules["&.cm-editor .cm-tooltip"] = {{"background-color", css(theme.editorBackground)},
                                      {"color", css(theme.editorText)},
                                      {"border", "1px solid " + css(theme.delimiter)}};
  rules[".cm-tooltip-autocomplete > ul > li[aria-selected]"] = {
      {"background-color", css(theme.selectionBackground)}, {"color", css(theme.editorText)}};
  rules["&.cm-editor .cm-panels"] = {{"background-color", css(theme.editorBackground)},
                                     {"color", css(theme.editorText)}};
  return rules;
}

// Only stores what it is given; nothing is followed until `start`. The settings and system colours
// are held by reference and must outlive their use here.
EditorThemePusher::EditorThemePusher(std::shared_ptr<EditorBridgeCommands> bridge,
                                     ThemeProvider themeProvider, OpacityProvider opacityProvider,
                                     sigc::signal<void()>& themeChanged, kf::Defaults& settings,
                                     const themes::SystemColors& systemColors)
    : bridge_(std::move(bridge)),
      themeProvider_(std::move(themeProvider)),
      opacityProvider_(std::move(opacityProvider)),
      themeChanged_(themeChanged),
      settings_(settings),
      systemColors_(systemColors) {}

// The connected slot captures `this`, and a sigc::connection does not disconnect when it is
// destroyed, so a later emission would otherwise call into a dead pusher.
EditorThemePusher::~EditorThemePusher() { themeConnection_.disconnect(); }

// Sends without comparing with what was sent before; the callers decide whether a push is due.
void EditorThemePusher::push(const Theme& theme, double opacity) {
  kf::assertMain();
  // Two tallies keep the cost of building the texts apart from the cost of handing them to the
  // bridge.
  const int64_t serializeStart = kf::uptimeNanoseconds();
  ThemeTokens tokens = themeTokens(theme, opacity, systemColors_);
  ThemeOverrides overrides = themeOverrides(theme, systemColors_);
  serializeTally_.record(serializeStart);
  const int64_t dispatchStart = kf::uptimeNanoseconds();
  bridge_->setTheme(tokens, overrides, theme.isDark);
  dispatchTally_.record(dispatchStart);
  // The opacity as given, not as clamped in `themeTokens`, because `settingsDidChange` compares it
  // with the provider's raw value.
  lastOpacity_ = opacity;
  ++pushCount_;
}

void EditorThemePusher::start() {
  kf::assertMain();
  if (hasStarted_) return;
  hasStarted_ = true;
  // Read before observing: with no value to compare, the first change of an unrelated setting
  // would cause a push.
  lastOpacity_ = opacityProvider_();
  themeConnection_ = themeChanged_.connect([this] { themeDidChange(); });
  defaultsObserver_.observe(settings_, [this] { settingsDidChange(); });
}

// Several changes before the timer fires make one push. The providers are asked when it fires, not
// here, so that push carries the latest theme and opacity.
void EditorThemePusher::themeDidChange() {
  if (themeTask_.isPending()) return;
  themeTask_ =
      kf::MainTimer(kf::mainLoopNow(), [this] { push(themeProvider_(), opacityProvider_()); });
}

// Asks for the theme only once the opacity is known to differ, so other settings cost one opacity
// read. With 0.8 sent last, a change that leaves it at 0.8 stops here, and 0.7 is pushed at once.
void EditorThemePusher::settingsDidChange() {
  const double opacity = opacityProvider_();
  if (lastOpacity_ && *lastOpacity_ == opacity) return;
  push(themeProvider_(), opacity);
}

}  // namespace kestrow::editor
