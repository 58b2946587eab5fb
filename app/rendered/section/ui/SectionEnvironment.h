#pragma once

#include <memory>
#include <optional>

#include "app/rendered/pane/PaneEnvironment.h"
#include "app/rendered/section/CategoryGroupModel.h"
#include "app/rendered/section/SectionServices.h"
#include "core/markup/PrefixMapping.h"

namespace kf {
class Defaults;
class NotificationCenter;
}  // namespace kf

namespace kestrow::themes {
struct Theme;
}

namespace kestrow::rendered::ui {

struct RichBlockServices;
struct RenderServices;

// What the section, heading and group views draw with, beyond their section or group: the
// pane's context and the services a click reaches. Views hold it by shared_ptr; the borrowed
// pointers must outlive every view built with it.
struct SectionEnvironment {
  RenderContext context;
  // The store of "calloutDefinitions"; none: the application's settings store.
  kf::Defaults* defaults = nullptr;
  // Where copies go; none: copies are dropped.
  CopyPasteboard* pasteboard = nullptr;
  // Where task toggles are posted; none: the application's centre.
  kf::NotificationCenter* notifications = nullptr;
  // Finds the completion that completed a task, over the whole note.
  NodeAtLine nodeAtLine;
  // Builds rich-text blocks and callout lines; none: they are drawn as plain text.
  std::shared_ptr<const RichBlockServices> richBlocks;
  // Code blocks, tables and the inline-timer tick; none: code and tables are drawn as lines.
  std::shared_ptr<const RenderServices> services;
  // What `prefixMapping` read.
  mutable std::optional<markup::PrefixMapping> readPrefixMapping;

  [[nodiscard]] const themes::Theme& theme() const;
  [[nodiscard]] double fontSize() const;
  [[nodiscard]] CopyFormat copyFormat() const;
  // `defaults`, else the application's settings store.
  [[nodiscard]] kf::Defaults& settingsStore() const;
  // The callout definitions stored in `settingsStore`, else the two built-in ones.
  [[nodiscard]] markup::CalloutStore calloutStore() const;
  // The user's prefix mapping, stored in `defaults` (none: the application's store), read on
  // first use and kept while the environment lives: views may hold on to it. A new mapping
  // parses the note again, and the pane builds its views in a new environment.
  [[nodiscard]] const markup::PrefixMapping& prefixMapping() const;
  [[nodiscard]] kf::NotificationCenter& notificationCenter() const;
};

}  // namespace kestrow::rendered::ui
