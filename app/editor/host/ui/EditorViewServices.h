#pragma once

#include <memory>

#include "app/editor/assist/Clipboard.h"
#include "app/editor/spelling/SpellCheckEngine.h"
#include "platform/base/Text.h"

using GtkWidget = struct _GtkWidget;
using GtkDropTarget = struct _GtkDropTarget;
using WebKitWebView = struct _WebKitWebView;

namespace kestrow::editor {

class BridgeEditorHost;
class EditorBridge;

namespace ui {

class SpellingMenuPopover;

// The reader of the display's clipboard (reads capped at 64 MiB); none without a display.
[[nodiscard]] std::shared_ptr<assist::Clipboard> displayClipboard();

// The process's spell checker over enchant, made on first use with the dictionaries the
// "spellCheckLanguages" setting names (the user's languages without it); shared by every editor.
[[nodiscard]] std::shared_ptr<SpellCheckEngine> processSpellCheckEngine();

// Shows why a paste was refused, as a message dialog over the window of `view`.
void showPasteRefusal(GtkWidget* view, const kf::Text& message);

// What an editor's web view adds to its host's services: Ctrl+V and Ctrl+Shift+V go through
// the host's rich-paste dispatcher (the view's own paste runs when it declines), files dropped
// onto the view are handed to the page as files (stored into the media folder, each on a media
// line of its own) instead of the view's text drop of their URLs, and the spelling menu pops up
// over the view. The paste and the spelling menu hold the host weakly; releasing this object
// ends the paste routing and the file drop. Main thread only.
class EditorViewServices {
 public:
  EditorViewServices(EditorBridge& bridge, const std::shared_ptr<BridgeEditorHost>& host);
  ~EditorViewServices();
  EditorViewServices(const EditorViewServices&) = delete;
  EditorViewServices& operator=(const EditorViewServices&) = delete;

  [[nodiscard]] const std::shared_ptr<SpellingMenuPopover>& spellingMenu() const {
    return spellingMenu_;
  }

 private:
  void installFileDrop(WebKitWebView* view);

  EditorBridge& bridge_;
  std::shared_ptr<SpellingMenuPopover> spellingMenu_;
  // Owned by the view it is added to.
  GtkDropTarget* fileDrop_ = nullptr;
  GtkWidget* fileDropView_ = nullptr;
};

}  // namespace ui
}  // namespace kestrow::editor
