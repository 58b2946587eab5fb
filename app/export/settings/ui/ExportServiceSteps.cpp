#include "app/export/settings/ui/ExportServiceSteps.h"

#include <utility>

#include <gtkmm/linkbutton.h>

#include "app/export/settings/ui/ExportFormControls.h"
#include "app/export/settings/ui/ExportSetupStepBox.h"
#include "platform/base/L10n.h"

namespace kestrow::exporting::ui {

using interchange::ExportPreset;

namespace {

// Binds a field to a getter and a setter of the model, given as member pointers, such as
// apiEndpoint with setApiEndpoint. Once the model is gone the field reads as empty and its writes
// are dropped. The getter returns a reference, but the closure hands out a copy made while the
// locked pointer still holds the model.
ExportTextBinding boundTo(std::weak_ptr<ExportDestinationSetupModel> weak,
                          const kf::Text& (ExportDestinationSetupModel::*get)() const,
                          void (ExportDestinationSetupModel::*set)(kf::Text)) {
  return {.get =
              [weak, get] {
                auto model = weak.lock();
                return model ? ((*model).*get)() : kf::Text();
              },
          .set =
              [weak, set](const kf::Text& text) {
                if (auto model = weak.lock()) ((*model).*set)(text);
              }};
}

// The same for the model's plain fields, chosen by their binding. A binding does not tell what a
// service keeps there: Craft's deeplink lives in vault and Notion's parent page in folder.
ExportTextBinding boundToField(std::weak_ptr<ExportDestinationSetupModel> weak,
                               PlainField::Binding binding) {
  return {.get =
              [weak, binding] {
                auto model = weak.lock();
                return model ? model->field(binding) : kf::Text();
              },
          .set =
              [weak, binding](const kf::Text& text) {
                if (auto model = weak.lock()) model->setField(binding, text);
              }};
}

// A template because the text field and the secret field have entry() and refresh() in common but
// no shared base that declares them. The closure keeps a plain pointer, so the field has to live
// as long as the list the closure goes into; the builders see to that by appending the field to
// the same step.
template <class Field>
std::function<void()> refresher(Field* field) {
  return [field] {
    if (!field->entry().has_focus()) field->refresh();
  };
}

// The row is managed, but value stays the caller's own member, so that refresh() can set its text
// later.
Gtk::Box* identifierRow(const kf::Text& caption, Gtk::Label& value) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
  row->append(*makeExportLabel(caption, {"kestrow-export-caption", "kestrow-export-secondary"}));
  value.add_css_class("kestrow-export-caption");
  value.add_css_class("kestrow-export-mono");
  // Selectable so that the user can copy the identifier.
  value.set_selectable(true);
  row->append(value);
  return row;
}

}  // namespace

// The deeplink is kept as the text the user pasted; the space and folder identifiers are read out
// of it at each refresh and stored nowhere else.
ExportCraftDeeplinkSection::ExportCraftDeeplinkSection(
    std::shared_ptr<ExportDestinationSetupModel> model)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), model_(std::move(model)) {
  set_name("craft-deeplink-section");
  field_ = Gtk::make_managed<ExportStyledTextField>(
      kf::tr("Craft Deeplink", "Setup field"),
      kf::tr("Paste a deeplink from Craft", "Setup field placeholder"),
      boundToField(model_, PlainField::Binding::vault));
  append(*field_);
  details_.set_halign(Gtk::Align::START);
  details_.append(*identifierRow(kf::tr("Space ID:", "Craft deeplink"), spaceId_));
  // Built by hand and not with identifierRow() because a link may lack a folder: refresh() then
  // has to hide the whole row, caption included, and needs folderRow_ for that.
  folderRow_.append(*makeExportLabel(kf::tr("Folder ID:", "Craft deeplink"),
                                     {"kestrow-export-caption", "kestrow-export-secondary"}));
  folderId_.add_css_class("kestrow-export-caption");
  folderId_.add_css_class("kestrow-export-mono");
  folderId_.set_selectable(true);
  folderRow_.append(folderId_);
  details_.append(folderRow_);
  append(details_);
  clear_.set_label(kf::toUtf8(kf::tr("Clear Craft deeplink", "Craft deeplink")));
  clear_.set_has_frame(false);
  clear_.set_halign(Gtk::Align::START);
  clear_.set_cursor("pointer");
  std::weak_ptr<ExportDestinationSetupModel> weak = model_;
  // The field is refreshed directly here, without the condition that refresh() puts before it, so
  // the emptied text shows in any case.
  clear_.signal_clicked().connect([this, weak] {
    if (auto model = weak.lock()) model->setField(PlainField::Binding::vault, {});
    field_->refresh();
  });
  append(clear_);
  changed_ = model_->changed.connect([this] { refresh(); });
  refresh();
}

