#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shortcuts/AppAction.h"
#include "app/shortcuts/KeyCombo.h"
#include "platform/base/Rgba.h"

// The arithmetic and tables behind a main window's commands and chrome: which commands the
// window offers as actions and under what names, the font zoom steps, the background the
// window-opacity setting gives, and the corner that reveals the window controls. GTK-free.

namespace kestrow::window {

class ZoomPaletteActions;

// The editor commands the window forwards to its editor page: the actions from
// `insertLineBelow` to `scrollRenderedDown`, in declaration order.
[[nodiscard]] std::vector<shortcuts::AppAction> editorCommandActions();

// ---- Zoom.
inline constexpr double minimumZoomFontSize = 8;
inline constexpr double maximumZoomFontSize = 32;
// One point up, never above the maximum (a larger stored size drops to it).
[[nodiscard]] double zoomedInFontSize(double size);
// One point down, never below the minimum.
[[nodiscard]] double zoomedOutFontSize(double size);

enum class ZoomStep { renderedIn, renderedOut, editorIn, editorOut };
// The step of the four zoom actions; none for any other action.
[[nodiscard]] std::optional<ZoomStep> zoomStepOf(shortcuts::AppAction action);
// Changes the stored rendered or editor font size by one step.
void applyZoom(ZoomPaletteActions& zoom, ZoomStep step);

// ---- Window actions.
// How a command appears as a window action: a plain action, one that carries a Boolean state
// (menus show it checked), or one taking a string parameter.
enum class WindowActionKind { plain, toggle, stringParameter };

struct WindowActionSpec {
  // The action's name without the "win." prefix.
  std::string name;
  // The command it performs; none for the parameterised formatting action and "go-back".
  std::optional<shortcuts::AppAction> command;
  WindowActionKind kind = WindowActionKind::plain;
  bool operator==(const WindowActionSpec&) const = default;
};

// The name of the formatting action; its parameter is the command's raw value ("toggleBold").
inline constexpr std::string_view formatEditorCommandActionName = "format-editor-command";
// The action returning to the note a followed link left, with its fixed accelerator (the
// desktop's usual "back").
inline constexpr std::string_view goBackActionName = "go-back";
inline constexpr std::string_view goBackAccelerator = "<Alt>Left";

// An action's name in lower case words joined by hyphens ("toggleRenderedPane" ->
// "toggle-rendered-pane", "savePDF" -> "save-pdf", "jumpToPinnedNote3" -> "jump-to-pinned-note3").
[[nodiscard]] std::string windowActionName(shortcuts::AppAction action);

// Every window action in command order: each command that acts on one window (the global
// capture and window-raising commands are the application's), then the formatting action and
// "go-back".
// The pane, browse, settings and cheat-sheet switches carry their on/off state.
[[nodiscard]] std::vector<WindowActionSpec> windowActionSpecs();

// ---- Menus.
struct MenuItemSpec {
  std::string label;
  // "win." and the window action's name, or "app." and an application action's ("app.quit").
  std::string detailedAction;
  std::optional<shortcuts::AppAction> command;
};
struct MenuSpec {
  std::string label;
  // Items grouped in sections, drawn with separators between them.
  std::vector<std::vector<MenuItemSpec>> sections;
};
// The application's action that shows the capture bar, or hides it when it is shown.
inline constexpr std::string_view textCaptureActionName = "app.text-capture";
inline constexpr std::string_view clipboardCaptureActionName = "app.clipboard-capture";

// The window's menu bar: File, Edit, View, Go, Note and Capture menus over the window actions
// (the capture items are the application's).
// `updateCommand`, when given, opens the first menu in a section of its own.
[[nodiscard]] std::vector<MenuSpec> windowMenuBar(
    const std::optional<MenuItemSpec>& updateCommand = std::nullopt);

// A key combination as a GTK accelerator ("<Control><Shift>z"), or none when the layout has no
// key at its position.
[[nodiscard]] std::optional<std::string> gtkAccelerator(
    const shortcuts::KeyCombo& combo,
    const shortcuts::KeyLayout& layout = shortcuts::currentKeyLayout());

// ---- Opacity.
struct WindowBackground {
  bool isOpaque = true;
  kf::Rgba colour;
  bool operator==(const WindowBackground&) const = default;
};
// An opacity below 1 makes the window non-opaque with the theme's background at that alpha;
// 1 or more keeps it opaque with the theme's colour unchanged.
[[nodiscard]] WindowBackground windowBackground(double opacity, kf::Rgba themeBackground);
// The colour as a CSS value: "rgba(R, G, B, A)" with 0…255 components.
[[nodiscard]] std::string cssColour(const kf::Rgba& colour);

}  // namespace kestrow::window
