#pragma once

#include <functional>
#include <memory>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>
#include <gtkmm/spinner.h>

#include "app/export/settings/ExportSetupOptions.h"

// The setup screen's "More Options" card and its footer. Main thread.
namespace kestrow::exporting::ui {

class ExportMediaSection;
class ExportMetadataSection;
class ExportTaskOptionsSection;
class ExportUlyssesAuthorizeRow;

// A header button naming what the options cover, opening (with a 0.15 s slide) onto the cards
// that apply to the preset: Media, Options, Metadata, Tools, then the preset's note.
class ExportMoreOptionsCard : public Gtk::Box {
 public:
  explicit ExportMoreOptionsCard(std::shared_ptr<ExportSetupOptionsModel> options);
  void refresh();

  [[nodiscard]] Gtk::Button& header() { return header_; }
  [[nodiscard]] const Gtk::Label& summary() const { return *summary_; }
  [[nodiscard]] Gtk::Revealer& contents() { return revealer_; }
  [[nodiscard]] ExportMediaSection* media() const { return media_; }
  [[nodiscard]] ExportMetadataSection* metadata() const { return metadata_; }
  [[nodiscard]] Gtk::Button* copyCalloutCSS() const { return copyCSS_; }

 private:
  void buildContents();

  std::shared_ptr<ExportSetupOptionsModel> options_;
  Gtk::Button header_;
  Gtk::Image* chevron_ = nullptr;
  Gtk::Label* summary_ = nullptr;
  Gtk::Revealer revealer_;
  // The preset the cards were built for: a Craft destination switching mode gets the other's.
  std::optional<interchange::ExportPreset> builtFor_;
  ExportMediaSection* media_ = nullptr;
  ExportTaskOptionsSection* taskOptions_ = nullptr;
  ExportMetadataSection* metadata_ = nullptr;
  Gtk::Button* copyCSS_ = nullptr;
  Gtk::Image* copyIcon_ = nullptr;
  Gtk::Label* copyLabel_ = nullptr;
  ExportUlyssesAuthorizeRow* ulysses_ = nullptr;
};

// The progress sentence, "Send Test Note" and "Done" (both waiting for the required steps), and
// under them the last test result, green when it begins with "Sent.", else red.
class ExportSetupFooter : public Gtk::Box {
 public:
  ExportSetupFooter(std::shared_ptr<ExportSetupOptionsModel> options, std::function<void()> onDone);
  void refresh();

  [[nodiscard]] const Gtk::Label& progress() const { return progress_; }
  [[nodiscard]] Gtk::Button& sendTest() { return sendTest_; }
  [[nodiscard]] Gtk::Button& done() { return done_; }
  [[nodiscard]] const Gtk::Label& result() const { return result_; }

 private:
  std::shared_ptr<ExportSetupOptionsModel> options_;
  std::function<void()> onDone_;
  Gtk::Label progress_;
  Gtk::Button sendTest_;
  bool showingSpinner_ = false;
  Gtk::Button done_;
  Gtk::Label result_;
};

}  // namespace kestrow::exporting::ui
