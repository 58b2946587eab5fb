/*
 * Gives every window the same two process-wide objects, the window requests and the editor
 * tracking. Both look the capture service up through the app delegate's environment when they are
 * called, so a call made before there is an environment does nothing with the service. The
 * tracking passes each report straight on, while the requests keep one forwarding connection,
 * renewed when a call finds another service.
 */
#include "app/window/ui/ProgramQuickCapture.h"

#include <sigc++/connection.h>

#include "app/capture/QuickCaptureService.h"
#include "app/commands/SettingsOpenRouter.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppEnvironment.h"
#include "app/window/CaptureInsertionForwarding.h"

namespace kestrow::window::ui {

namespace {

std::shared_ptr<capture::QuickCaptureService> applicationCaptureService() {
  const auto delegate = shell::AppDelegate::shared();
  const auto environment = delegate ? delegate->environment() : nullptr;
  return environment ? environment->quickCaptureService() : nullptr;
}

class ServiceCaptureTracking final : public CaptureEditorTracking {
 public:
  void setPrefixMapping(const markup::PrefixMapping& mapping) override {
    if (const auto service = applicationCaptureService()) service->setPrefixMapping(mapping);
  }
  void setCurrentNoteTitle(const kf::Text& title) override {
    if (const auto service = applicationCaptureService()) service->setCurrentNoteTitle(title);
  }
  void editorDidOpenNote(const kf::Text& vaultPath, const kf::Text& title) override {
    if (const auto service = applicationCaptureService()) {
      service->editorDidOpenNote(vaultPath, title);
    }
  }
  void editorDidCloseNote(const std::optional<kf::Text>& vaultPath) override {
    if (const auto service = applicationCaptureService()) service->editorDidCloseNote(vaultPath);
  }
};

}  // namespace

std::shared_ptr<WindowRequests> programWindowRequests() {
  static const auto requests = [] {
    auto made = std::make_shared<WindowRequests>();
    // The settings request is the router's: the menus set it there, a window consumes it here.
    auto& router = commands::SettingsOpenRouter::shared().pendingShowSettings;
    // Copied before connecting, so a request set earlier is not lost. After that each side's
    // change is set on the other.
    made->pendingShowSettings.set(router.get());
    router.changed().connect([&router, weak = std::weak_ptr(made)] {
      if (const auto live = weak.lock()) live->pendingShowSettings.set(router.get());
    });
    // The handler sits in a signal of the object it reads, so it holds a raw pointer: a shared one
    // would make the object own itself.
    made->pendingShowSettings.changed().connect(
        [&router, raw = made.get()] { router.set(raw->pendingShowSettings.get()); });
    return made;
  }();
  static std::weak_ptr<capture::QuickCaptureService> bound;
  static sigc::connection connection;
  // Checked on every call, unlike the setup above, which runs once. An expired `bound` differs
  // from any new service, and the old connection goes first so that one insertion is not forwarded
  // twice.
  if (const auto service = applicationCaptureService(); service && bound.lock() != service) {
    connection.disconnect();
    bound = service;
    connection = forwardCaptureInsertions(requests, service);
  }
  return requests;
}

std::shared_ptr<CaptureEditorTracking> programCaptureTracking() {
  static const auto tracking = std::make_shared<ServiceCaptureTracking>();
  return tracking;
}

}  // namespace kestrow::window::ui