// The model is shared and may outlive the section. Left connected, its next change would call
// refresh() on a destroyed object.
ExportCraftDeeplinkSection::~ExportCraftDeeplinkSection() { changed_.disconnect(); }

void ExportCraftDeeplinkSection::refresh() {
  if (!field_->entry().has_focus()) field_->refresh();
  const std::optional<CraftDeeplink> link =
      readCraftDeeplink(model_->field(PlainField::Binding::vault));
  // A text that cannot be read as a deeplink hides both the identifiers and the Clear button. The
  // labels then keep their old texts unseen, until the next valid link overwrites them.
  details_.set_visible(link.has_value());
  clear_.set_visible(link.has_value());
  if (!link) return;
  spaceId_.set_text(link->spaceId);
  // For a link with a space but no folder, the space identifier shows, the folder row is hidden
  // and its label is emptied.
  folderRow_.set_visible(link->folderId.has_value());
  folderId_.set_text(link->folderId.value_or(std::string()));
}

// The chooser keeps no selection of its own. A click only tells the model which preset was picked,
// and the mark moves when the setup model reports its change and refresh() asks again.
ExportCraftModeChooser::ExportCraftModeChooser(std::shared_ptr<ExportServiceSetupModel> services)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8), services_(std::move(services)) {
  set_name("craft-mode-chooser");
  set_valign(Gtk::Align::START);
  std::weak_ptr<ExportServiceSetupModel> weak = services_;
  // Makes a click handler for one preset: choose(ExportPreset::craft) returns a closure that holds
  // its own copy of the preset and of the weak pointer, so it can outlive this constructor.
  const auto choose = [weak](ExportPreset preset) {
    return [weak, preset] {
      if (auto services = weak.lock()) services->selectCraftMode(preset);
    };
  };
  textOnly_ = Gtk::make_managed<ExportRadioCard>(
      kf::tr("Text only", "Craft mode"),
      kf::tr("Works with the Craft app directly. Just paste a deeplink.", "Craft mode"), false,
      choose(ExportPreset::craft));
  withImages_ = Gtk::make_managed<ExportRadioCard>(
      kf::tr("With images", "Craft mode"),
      kf::tr("Uses Craft's API connection. Needs an endpoint URL and key.", "Craft mode"), false,
      choose(ExportPreset::craftAPI));
  // Filling the height makes the card with the shorter text as tall as its neighbour, while the
  // chooser itself keeps to the top of its space.
  for (ExportRadioCard* card : {textOnly_, withImages_}) {
    card->set_valign(Gtk::Align::FILL);
    append(*card);
  }
  changed_ = services_->setup().changed.connect([this] { refresh(); });
  refresh();
}

ExportCraftModeChooser::~ExportCraftModeChooser() { changed_.disconnect(); }

// Each card is asked for separately, so neither is marked if the model has neither mode selected.
void ExportCraftModeChooser::refresh() {
  textOnly_->setSelected(services_->craftModeSelected(ExportPreset::craft));
  withImages_->setSelected(services_->craftModeSelected(ExportPreset::craftAPI));
}

// Tells whether this class has controls for a step; a step it declines would give an empty box.
// The answers have to agree with the switch in the constructor, so a new kind of step belongs in
// both. Neither switch has a default, which lets the compiler warn about a value left out.
bool ExportServiceStepContent::draws(SetupStepContent content) {
  switch (content) {
    case SetupStepContent::notionIntegration:
    case SetupStepContent::notionSecret:
    case SetupStepContent::notionConnection:
    case SetupStepContent::notionParentPage:
    case SetupStepContent::todoistSignIn:
    case SetupStepContent::craftEndpoint:
    case SetupStepContent::craftAPIKey:
    case SetupStepContent::craftDeeplink:
      return true;
    case SetupStepContent::folderPick:
    case SetupStepContent::shortcutInstall:
      break;
  }
  return false;
}

