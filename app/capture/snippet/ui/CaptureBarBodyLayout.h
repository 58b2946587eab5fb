#pragma once

#include <functional>
#include <optional>

#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include "app/capture/snippet/CaptureBarBodyHeights.h"
#include "platform/base/Rgba.h"

namespace kestrow::capture::ui {

// The capture bar's body: the snippet, the input and the match preview row stacked at the top
// of the height offered (at most 680 wide, centred), the height shared among them by
// `shareCaptureBarHeight`. Each piece is cut to its share: the snippet shows its bottom, next
// to the input, the other two their top. A one-pixel seam, inset 16 on both sides, goes under
// a shown snippet when `seamColor` is set. The offered height is told to `onHostHeightChange`
// from an idle, once per new value. The children are owned by the layout. Main thread.
class CaptureBarBodyLayout : public Gtk::Widget {
 public:
  struct Preferences {
    double inputPreferredHeight = 0;
    double snippetPreferredHeight = 0;
    double previewRowMaxHeight = 0;
    bool operator==(const Preferences&) const = default;
  };

  CaptureBarBodyLayout(Preferences preferences, std::optional<kf::Rgba> seamColor,
                       std::function<void(double)> onHostHeightChange, Gtk::Widget& snippet,
                       Gtk::Widget& input, Gtk::Widget& previewRow);
  ~CaptureBarBodyLayout() override;

  void setPreferences(Preferences preferences);
  void setSeamColor(std::optional<kf::Rgba> color);

  // The shares of the last allocation.
  [[nodiscard]] const CaptureBarBodyHeights& shares() const { return shares_; }
  [[nodiscard]] bool isSeamShown() const { return seamColor_ && shares_.snippet > 0; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  // Unparents the children once: at dispose, or in the destructor when never disposed.
  void releaseChildren();
  struct Frame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
  };
  void snapshotClipped(Gtk::Widget& child, const Frame& frame,
                       const Glib::RefPtr<Gtk::Snapshot>& snapshot);

  Preferences preferences_;
  std::optional<kf::Rgba> seamColor_;
  std::function<void(double)> onHostHeightChange_;
  Gtk::Widget& snippet_;
  Gtk::Widget& input_;
  Gtk::Widget& previewRow_;
  CaptureBarBodyHeights shares_;
  Frame snippetFrame_;
  Frame inputFrame_;
  Frame previewFrame_;
  Frame seamFrame_;
  std::optional<double> toldHeight_;
  std::optional<double> pendingHeight_;
  sigc::connection idle_;
  bool childrenReleased_ = false;
};

}  // namespace kestrow::capture::ui
