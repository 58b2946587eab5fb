/*
 * Pushes the view model's state to the editor page, skipping text, selection and scroll values
 * that the page's mirrors already match. The first `shown` loads the whole document; later ones
 * resend only the title and editability, and other changes arrive through the `*Changed` members.
 * Title and editability have no mirror here, so they are sent unconditionally.
 */
#include "app/editor/pane/MarkupEditor.h"

#include <array>
#include <cmath>
#include <utility>

#include "platform/base/MainThread.h"
#include "platform/base/TextCompare.h"

namespace kestrow::editor {

namespace {

constexpr std::array<std::string_view, 11> formattingToggles = {
    "toggleBold",     "toggleItalic",    "toggleInlineCode", "toggleNoteLink",
    "toggleHeading",  "toggleTask",      "toggleCompletion", "toggleBullet",
    "toggleNumbered", "toggleQuotation", "toggleHighlight"};

}  // namespace

bool isFormattingToggle(std::string_view commandId) {
  for (const auto toggle : formattingToggles) {
    if (toggle == commandId) return true;
  }
  return false;
}

bool sameEditorText(const kf::Text& a, const kf::Text& b) { return kf::textEqual(a, b); }

bool sameScrollOffset(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  // std::round rounds halves away from zero.
  return std::round(a) == std::round(b);
}

MarkupEditor::MarkupEditor(MarkupEditorPage& page, StateReader current,
                           PublisherHook onPublisherReady)
    : page_(page), current_(std::move(current)), onPublisherReady_(std::move(onPublisherReady)) {}

void MarkupEditor::shown() {
  kf::assertMain();
  // The hook runs once, and before the state is read, so whatever it changes in the view model is
  // part of the first load.
  if (!publisherAnnounced_) {
    publisherAnnounced_ = true;
    if (onPublisherReady_) onPublisherReady_();
  }
  const State state = current_();
  page_.setNoteTitle(state.noteTitle);
  page_.setEditableBox(state.isEditable);
  page_.setEditable(state.isEditable);
  if (!initialStatePushed_) {
    initialStatePushed_ = true;
    // The services drop their state for the old document before the new text arrives;
    // `textChanged` keeps the same order.
    page_.resetDocumentServices();
    page_.loadDocument(state.text, state.selectedRanges, state.scrollOffsetY);
  }
}

void MarkupEditor::textChanged(const kf::SharedText& text) {
  // Returning before the reset matters: text that came from the page must not clear the services'
  // state for a document that stays.
  if (sameEditorText(text.text(), page_.mirrorText())) return;
  page_.resetDocumentServices();
  page_.setDoc(text);
}

void MarkupEditor::editableChanged(bool editable) {
  page_.setEditableBox(editable);
  page_.setEditable(editable);
}

void MarkupEditor::selectionChanged(const std::vector<PageSpan>& ranges) {
  // Order matters: the same ranges in another order are another main selection.
  if (ranges == page_.mirrorSelection()) return;
  std::vector<PageAnchorHead> converted;
  converted.reserve(ranges.size());
  for (const auto& range : ranges) {
    // Location 3 with length 4 becomes anchor 3 and head 7. The head is at the range's end, as a
    // span carries no direction.
    converted.push_back({.anchor = static_cast<double>(range.location),
                         .head = static_cast<double>(range.location + range.length)});
  }
  // Main index 0 makes the first range the main selection.
  page_.setSelection(converted, 0);
}

void MarkupEditor::scrollOffsetChanged(double y) {
  // Offsets 9.6 and 10.4 both round to 10, so nothing is sent; 10.5 rounds to 11 and is.
  if (sameScrollOffset(y, page_.mirrorScrollTop())) return;
  page_.scrollEditorToY(y);
}

void MarkupEditor::noteTitleChanged(const kf::Text& title) { page_.setNoteTitle(title); }

void MarkupEditor::formatEditorCommand(std::string_view commandId) {
  if (isFormattingToggle(commandId)) page_.invokeConfigurableCommand(std::string(commandId));
}

}  // namespace kestrow::editor
