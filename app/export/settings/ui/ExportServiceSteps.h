#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <sigc++/connection.h>

#include "app/export/settings/ExportDestinationSetupModel.h"
#include "app/export/settings/ExportServiceSetupModel.h"

namespace kestrow::exporting::ui {

class ExportRadioCard;
class ExportStyledTextField;

// The deeplink field of a text-only Craft destination and, while the text reads as a Craft
// deeplink, the space and folder it names and a button that clears it.
class ExportCraftDeeplinkSection : public Gtk::Box {
 public:
  explicit ExportCraftDeeplinkSection(std::shared_ptr<ExportDestinationSetupModel> model);
  ~ExportCraftDeeplinkSection() override;
  void refresh();

  [[nodiscard]] ExportStyledTextField& field() { return *field_; }
  [[nodiscard]] const Gtk::Label& spaceId() const { return spaceId_; }
  [[nodiscard]] const Gtk::Box& folderRow() const { return folderRow_; }
  [[nodiscard]] const Gtk::Label& folderId() const { return folderId_; }
  [[nodiscard]] Gtk::Button& clearButton() { return clear_; }
  [[nodiscard]] const Gtk::Box& details() const { return details_; }

 private:
  std::shared_ptr<ExportDestinationSetupModel> model_;
  ExportStyledTextField* field_ = nullptr;
  Gtk::Box details_{Gtk::Orientation::VERTICAL, 4};
  Gtk::Label spaceId_;
  Gtk::Box folderRow_{Gtk::Orientation::HORIZONTAL, 4};
  Gtk::Label folderId_;
  Gtk::Button clear_;
  sigc::connection changed_;
};

// The two Craft mode cards: "Text only" and "With images".
class ExportCraftModeChooser : public Gtk::Box {
 public:
  explicit ExportCraftModeChooser(std::shared_ptr<ExportServiceSetupModel> services);
  ~ExportCraftModeChooser() override;
  void refresh();
  [[nodiscard]] ExportRadioCard& textOnly() { return *textOnly_; }
  [[nodiscard]] ExportRadioCard& withImages() { return *withImages_; }

 private:
  std::shared_ptr<ExportServiceSetupModel> services_;
  ExportRadioCard* textOnly_ = nullptr;
  ExportRadioCard* withImages_ = nullptr;
  sigc::connection changed_;
};

// The body of one Notion, Craft or Todoist setup step: its explanations, fields, links and
// the connection check or sign-in. Follows both models.
class ExportServiceStepContent : public Gtk::Box {
 public:
  ExportServiceStepContent(SetupStepContent content,
                           std::shared_ptr<ExportServiceSetupModel> services);
  ~ExportServiceStepContent() override;
  void refresh();

  // Whether this widget draws the step kind.
  [[nodiscard]] static bool draws(SetupStepContent content);

 private:
  void buildNotionIntegration();
  void buildNotionSecret();
  void buildNotionConnection();
  void buildNotionParentPage();
  void buildTodoistSignIn();
  void buildCraftEndpoint();
  void buildCraftAPIKey();
  void buildCraftDeeplink();
  void addCaption(const kf::Text& text);
  [[nodiscard]] bool stepDone() const;

  SetupStepContent content_;
  std::shared_ptr<ExportServiceSetupModel> services_;
  // The fields, shown again when changed elsewhere (never while typed into).
  std::vector<std::function<void()>> refreshFields_;
  Gtk::Box* savedBadge_ = nullptr;
  Gtk::Button* checkConnection_ = nullptr;
  Gtk::Spinner* checkSpinner_ = nullptr;
  Gtk::Label* checkLabel_ = nullptr;
  Gtk::Label* checkResult_ = nullptr;
  Gtk::Button* disconnect_ = nullptr;
  Gtk::Box* signInRow_ = nullptr;
  Gtk::Button* signIn_ = nullptr;
  Gtk::Spinner* signInSpinner_ = nullptr;
  Gtk::Label* signInLabel_ = nullptr;
  Gtk::Button* cancelSignIn_ = nullptr;
  Gtk::Label* signInError_ = nullptr;
  std::vector<sigc::connection> connections_;
};

}  // namespace kestrow::exporting::ui
