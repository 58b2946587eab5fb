#pragma once

#include <memory>
#include <string>

#include <gtkmm/box.h>

#include "app/media/views/CompactRows.h"

namespace kestrow::document {
class ItemNode;
}
namespace kestrow::markup {
class PrefixMapping;
}
namespace kestrow::rendered::ui {
struct ItemViewEnvironment;
}

// The one-line rows of small previews, in fixed sizes of the system font. Main thread.
namespace kestrow::media::views::ui {

// A symbol (14 points, tertiary, 16 wide) and a name (15 points, cut in the middle).
class CompactMediaRow : public Gtk::Box {
 public:
  CompactMediaRow(const std::string& icon, const std::string& label,
                  std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment);
  // The row of a media reference.
  [[nodiscard]] static CompactMediaRow* forReference(
      std::string_view reference,
      std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment);
};

// A heading's title (17 points, semibold, cut at the tail) over a hairline, 32 points high.
class CompactHeadingRow : public Gtk::Box {
 public:
  static constexpr int height = 32;
  CompactHeadingRow(const document::ItemNode& node,
                    std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment);
};

// A directive as the user's own prefix, a space and its text, dimmed.
class CompactDirectiveRow : public Gtk::Box {
 public:
  CompactDirectiveRow(const document::ItemNode& node, const markup::PrefixMapping& mapping,
                      std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment);
};

// A metadata line as small chips: the first three pairs and "+N" for the rest, else its free
// text in italics, else nothing.
class CompactMetadataRow : public Gtk::Box {
 public:
  CompactMetadataRow(const document::ItemNode& node,
                     std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment);

  [[nodiscard]] const CompactMetadataRowValues& values() const { return values_; }

 private:
  CompactMetadataRowValues values_;
};

}  // namespace kestrow::media::views::ui