// Runs the one builder that fits the step. Members belonging to other steps stay null, and
// refresh() goes by that, so the builder has to run before the first refresh(). Steps made of a
// field with a short note or badge close the spacing from 8 to 4.
ExportServiceStepContent::ExportServiceStepContent(
    SetupStepContent content, std::shared_ptr<ExportServiceSetupModel> services)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), content_(content), services_(std::move(services)) {
  set_halign(Gtk::Align::FILL);
  switch (content_) {
    case SetupStepContent::notionIntegration:
      buildNotionIntegration();
      break;
    case SetupStepContent::notionSecret:
      set_spacing(4);
      buildNotionSecret();
      break;
    case SetupStepContent::notionConnection:
      buildNotionConnection();
      break;
    case SetupStepContent::notionParentPage:
      set_spacing(4);
      buildNotionParentPage();
      break;
    case SetupStepContent::todoistSignIn:
      buildTodoistSignIn();
      break;
    case SetupStepContent::craftEndpoint:
      set_spacing(4);
      buildCraftEndpoint();
      break;
    case SetupStepContent::craftAPIKey:
      buildCraftAPIKey();
      break;
    case SetupStepContent::craftDeeplink:
      buildCraftDeeplink();
      break;
    case SetupStepContent::folderPick:
    case SetupStepContent::shortcutInstall:
      break;
  }
  // Both models are listened to because refresh() reads from both: the connection check and the
  // sign-in from services_, the field texts and step rows from its setup().
  connections_.push_back(services_->changed.connect([this] { refresh(); }));
  connections_.push_back(services_->setup().changed.connect([this] { refresh(); }));
  refresh();
}

// Both signals belong to models that other owners may keep alive, and both handlers capture this.
ExportServiceStepContent::~ExportServiceStepContent() {
  for (sigc::connection& connection : connections_) connection.disconnect();
}

void ExportServiceStepContent::addCaption(const kf::Text& text) {
  Gtk::Label* label =
      makeWrappingLabel(text, {"kestrow-export-caption", "kestrow-export-secondary"});
  label->set_halign(Gtk::Align::FILL);
  append(*label);
}

// Takes the answer from the setup model's own rows, at the first one with this content, so the
// step does not judge for itself. A step the model does not list counts as not done.
bool ExportServiceStepContent::stepDone() const {
  for (const SetupStepRow& row : services_->setup().stepRows()) {
    if (row.step.content == content_) return row.done;
  }
  return false;
}

void ExportServiceStepContent::buildNotionIntegration() {
  addCaption(kf::tr(
      "In Notion, open Settings → Connections → Develop or manage integrations and create an "
      "internal integration named \"Kestrow\" with Insert Content permission.",
      "Notion setup step"));
  auto* link = Gtk::make_managed<Gtk::LinkButton>(KESTROW_NOTION_INTEGRATIONS_URL,
                                                  kf::toUtf8(kf::tr("Open Notion Settings",
                                                                    "Opens Notion's integrations")));
  link->add_css_class("kestrow-export-caption");
  link->set_halign(Gtk::Align::START);
  link->set_cursor("pointer");
  std::weak_ptr<ExportServiceSetupModel> weak = services_;
  // Recorded first; returning false lets GTK open the page in the browser.
  link->signal_activate_link().connect(
      [weak] {
        if (auto services = weak.lock()) services->recordNotionIntegrationOpened();
        return false;
      },
      false);
  append(*link);
}

// The badge follows stepDone() and not the text in the field, so "Saved." appears only when the
// model counts the step as done.
void ExportServiceStepContent::buildNotionSecret() {
  // setup() gives a reference, while the closures need a weak pointer. shared_from_this() works
  // only on a model owned by a shared_ptr and throws otherwise.
  std::weak_ptr<ExportDestinationSetupModel> setup = services_->setup().shared_from_this();
  auto* field = Gtk::make_managed<ExportStyledSecureField>(
      kf::tr("Integration Secret", "Setup field"), u"ntn_...",
      boundTo(setup, &ExportDestinationSetupModel::notionToken,
              &ExportDestinationSetupModel::setNotionToken));
  refreshFields_.push_back(refresher(field));
  append(*field);
  savedBadge_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
  savedBadge_->set_name("setup-saved-badge");
  savedBadge_->set_valign(Gtk::Align::CENTER);
  savedBadge_->set_halign(Gtk::Align::START);
  Gtk::Image* tick = makeSymbol("checkmark", 10);
  tick->add_css_class("kestrow-export-done-green");
  savedBadge_->append(*tick);
  savedBadge_->append(*makeExportLabel(kf::tr("Saved.", "Notion secret stored"),
                                       {"kestrow-export-caption", "kestrow-export-semibold",
                                        "kestrow-export-done-green"}));
  append(*savedBadge_);
}

