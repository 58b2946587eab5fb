#pragma once

#include "app/settings/markup/ui/ContentRowView.h"
#include "core/markup/CalloutDefinition.h"

namespace kestrow::settings::ui {

// The content row of a callout: its name (a built-in's default name while its own is empty)
// and the mapping's entry "callout:" + id. Main thread.
class CalloutContentRow : public ContentRowView {
 public:
  CalloutContentRow(kf::Text calloutId, const markup::CalloutDefinition& definition,
                    ContentRowFlags flags, PrefixMappingBinding prefixMapping,
                    ContentRowActions actions, themes::Theme theme);

  [[nodiscard]] const kf::Text& calloutId() const { return calloutId_; }
  // The definition was edited: only its name shows here.
  void setDefinition(const markup::CalloutDefinition& definition);

 private:
  kf::Text calloutId_;
};

}  // namespace kestrow::settings::ui
