#include "app/window/WindowCommands.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "app/window/MainWindowActions.h"
#include "platform/base/Text.h"

namespace kestrow::window {

using shortcuts::AppAction;

std::vector<AppAction> editorCommandActions() {
  const auto& all = shortcuts::allAppActions();
  std::vector<AppAction> commands;
  bool inRange = false;
  for (const AppAction action : all) {
    if (action == AppAction::insertLineBelow) inRange = true;
    if (inRange) commands.push_back(action);
    if (action == AppAction::scrollRenderedDown) break;
  }
  return commands;
}

double zoomedInFontSize(double size) {
  const double next = size + 1;
  return next > maximumZoomFontSize ? maximumZoomFontSize : next;
}

double zoomedOutFontSize(double size) {
  const double next = size - 1;
  return next <= minimumZoomFontSize ? minimumZoomFontSize : next;
}

std::optional<ZoomStep> zoomStepOf(AppAction action) {
  switch (action) {
    case AppAction::zoomIn:
      return ZoomStep::renderedIn;
    case AppAction::zoomOut:
      return ZoomStep::renderedOut;
    case AppAction::zoomInEditor:
      return ZoomStep::editorIn;
    case AppAction::zoomOutEditor:
      return ZoomStep::editorOut;
    default:
      return std::nullopt;
  }
}

void applyZoom(ZoomPaletteActions& zoom, ZoomStep step) {
  switch (step) {
    case ZoomStep::renderedIn:
      zoom.setRenderedFontSize(zoomedInFontSize(zoom.renderedFontSize()));
      break;
    case ZoomStep::renderedOut:
      zoom.setRenderedFontSize(zoomedOutFontSize(zoom.renderedFontSize()));
      break;
    case ZoomStep::editorIn:
      zoom.setEditorFontSize(zoomedInFontSize(zoom.editorFontSize()));
      break;
    case ZoomStep::editorOut:
      zoom.setEditorFontSize(zoomedOutFontSize(zoom.editorFontSize()));
      break;
  }
}

std::string windowActionName(AppAction action) {
  const std::string_view raw = shortcuts::rawValue(action);
  std::string name;
  name.reserve(raw.size() + 8);
  for (size_t i = 0; i < raw.size(); ++i) {
    const auto c = static_cast<unsigned char>(raw[i]);
    if (std::isupper(c) != 0) {
      // A new word starts at a capital after a lower-case letter or digit ("savePDF": one
      // word "pdf").
      const bool afterWordEnd =
          i > 0 && (std::islower(static_cast<unsigned char>(raw[i - 1])) != 0 ||
                    std::isdigit(static_cast<unsigned char>(raw[i - 1])) != 0);
      if (afterWordEnd) name.push_back('-');
      name.push_back(static_cast<char>(std::tolower(c)));
    } else {
      name.push_back(static_cast<char>(c));
    }
  }
  return name;
}

namespace {

bool isToggle(AppAction action) {
  switch (action) {
    case AppAction::toggleRenderedPane:
    case AppAction::toggleTextPane:
    case AppAction::browseNotes:
    case AppAction::showSettings:
    case AppAction::showCheatSheet:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<WindowActionSpec> windowActionSpecs() {
  std::vector<WindowActionSpec> specs;
  for (const AppAction action : shortcuts::allAppActions()) {
    if (shortcuts::isGlobal(action) || action == AppAction::showMainWindow) continue;
    specs.push_back(
        {.name = windowActionName(action),
         .command = action,
         .kind = isToggle(action) ? WindowActionKind::toggle : WindowActionKind::plain});
  }
  specs.push_back({.name = std::string(formatEditorCommandActionName),
                   .command = std::nullopt,
                   .kind = WindowActionKind::stringParameter});
  specs.push_back({.name = std::string(goBackActionName),
                   .command = std::nullopt,
                   .kind = WindowActionKind::plain});
  return specs;
}

std::vector<MenuSpec> windowMenuBar(const std::optional<MenuItemSpec>& updateCommand) {
  const auto item = [](AppAction action) {
    return MenuItemSpec{.label = kf::toUtf8(shortcuts::title(action)),
                        .detailedAction = "win." + windowActionName(action),
                        .command = action};
  };
  std::vector<MenuSpec> bar{
      {.label = "File",
       .sections = {{item(AppAction::newNote)},
                    {item(AppAction::exportNote), item(AppAction::printNote), item(AppAction::savePDF)},
                    {item(AppAction::showSettings)},
                    {{.label = "Quit", .detailedAction = "app.quit", .command = std::nullopt}}}},
      {.label = "Edit",
       .sections = {{item(AppAction::copySource), item(AppAction::copyRendered),
                     item(AppAction::pasteAsTable), item(AppAction::pasteAndMatchStyle)},
                    {item(AppAction::findInText), item(AppAction::findNext),
                     item(AppAction::findPrevious)}}},
      {.label = "View",
       .sections = {{{.label = "Command Palette…",
                      .detailedAction = "win." + windowActionName(AppAction::showCommandPalette),
                      .command = AppAction::showCommandPalette},
                     item(AppAction::showCheatSheet)},
                    {item(AppAction::browseNotes)},
                    {item(AppAction::toggleRenderedPane),
                     item(AppAction::toggleTextPane),
                     {.label = "Appearance",
                      .detailedAction =
                          "win." + windowActionName(AppAction::toggleAppearanceControls),
                      .command = AppAction::toggleAppearanceControls}},
                    {item(AppAction::zoomIn), item(AppAction::zoomOut),
                     item(AppAction::zoomInEditor), item(AppAction::zoomOutEditor)}}},
      {.label = "Go",
       .sections = {{{.label = "Open Note…",
                      .detailedAction = "win." + windowActionName(AppAction::showNoteSwitcher),
                      .command = AppAction::showNoteSwitcher}},
                    {{.label = "Go Back",
                      .detailedAction = "win." + std::string(goBackActionName),
                      .command = std::nullopt}},
                    {item(AppAction::previousNote), item(AppAction::nextNote)}}},
      {.label = "Note",
       .sections = {{item(AppAction::pinNote)},
                    {item(AppAction::renameNote), item(AppAction::duplicateNote),
                     item(AppAction::deleteNote)},
                    {item(AppAction::openReferenceWindow)}}},
      {.label = "Capture",
       .sections = {{{.label = "Open Text Capture",
                      .detailedAction = std::string(textCaptureActionName),
                      .command = AppAction::textCapture},
                     {.label = "Capture Clipboard",
                      .detailedAction = std::string(clipboardCaptureActionName),
                      .command = AppAction::clipboardCapture}}}},
  };
  if (updateCommand) bar.front().sections.insert(bar.front().sections.begin(), {*updateCommand});
  return bar;
}

std::optional<std::string> gtkAccelerator(const shortcuts::KeyCombo& combo,
                                          const shortcuts::KeyLayout& layout) {
  const std::optional<std::string> key = combo.keyEquivalent(layout);
  if (!key) return std::nullopt;
  std::string accelerator;
  // GTK's own order of modifiers, so equal combinations give equal strings.
  if ((combo.modifiers & shortcuts::modifier::shift) != 0) accelerator += "<Shift>";
  if ((combo.modifiers & shortcuts::modifier::command) != 0) accelerator += "<Control>";
  if ((combo.modifiers & shortcuts::modifier::option) != 0) accelerator += "<Alt>";
  if ((combo.modifiers & shortcuts::modifier::control) != 0) accelerator += "<Super>";
  return accelerator + *key;
}

WindowBackground windowBackground(double opacity, kf::Rgba themeBackground) {
  if (opacity < 1.0) return {.isOpaque = false, .colour = themeBackground.withAlpha(opacity)};
  return {.isOpaque = true, .colour = themeBackground};
}

std::string cssColour(const kf::Rgba& colour) {
  const auto channel = [](double value) {
    const double clamped = std::isnan(value) ? 0.0 : std::fmin(1.0, std::fmax(0.0, value));
    return static_cast<int>(std::lround(clamped * 255));
  };
  const double alpha =
      std::isnan(colour.alpha) ? 0.0 : std::fmin(1.0, std::fmax(0.0, colour.alpha));
  // to_chars, not printf: the process locale may write a decimal comma, which CSS refuses.
  char alphaText[32];
  const auto end =
      std::to_chars(alphaText, alphaText + sizeof alphaText, alpha, std::chars_format::fixed, 3);
  return "rgba(" + std::to_string(channel(colour.red)) + ", " +
         std::to_string(channel(colour.green)) + ", " + std::to_string(channel(colour.blue)) +
         ", " + std::string(alphaText, end.ptr) + ")";
}

}  // namespace kestrow::window
