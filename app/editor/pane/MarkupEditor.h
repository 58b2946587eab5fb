#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/SharedText.h"
#include "platform/base/Text.h"

namespace kestrow::editor {

// A selection range as the view model and the mirror hold it: UTF-16 location and length.
struct PageSpan {
  int64_t location = 0;
  int64_t length = 0;
  bool operator==(const PageSpan&) const = default;
};

// A range as the page takes it: anchor and head offsets.
struct PageAnchorHead {
  double anchor = 0;
  double head = 0;
  bool operator==(const PageAnchorHead&) const = default;
};

// What the markup editor reaches of the window's editor host: the translator's mirrors of the
// page (what the page is known to hold), the host's editability record, the three services that
// must forget the old document before a replacement, and the page calls. Every call is queued by
// the bridge until the page is ready.
class MarkupEditorPage {
 public:
  virtual ~MarkupEditorPage() = default;
  [[nodiscard]] virtual const kf::Text& mirrorText() const = 0;
  [[nodiscard]] virtual std::vector<PageSpan> mirrorSelection() const = 0;
  [[nodiscard]] virtual double mirrorScrollTop() const = 0;
  virtual void setEditableBox(bool editable) = 0;
  virtual void setNoteTitle(const kf::Text& title) = 0;
  virtual void setEditable(bool editable) = 0;
  // Spelling marks, media validity and autocomplete, in this order.
  virtual void resetDocumentServices() = 0;
  // Through the translator (mirrors reset, then the page told); main index 0, no keys.
  virtual void loadDocument(const kf::SharedText& text, const std::vector<PageSpan>& ranges,
                            double scrollOffset) = 0;
  virtual void setDoc(const kf::SharedText& text) = 0;
  virtual void setSelection(const std::vector<PageAnchorHead>& ranges, int64_t mainIndex) = 0;
  virtual void scrollEditorToY(double y) = 0;
  virtual void invokeConfigurableCommand(const std::string& commandId) = 0;
};

// The formatting toggles the menu may send to the page; any other command is not the editor's.
[[nodiscard]] bool isFormattingToggle(std::string_view commandId);

// Keeps the editor page in step with the view model's text, selection, scroll offset, title and
// editability, sending only what the page does not already hold. Changes that came from the page
// were applied to the translator's mirrors before the view model saw them, so comparing with the
// mirrors is what keeps them from echoing back: there is no debounce here.
//
// The owner calls `shown` each time the editor is put on screen and the `*Changed` members from
// the view model's change signals (never for the initial values). A new MarkupEditor (a rebuilt
// view) loads the whole document again when first shown. Main thread only.
class MarkupEditor {
 public:
  struct State {
    kf::SharedText text;
    std::vector<PageSpan> selectedRanges;
    double scrollOffsetY = 0;
    kf::Text noteTitle;
    bool isEditable = true;
  };
  using StateReader = std::function<State()>;
  using PublisherHook = std::function<void()>;

  // `page` must outlive the editor; `current` reads the view model's values.
  MarkupEditor(MarkupEditorPage& page, StateReader current, PublisherHook onPublisherReady = {});

  void shown();
  void textChanged(const kf::SharedText& text);
  void editableChanged(bool editable);
  void selectionChanged(const std::vector<PageSpan>& ranges);
  void scrollOffsetChanged(double y);
  void noteTitleChanged(const kf::Text& title);
  // The menu's formatting command: toggles go to the page, anything else is ignored.
  void formatEditorCommand(std::string_view commandId);

  [[nodiscard]] bool publisherAnnounced() const { return publisherAnnounced_; }
  [[nodiscard]] bool initialStatePushed() const { return initialStatePushed_; }

 private:
  MarkupEditorPage& page_;
  StateReader current_;
  PublisherHook onPublisherReady_;
  bool publisherAnnounced_ = false;
  bool initialStatePushed_ = false;
};

// The echo rule for texts: equal code units first (the keystroke path), and only when they
// differ, equality under canonical equivalence.
[[nodiscard]] bool sameEditorText(const kf::Text& a, const kf::Text& b);
// Offsets compared as whole numbers, halves away from zero; a value that is not finite always
// counts as different (it is sent and the page clamps it).
[[nodiscard]] bool sameScrollOffset(double a, double b);

}  // namespace kestrow::editor
