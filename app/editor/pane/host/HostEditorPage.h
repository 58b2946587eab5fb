#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/editor/pane/EditorPaneModel.h"
#include "app/editor/pane/MarkupEditor.h"

namespace kestrow::editor {

class BridgeEditorHost;

// The window's editor host as the markup editor and the pane's find wiring see it. Holds the
// host weakly: once the window dropped it, reads answer an empty page and calls do nothing.
class HostEditorPage : public MarkupEditorPage, public FindPage {
 public:
  explicit HostEditorPage(std::weak_ptr<BridgeEditorHost> host);

  [[nodiscard]] const kf::Text& mirrorText() const override;
  [[nodiscard]] std::vector<PageSpan> mirrorSelection() const override;
  [[nodiscard]] double mirrorScrollTop() const override;
  void setEditableBox(bool editable) override;
  void setNoteTitle(const kf::Text& title) override;
  void setEditable(bool editable) override;
  void resetDocumentServices() override;
  void loadDocument(const kf::SharedText& text, const std::vector<PageSpan>& ranges,
                    double scrollOffset) override;
  void setDoc(const kf::SharedText& text) override;
  void setSelection(const std::vector<PageAnchorHead>& ranges, int64_t mainIndex) override;
  void scrollEditorToY(double y) override;
  void invokeConfigurableCommand(const std::string& commandId) override;

  void setFindQuery(const kf::Text& query, bool caseSensitive) override;
  void findNextMatch() override;
  void findPreviousMatch() override;
  void setFindResultsHandler(std::function<void(int64_t, int64_t)> handler) override;

 private:
  std::weak_ptr<BridgeEditorHost> host_;
};

}  // namespace kestrow::editor
