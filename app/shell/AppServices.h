#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Expected.h"
#include "platform/base/Text.h"

// What the application-wide objects need of services that the window and automation areas
// provide. Each is a small interface so the container and the delegate can be built and tested
// before those areas exist; an area plugs its object in when it is built.
namespace kestrow::shell {

// The identity of a window, as the window system gives it; 0 names no window.
using WindowId = std::uintptr_t;

// Executes inbound "kestrow:" URLs and opens files handed to the application. Main thread.
class UrlActionHandling {
 public:
  virtual ~UrlActionHandling() = default;
  // Runs the action the URL names; the handler answers the calling application itself.
  virtual void handle(const std::string& url) = 0;
  // Opens each file in order: a note of the vault is selected, another file is previewed.
  virtual void openFiles(const std::vector<std::filesystem::path>& files) = 0;

 protected:
  UrlActionHandling() = default;
};

// The editor of one window, as the container sees it when it flushes at quit and when it asks
// which note a window shows. Main thread.
class EditorSession {
 public:
  virtual ~EditorSession() = default;
  // The vault path of the note open in the editor, if any.
  [[nodiscard]] virtual std::optional<kf::Text> noteVaultPath() const = 0;
  // The window the editor is shown in (0 when it is in none).
  [[nodiscard]] virtual WindowId window() const = 0;
  // Writes what the editor still holds back (a pending rename, the body). A failure is
  // returned with its message so the caller can say which note was not written.
  [[nodiscard]] virtual kf::Expected<void, std::string> flushPendingChanges() = 0;
  // Stores the open note's selection and scroll offset in the session state.
  virtual void recordSessionState() = 0;

 protected:
  EditorSession() = default;
};

// The rename service's pending link rewrite, which must run before anything else is flushed.
class PendingRenameFlushing {
 public:
  virtual ~PendingRenameFlushing() = default;
  virtual void flushPendingPropagation() = 0;

 protected:
  PendingRenameFlushing() = default;
};

}  // namespace kestrow::shell
