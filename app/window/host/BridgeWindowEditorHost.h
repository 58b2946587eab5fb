#pragma once

#include <functional>
#include <memory>

#include "app/editor/EditorCollaborators.h"
#include "app/editor/host/BridgeEditorHost.h"
#include "app/window/WindowServices.h"

namespace kestrow::window {

// The window's real editor page host (editor::BridgeEditorHost) as the editor view model and
// the window use it: the page host with its services for the view model's deliveries, the
// scroll command and the prefix-mapping switch for the window. Keeps the host alive. Main
// thread only.
class BridgeWindowEditorHost final : public WindowEditorHost {
 public:
  explicit BridgeWindowEditorHost(std::shared_ptr<editor::BridgeEditorHost> host);
  ~BridgeWindowEditorHost() override;
  BridgeWindowEditorHost(const BridgeWindowEditorHost&) = delete;
  BridgeWindowEditorHost& operator=(const BridgeWindowEditorHost&) = delete;

  [[nodiscard]] std::shared_ptr<editor::EditorPageHost> pageHost() override;
  void scrollEditorTo(int64_t line) override;
  void replacePrefixMapping(const markup::PrefixMapping& mapping) override;
  // Gives the page's view the keyboard focus first (set by the window's view), then selects
  // the page's title field.
  void focusTitle() override;
  void pasteText(const kf::Text& text) override;
  void invokeConfigurableCommand(const std::string& commandID) override;
  void pastePlainText() override;

  [[nodiscard]] const std::shared_ptr<editor::BridgeEditorHost>& host() const { return host_; }

  // Moves the keyboard focus to the page's view; none: the focus stays where it is.
  std::function<void()> focusPage;

 private:
  std::shared_ptr<editor::BridgeEditorHost> host_;
  std::shared_ptr<editor::EditorPageHost> pageHost_;
};

// The host's arguments from the window's prefix mapping and providers.
[[nodiscard]] editor::BridgeEditorHost::Arguments editorHostArguments(
    const markup::PrefixMapping& mapping, EditorHostProviders providers);

// Builds the real host over the page connection `environment` gives at that moment (called once
// per host: the inbound stream can be taken once). `created` is told the new host, for the
// window's pane to reach it.
[[nodiscard]] EditorHostFactory makeBridgeEditorHostFactory(
    std::function<editor::EditorHostEnvironment()> environment,
    std::function<void(const std::shared_ptr<BridgeWindowEditorHost>&)> created = {});

}  // namespace kestrow::window
