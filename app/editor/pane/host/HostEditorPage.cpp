/*
 * Carries the pane's and the markup editor's page calls to the window's editor host. The host is
 * held weakly and locked for each call: without it, commands are dropped and mirror reads give
 * empty or zero values. Document loads and text replacements go through the translator, which owns
 * the mirrors, while title, editability, selection and find calls go straight to the bridge.
 */
#include "app/editor/pane/host/HostEditorPage.h"

#include <utility>

#include "app/editor/bridge/BridgeEditEventTranslator.h"
#include "app/editor/bridge/EditorBridgeCommands.h"
#include "app/editor/host/BridgeEditorHost.h"

namespace kestrow::editor {

HostEditorPage::HostEditorPage(std::weak_ptr<BridgeEditorHost> host) : host_(std::move(host)) {}

const kf::Text& HostEditorPage::mirrorText() const {
  // The function returns a reference, so the fallback needs static storage to remain valid after
  // the return.
  static const kf::Text none;
  // The host owns the translator, and the window keeps the host while the editor reads this.
  const auto host = host_.lock();
  return host ? host->translator().mirrorText().text() : none;
}

// The spans are a copy, so they stay usable after the host is released. No host gives an empty
// list.
std::vector<PageSpan> HostEditorPage::mirrorSelection() const {
  std::vector<PageSpan> spans;
  const auto host = host_.lock();
  if (!host) return spans;
  for (const auto& range : host->translator().selectionMirror().ranges()) {
    spans.push_back({.location = range.location, .length = range.length});
  }
  return spans;
}

double HostEditorPage::mirrorScrollTop() const {
  const auto host = host_.lock();
  // With no host the mirror reads as 0.
  return host ? host->translator().viewportMirror().scrollTop : 0;
}

void HostEditorPage::setEditableBox(bool editable) {
  // Updates the host's own record only; the page learns of it from `setEditable`, which callers
  // pair with this.
  if (const auto host = host_.lock()) host->editable = editable;
}

void HostEditorPage::setNoteTitle(const kf::Text& title) {
  if (const auto host = host_.lock()) host->bridge().setNoteTitle(title);
}

void HostEditorPage::setEditable(bool editable) {
  if (const auto host = host_.lock()) host->bridge().setEditable(editable);
}

void HostEditorPage::resetDocumentServices() {
  const auto host = host_.lock();
  if (!host) return;
  // Each service is optional and is reset on its own, so a missing one does not stop those after
  // it.
  if (host->spellingMarkDispatcher) host->spellingMarkDispatcher->reset();
  if (host->mediaValidityProjector) host->mediaValidityProjector->reset();
  if (host->autocompleteDispatcher) host->autocompleteDispatcher->reset();
}

void HostEditorPage::loadDocument(const kf::SharedText& text,
                                  const std::vector<PageSpan>& ranges, double scrollOffset) {
  const auto host = host_.lock();
  if (!host) return;
  std::vector<SelectionSpan> spans;
  spans.reserve(ranges.size());
  for (const auto& range : ranges) {
    spans.push_back({.location = range.location, .length = range.length});
  }
  // The ranges go with the text and the scroll offset in one call, so the page gets them as one
  // load. The two `nullopt` arguments leave the optional values between them unset.
  host->translator().loadDocument(text, spans, std::nullopt, std::nullopt, scrollOffset);
}

void HostEditorPage::setDoc(const kf::SharedText& text) {
  // Takes the translator's path because `mirrorText` is read from there, and the next text
  // comparison depends on it.
  if (const auto host = host_.lock()) host->translator().setDoc(text);
}

void HostEditorPage::setSelection(const std::vector<PageAnchorHead>& ranges, int64_t mainIndex) {
  const auto host = host_.lock();
  if (!host) return;
  std::vector<SelectionRange> records;
  records.reserve(ranges.size());
  for (const auto& range : ranges) records.push_back({.anchor = range.anchor, .head = range.head});
  // Ranges keep their order in the conversion, so `mainIndex` still points at the same one; the
  // bridge takes it as a double.
  host->bridge().setSelection(records, static_cast<double>(mainIndex));
}

void HostEditorPage::scrollEditorToY(double y) {
  if (const auto host = host_.lock()) host->scrollEditorToY(y);
}

void HostEditorPage::invokeConfigurableCommand(const std::string& commandId) {
  if (const auto host = host_.lock()) host->invokeConfigurableCommand(commandId);
}

void HostEditorPage::setFindQuery(const kf::Text& query, bool caseSensitive) {
  if (const auto host = host_.lock()) host->bridge().setFindQuery(query, caseSensitive);
}

void HostEditorPage::findNextMatch() {
  if (const auto host = host_.lock()) host->bridge().findNextMatch();
}

void HostEditorPage::findPreviousMatch() {
  if (const auto host = host_.lock()) host->bridge().findPreviousMatch();
}

void HostEditorPage::setFindResultsHandler(std::function<void(int64_t, int64_t)> handler) {
  // The host has one slot for this handler: a new one replaces the last, and an empty one ends the
  // reports.
  if (const auto host = host_.lock()) host->onFindResultsChanged = std::move(handler);
}

}  // namespace kestrow::editor
