#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window/WindowServices.h"

namespace kestrow::window {

// The window's render host while no rendered pane is mounted: it keeps the note the window
// activated (so the window's bookkeeping of the active note holds) but has no live rendered
// notes, no document and no rendered text. Main thread only.
class PlaceholderRenderHost final : public WindowRenderHost {
 public:
  PlaceholderRenderHost() = default;

  [[nodiscard]] std::vector<std::shared_ptr<editor::NoteRenderInstance>> aliveInstances()
      const override {
    return {};
  }
  [[nodiscard]] std::shared_ptr<editor::NoteRenderInstance> activeRenderInstance() const override {
    return nullptr;
  }
  [[nodiscard]] std::optional<kf::Text> activeVaultPath() const override { return activePath_; }
  void setVaultSettings(const vault::VaultSettings&) override {}
  void reloadActiveFromVault() override {}
  [[nodiscard]] kf::Task<void> reloadActiveFromVaultNow() override { co_return; }
  void reloadActiveFromParsedNote() override {}
  void mediaChanged(const std::filesystem::path&) override {}
  void dropInactiveInstances() override {}
  void activateRenderInstance(const kf::Text& vaultPath, const shell::Dependencies&,
                              const std::optional<ScrollRestore>&) override {
    activePath_ = vaultPath;
  }
  void setSessionState(std::weak_ptr<editor::NoteSessionState>) override {}
  void setNoteModel(std::weak_ptr<editor::NoteModel>) override {}
  void seedScrollRestore(const ScrollRestore&) override {}
  void captureScrollPositionNow() override {}
  [[nodiscard]] std::shared_ptr<const document::DocumentNode> activeDocument() const override {
    return nullptr;
  }
  void hotkeyScroll(double) override {}
  void beginHoldScroll(int64_t) override {}
  void endHoldScroll() override {}
  [[nodiscard]] std::optional<std::string> renderedMarkdown() const override {
    return std::nullopt;
  }
  [[nodiscard]] std::optional<std::string> renderedHTML() const override { return std::nullopt; }
  void noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) override {
    if (activePath_ == oldPath) activePath_ = newPath;
  }

 private:
  std::optional<kf::Text> activePath_;
};

}  // namespace kestrow::window
