/*
 * Backs the rows with three GTK services: clipboard writes, icon names for symbols and accessible
 * labels. A symbol lookup scans one constant table, and a match whose icon carries the "kestrow-"
 * prefix first makes the bundled icons known to the icon theme, so the returned name can be
 * resolved when it is drawn. That setup keeps its state in one static flag and is tried again
 * until a default display exists. The labels keep no state here: the caller owns the string that
 * remembers the last name and must pass the same one for the same widget.
 */
#include "app/rendered/rows/ui/RowWidgetsSupport.h"

#include <array>
#include <utility>

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <gtk/gtk.h>

#include "app/media/linux/PictureClipboard.h"

// Declared by hand with C linkage because no header included here provides it; the name must match
// the C symbol exactly or the program does not link.
extern "C" void kestrow_symbols_register_resource(void);

namespace kestrow::rendered::ui {

// A pasteboard made with a null display drops the copy silently, so the caller gets no sign that
// nothing was written.
void GdkPasteboard::writePlainText(std::string text) {
  if (display_) display_->get_clipboard()->set_text(text);
}

// The picture is lent as a raw pointer that may be null, and the shared pointer held by this
// parameter keeps it alive until the call returns. The text is passed on as an optional, so an
// absent text stays distinct from an empty one.
void GdkPasteboard::writeImageAndText(std::shared_ptr<const MediaPicture> image,
                                      std::optional<std::string> text) {
  if (display_) platform::writePictureAndText(display_->get_clipboard()->gobj(), image.get(), text);
}

namespace {

// The icon names of the symbols, sorted by symbol name. "kestrow-" names are our own, bundled
// with the program for symbols the desktop's icon theme has no fitting icon for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 107> symbolIcons{{
    {"alarm", "alarm-symbolic"},
    {"archivebox.fill", "folder-symbolic"},
    {"arrow.counterclockwise", "view-refresh-symbolic"},
    {"arrow.down.to.line", "go-bottom-symbolic"},
    {"arrow.forward", "mail-forward-symbolic"},
    {"arrow.turn.down.right", "go-jump-symbolic"},
    {"arrow.up.to.line", "go-top-symbolic"},
    {"bell", "preferences-system-notifications-symbolic"},
    {"bell.fill", "preferences-system-notifications-symbolic"},
    {"bolt.fill", "media-flash-symbolic"},
    {"book.fill", "accessories-dictionary-symbolic"},
    {"bookmark.fill", "user-bookmarks-symbolic"},
    {"calendar", "x-office-calendar-symbolic"},
    {"calendar.badge.clock", "document-open-recent-symbolic"},
    {"checkmark", "object-select-symbolic"},
    {"checkmark.circle.fill", "emblem-default-symbolic"},
    {"checkmark.seal.fill", "emblem-ok-symbolic"},
    {"chevron.down", "pan-down-symbolic"},
    {"chevron.left", "pan-start-symbolic"},
    {"chevron.left.forwardslash.chevron.right", "utilities-terminal-symbolic"},
    {"chevron.up", "pan-up-symbolic"},
    {"circle.fill", "media-record-symbolic"},
    {"clock.fill", "preferences-system-time-symbolic"},
    {"doc.badge.ellipsis", "document-open-symbolic"},
    {"doc.on.doc", "edit-copy-symbolic"},
    {"doc.plaintext", "text-x-generic-symbolic"},
    {"doc.text", "text-x-generic-symbolic"},
    {"doc.text.fill", "x-office-document-symbolic"},
    {"doc.text.magnifyingglass", "system-search-symbolic"},
    {"exclamationmark", "emblem-important-symbolic"},
    {"exclamationmark.octagon.fill", "dialog-error-symbolic"},
    {"exclamationmark.triangle", "dialog-warning-symbolic"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {"externaldrive", "drive-harddisk-symbolic"},
    {"eye", "view-reveal-symbolic"},
    {"eye.fill", "view-reveal-symbolic"},
    {"eye.slash", "view-conceal-symbolic"},
    {"face.smiling", "face-smile-symbolic"},
    {"film", "video-x-generic-symbolic"},
    {"film.fill", "video-x-generic-symbolic"},
    {"flag.fill", "emoji-flags-symbolic"},
    {"folder", "folder-symbolic"},
    {"gearshape", "emblem-system-symbolic"},
    {"globe", "web-browser-symbolic"},
    {"globe.badge.chevron.backward", "network-offline-symbolic"},
    {"hand.raised.fill", "kestrow-hand-raised-symbolic"},
    {"hourglass", "appointment-soon-symbolic"},
    {"hourglass.bottomhalf.filled", "appointment-soon-symbolic"},
    {"info.circle", "dialog-information-symbolic"},
    {"info.circle.fill", "dialog-information-symbolic"},
    {"keyboard", "input-keyboard-symbolic"},
    {"lightbulb.fill", "kestrow-lightbulb-symbolic"},
    {"line.3.horizontal", "list-drag-handle-symbolic"},
    {"link", "insert-link-symbolic"},
    {"list.bullet", "view-list-bullet-symbolic"},
    {"list.number", "view-list-ordered-symbolic"},
    {"lock.fill", "system-lock-screen-symbolic"},
    {"magnifyingglass", "system-search-symbolic"},
    {"mappin.and.ellipse", "mark-location-symbolic"},
    {"megaphone.fill", "kestrow-megaphone-symbolic"},
    {"minus", "list-remove-symbolic"},
    {"minus.magnifyingglass", "zoom-out-symbolic"},
    {"music.note", "audio-x-generic-symbolic"},
    {"number", "format-text-bold-symbolic"},
    {"number.square", "view-list-ordered-symbolic"},
    {"paintbrush", "color-select-symbolic"},
    {"pencil", "document-edit-symbolic"},
    {"photo", "image-x-generic-symbolic"},
    {"photo.badge.exclamationmark", "image-missing-symbolic"},
    {"photo.fill", "image-x-generic-symbolic"},
    {"photo.on.rectangle.angled", "folder-pictures-symbolic"},
    {"photo.stack", "emblem-photos-symbolic"},
    {"pin", "view-pin-symbolic"},
    {"pin.fill", "view-pin-symbolic"},
    {"play.fill", "media-playback-start-symbolic"},
    {"play.rectangle.fill", "media-playback-start-symbolic"},
    {"plus", "list-add-symbolic"},
    {"plus.circle", "list-add-symbolic"},
    {"plus.magnifyingglass", "zoom-in-symbolic"},
    {"printer", "printer-symbolic"},
    {"questionmark.circle", "dialog-question-symbolic"},
    {"questionmark.circle.fill", "dialog-question-symbolic"},
    {"questionmark.folder", "folder-symbolic"},
    {"quote.opening", "format-text-italic-symbolic"},
    {"rectangle.compress.vertical", "view-restore-symbolic"},
    {"rectangle.expand.vertical", "view-fullscreen-symbolic"},
    {"repeat", "media-playlist-repeat-symbolic"},
    {"sidebar.left", "sidebar-show-symbolic"},
    {"sidebar.right", "sidebar-show-right-symbolic"},
    {"square.and.arrow.up", "send-to-symbolic"},
    {"square.and.pencil", "document-new-symbolic"},
    {"square.stack", "view-paged-symbolic"},
    {"star.fill", "starred-symbolic"},
    {"strikethrough", "format-text-strikethrough-symbolic"},
    {"tablecells", "view-grid-symbolic"},
    {"tag", "kestrow-tag-symbolic"},
    {"tag.fill", "kestrow-tag-symbolic"},
    {"text.alignleft", "format-justify-left-symbolic"},
    {"text.bubble", "chat-message-new-symbolic"},
    {"text.insert", "insert-text-symbolic"},
    {"text.quote", "format-text-italic-symbolic"},
    {"textformat.size", "font-select-symbolic"},
    {"textformat.superscript", "format-text-rich-symbolic"},
    {"timer", "preferences-system-time-symbolic"},
    {"trash", "user-trash-symbolic"},
    {"xmark", "window-close-symbolic"},
    {"xmark.circle.fill", "edit-clear-symbolic"},
}};

// Runs its setup once per process and for the default display alone. The flag is a plain bool
// without a lock, so calls belong on GTK's main thread.
void useBundledSymbols() {
  static bool registered = false;
  if (registered) return;
  GdkDisplay* display = gdk_display_get_default();
  // Leaving before the flag is set matters: a lookup made before GTK has a display changes
  // nothing, and the next lookup of a bundled icon tries again.
  if (!display) return;
  registered = true;
  // The resource is registered before its path is added, so the icons already exist when the theme
  // looks under that path.
  kestrow_symbols_register_resource();
  gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(display),
                                   "/com/norv/Kestrow/symbols");
}

}  // namespace

