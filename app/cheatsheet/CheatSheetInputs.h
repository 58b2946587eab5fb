#pragma once

#include <vector>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/cheatsheet/CheatSheetView.h"

namespace kf {
class Defaults;
}
namespace kestrow::markup {
class ParseSettings;
}
namespace kestrow::rendered {
class LocaleSettings;
class RenderSettings;
}  // namespace kestrow::rendered

namespace kestrow::cheatsheet {

// The settings the cheat sheet reads, with one signal for a change of any of them: the stored
// disabled types, callouts and prefix mapping, the parser switches, the rendered font and the
// locale settings. The theme and the live prefix mapping belong to the pane that shows the
// sheet, which takes a new snapshot when they change too.
//
// Main thread only; borrows every source, which must outlive it.
class CheatSheetInputs {
 public:
  CheatSheetInputs(kf::Defaults& store, rendered::RenderSettings& render,
                   markup::ParseSettings& parse, rendered::LocaleSettings& locale);
  ~CheatSheetInputs();
  CheatSheetInputs(const CheatSheetInputs&) = delete;
  CheatSheetInputs& operator=(const CheatSheetInputs&) = delete;

  [[nodiscard]] CheatSheetView snapshot(const markup::PrefixMapping& liveMapping,
                                        const themes::Theme& theme) const;

  // After any input changed; a redraw takes a new snapshot.
  sigc::signal<void()> changed;

 private:
  kf::Defaults& store_;
  rendered::RenderSettings& render_;
  markup::ParseSettings& parse_;
  rendered::LocaleSettings& locale_;
  std::vector<sigc::connection> connections_;
};

}  // namespace kestrow::cheatsheet