void ExportServiceStepContent::buildNotionConnection() {
  addCaption(kf::tr(
      "In Notion, open the page (or database) where exported notes should land. Open the ••• "
      "menu in the top right, choose Connections, and add Kestrow.",
      "Notion setup step"));
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  row->set_valign(Gtk::Align::CENTER);
  checkConnection_ = Gtk::make_managed<Gtk::Button>();
  checkConnection_->set_cursor("pointer");
  checkConnection_->set_halign(Gtk::Align::START);
  // Spinner and label share the button as its child, and refresh() shows one of them at a time.
  auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
  checkSpinner_ = Gtk::make_managed<Gtk::Spinner>();
  label->append(*checkSpinner_);
  checkLabel_ = Gtk::make_managed<Gtk::Label>(
      kf::toUtf8(kf::tr("Check Connection", "Notion connection check")));
  label->append(*checkLabel_);
  checkConnection_->set_child(*label);
  // Named explicitly because the label is hidden while a check runs, which would leave the button
  // without a text to read out.
  setAccessibleLabel(*checkConnection_, kf::tr("Check Connection", "Notion connection check"));
  std::weak_ptr<ExportServiceSetupModel> weak = services_;
  // Only starts the check. The result arrives later through the changed signal and is shown by
  // refresh().
  checkConnection_->signal_clicked().connect([weak] {
    if (auto services = weak.lock()) services->startNotionCheck();
  });
  row->append(*checkConnection_);
  checkResult_ = makeExportLabel({}, {"kestrow-export-caption"});
  checkResult_->set_name("notion-check-result");
  checkResult_->set_wrap(true);
  checkResult_->set_xalign(0);
  checkResult_->set_hexpand(true);
  row->append(*checkResult_);
  append(*row);
}

// The caption refers to step 3 by number, so it has to change along with the order of Notion's
// steps.
void ExportServiceStepContent::buildNotionParentPage() {
  addCaption(kf::tr(
      "In Notion, open the same page you connected in step 3 and choose Copy Link from the ••• "
      "menu in the top right, then paste it here. A database link works too: pages arrive as "
      "sub-pages, and database entries as new rows.",
      "Notion setup step"));
  auto* field = Gtk::make_managed<ExportStyledTextField>(
      kf::tr("Page or Database Link", "Setup field"), kf::toUtf16(KESTROW_NOTION_SAMPLE_PAGE_URL),
      boundToField(services_->setup().shared_from_this(), PlainField::Binding::folder));
  refreshFields_.push_back(refresher(field));
  append(*field);
}

// Both halves are built at once, and refresh() shows one of them: Disconnect while a credential is
// stored, the sign-in row while none is.
void ExportServiceStepContent::buildTodoistSignIn() {
  std::weak_ptr<ExportServiceSetupModel> weak = services_;
  disconnect_ = Gtk::make_managed<Gtk::Button>(kf::toUtf8(kf::tr("Disconnect", "Todoist sign-in")));
  disconnect_->set_halign(Gtk::Align::START);
  disconnect_->set_cursor("pointer");
  disconnect_->signal_clicked().connect([weak] {
    if (auto services = weak.lock()) services->disconnectCredential();
  });
  append(*disconnect_);

  signInRow_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  signInRow_->set_valign(Gtk::Align::CENTER);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  signIn_ = Gtk::make_managed<Gtk::Button>();
  signIn_->set_cursor("pointer");
  auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
  signInSpinner_ = Gtk::make_managed<Gtk::Spinner>();
  label->append(*signInSpinner_);
  signInLabel_ =
      Gtk::make_managed<Gtk::Label>(kf::toUtf8(kf::tr("Sign in to Todoist", "Todoist sign-in")));
  label->append(*signInLabel_);
  signIn_->set_child(*label);
  // As with the connection check, the name has to hold while the spinner stands in for the label.
  setAccessibleLabel(*signIn_, kf::tr("Sign in to Todoist", "Todoist sign-in"));
  signIn_->signal_clicked().connect([weak] {
    if (auto services = weak.lock()) services->startTodoistSignIn();
  });
  buttons->append(*signIn_);
  // A browser tab can be closed without a word: the sign-in can be given up here.
  cancelSignIn_ = Gtk::make_managed<Gtk::Button>(kf::toUtf8(kf::tr("Cancel", "Todoist sign-in")));
  cancelSignIn_->set_cursor("pointer");
  cancelSignIn_->signal_clicked().connect([weak] {
    if (auto services = weak.lock()) services->cancelTodoistSignIn();
  });
  buttons->append(*cancelSignIn_);
  column->append(*buttons);
  signInError_ =
      makeExportLabel({}, {"kestrow-export-caption", "kestrow-export-completion-failure"});
  signInError_->set_name("todoist-sign-in-error");
  signInError_->set_wrap(true);
  // The limit of two lines takes effect only with wrapping and an ellipsis both on; a longer error
  // is cut at the end of the second line.
  signInError_->set_lines(2);
  signInError_->set_ellipsize(Pango::EllipsizeMode::END);
  signInError_->set_xalign(0);
  column->append(*signInError_);
  signInRow_->append(*column);
  append(*signInRow_);
}