// Compares whole names, case included, and stops at the first match, so the scan itself does not
// depend on the table's order. For example, "pin" gives "view-pin-symbolic" without touching the
// icon theme, "tag" gives "kestrow-tag-symbolic" after the bundled icons are set up, and a name
// missing from the table gives `fallback` unchanged.
std::string symbolIconName(std::string_view symbolName, std::string_view fallback) {
  for (const auto& [name, icon] : symbolIcons) {
    if (name != symbolName) continue;
    // Without this call the theme would not know the bundled name. When there is no display yet
    // the name is still returned, though the theme has not been extended.
    if (icon.starts_with("kestrow-")) useBundledSymbols();
    return std::string(icon);
  }
  return std::string(fallback);
}

// The views point at string literals in the constant table, so they stay valid after the returned
// vector is gone. They come in table order.
std::vector<std::string_view> knownSymbolNames() {
  std::vector<std::string_view> names;
  for (const auto& entry : symbolIcons) names.push_back(entry.first);
  return names;
}

// The comparison is made on the UTF-8 form, the same form GTK receives. An empty `named` stands
// for "no label set", so a first call with no words returns without touching the widget.
void nameByShownWords(Gtk::Widget& widget, const kf::Text& words, std::string& named) {
  std::string name = kf::toUtf8(words);
  if (name == named) return;
  // Stored before the GTK call because the label is then read from `named`, and `name` is no
  // longer usable after the move.
  named = std::move(name);
  if (named.empty()) {
    // Resetting takes the property away, whereas updating it with an empty string would leave the
    // widget with an explicit empty label.
    gtk_accessible_reset_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL);
  } else {
    // The call takes a variable list of property and value pairs, and the closing -1 ends it;
    // without it GTK would read past the arguments.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   named.c_str(), -1);
  }
}

}  // namespace kestrow::rendered::ui
