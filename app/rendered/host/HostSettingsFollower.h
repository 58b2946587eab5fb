#pragma once

#include <memory>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "app/sync/MemoryCoordinator.h"
#include "platform/base/MainLoop.h"

namespace kf {
class Defaults;
}

namespace kestrow::rendered {

class LocaleSettings;
class NoteRenderHost;
class RenderSettings;

// The stored keys outside the render and locale settings whose change alters what a rendered
// note draws: the display settings of the markup.
[[nodiscard]] const std::vector<std::string>& displaySettingKeys();

// Keeps a window's rendered notes in step with the settings and the memory they may use. A
// change of a render or locale setting that alters the built sections, or of a display setting,
// reloads the active note (`reloadAfterSettingsChange`) and drops the inactive ones (built
// under the old settings), once per main-loop turn however many keys changed. Heavy and
// critical memory trims drop the inactive notes. Borrows the host and the settings, which must
// outlive it. Main thread.
class HostSettingsFollower final : public sync::TrimmableCache {
 public:
  HostSettingsFollower(NoteRenderHost& host, RenderSettings& settings, LocaleSettings& locale,
                       kf::Defaults& defaults);
  ~HostSettingsFollower() override;
  HostSettingsFollower(const HostSettingsFollower&) = delete;
  HostSettingsFollower& operator=(const HostSettingsFollower&) = delete;

  // The note shown in the window closed (no note is open any more): its inactive notes go.
  void noteClosed();

  [[nodiscard]] std::string memoryCoordinatorTag() const override;
  void trim(sync::CacheTrimLevel level) override;

 private:
  void scheduleReload();
  void reload();

  NoteRenderHost& host_;
  std::vector<sigc::connection> connections_;
  kf::MainTimer pending_;
};

// A follower of `host` registered with the shared memory coordinator (which holds it weakly);
// the owner keeps the result for as long as the host lives.
[[nodiscard]] std::shared_ptr<HostSettingsFollower> followSettings(NoteRenderHost& host,
                                                                   RenderSettings& settings,
                                                                   LocaleSettings& locale,
                                                                   kf::Defaults& defaults);

}  // namespace kestrow::rendered