void ExportServiceStepContent::buildCraftEndpoint() {
  std::weak_ptr<ExportDestinationSetupModel> setup = services_->setup().shared_from_this();
  auto* field = Gtk::make_managed<ExportStyledTextField>(
      kf::tr("API Endpoint URL", "Setup field"), kf::toUtf16(KESTROW_CRAFT_SAMPLE_ENDPOINT),
      boundTo(setup, &ExportDestinationSetupModel::apiEndpoint,
              &ExportDestinationSetupModel::setApiEndpoint));
  refreshFields_.push_back(refresher(field));
  append(*field);
  // This note explains where to find both the endpoint and the key; the key's own step shows only
  // its field.
  append(*Gtk::make_managed<ExportInfoRow>(
      kf::tr("Open Craft → Imagine tab → Add API Connection. Set Permission Level to Read & "
             "Write. Paste the endpoint URL and API key from there.",
             "Craft setup step")));
}

void ExportServiceStepContent::buildCraftAPIKey() {
  std::weak_ptr<ExportDestinationSetupModel> setup = services_->setup().shared_from_this();
  auto* field = Gtk::make_managed<ExportStyledSecureField>(
      kf::tr("API Key", "Setup field"), u"craft_...",
      boundTo(setup, &ExportDestinationSetupModel::craftAPIKey,
              &ExportDestinationSetupModel::setCraftAPIKey));
  refreshFields_.push_back(refresher(field));
  append(*field);
}

// The section listens to the setup model and refreshes its own field, so nothing goes into
// refreshFields_ here.
void ExportServiceStepContent::buildCraftDeeplink() {
  append(*Gtk::make_managed<ExportCraftDeeplinkSection>(services_->setup().shared_from_this()));
  append(*Gtk::make_managed<ExportInfoRow>(
      kf::tr("Right-click any document or folder in Craft → Copy Deeplink, then paste it above.",
             "Craft setup step")));
}

// Runs at the end of construction and after each change of either model. A non-null
// checkConnection_ stands for all the widgets of the connection check and signIn_ for those of the
// sign-in, since one builder sets each group together.
void ExportServiceStepContent::refresh() {
  for (const std::function<void()>& show : refreshFields_) show();
  if (savedBadge_) savedBadge_->set_visible(stepDone());
  if (checkConnection_) {
    const bool running = services_->notionTestInProgress();
    // Whether the button can be pressed is asked apart from whether a check is running, so a
    // greyed button still shows its label unless the spinner has taken its place.
    checkConnection_->set_sensitive(services_->canCheckNotionConnection());
    checkSpinner_->set_visible(running);
    checkSpinner_->set_spinning(running);
    checkLabel_->set_visible(!running);
    const std::optional<kf::Text>& result = services_->notionTestResult();
    // Without a result the label is hidden and emptied as well, so an earlier message does not
    // linger.
    checkResult_->set_visible(result.has_value());
    checkResult_->set_text(kf::toUtf8(result.value_or(kf::Text())));
    const bool good = services_->notionTestSucceeded();
    checkResult_->remove_css_class(good ? "kestrow-export-failure" : "kestrow-export-done-green");
    checkResult_->add_css_class(good ? "kestrow-export-done-green" : "kestrow-export-failure");
  }
  if (signIn_) {
    // A stored credential comes first: only Disconnect shows, whatever the sign-in is doing.
    // Without one, a running sign-in greys the button, puts the spinner in place of its label and
    // offers Cancel; with none running, the label is back and Cancel is gone.
    const bool signedIn = services_->hasStoredCredential();
    const bool connecting = services_->todoistConnecting();
    disconnect_->set_visible(signedIn);
    signInRow_->set_visible(!signedIn);
    signIn_->set_sensitive(!connecting);
    signInSpinner_->set_visible(connecting);
    signInSpinner_->set_spinning(connecting);
    signInLabel_->set_visible(!connecting);
    cancelSignIn_->set_visible(connecting);
    // The error label sits inside signInRow_, so it is out of sight once signed in, even if the
    // model still holds an error.
    const std::optional<kf::Text>& error = services_->todoistConnectError();
    signInError_->set_visible(error.has_value());
    signInError_->set_text(kf::toUtf8(error.value_or(kf::Text())));
  }
}

}  // namespace kestrow::exporting::ui
