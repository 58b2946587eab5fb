/*
 * Lays out a settings page over borrowed services and keeps its controls in step with them. The
 * constructor settles the services, builds the widgets, loads the styles and connects the signals
 * last, since the handlers use the widget pointers without checking them. Most rows read and write
 * the store directly, and storeChanged brings them up to date when the store reports a change. The
 * automatic-check row differs: its value belongs to the updater and is mirrored in
 * autoUpdateChecks_. Changes to the update checker arrive at refreshUpdateButton, which works out
 * the button's title and animation afresh.
 */
#include "app/settings/general/ui/GeneralSettingsPanel.h"

#include <utility>

#include <gtkmm/cssprovider.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/image.h>
#include <gtkmm/linkbutton.h>

#include "app/settings/general/UpdateChecker.h"
#include "app/settings/general/ui/AcknowledgementsView.h"
#include "app/settings/general/ui/ShimmerBorderButton.h"
#include "app/settings/ui/SettingsCss.h"
#include "app/settings/ui/SettingsSection.h"
#include "app/settings/ui/SettingsToggle.h"
#include "app/shell/BackgroundNetworkPolicy.h"
#include "app/shell/CheckForUpdatesViewModel.h"
#include "app/shell/DiagnosticsCoordinator.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "platform/base/Defaults.h"

namespace kestrow::settings::ui {

namespace {

using shell::BackgroundNetworkPolicy;

constexpr std::string_view applicationIconName = "com.norv.Kestrow";

// Single line and no ellipsis: the name and version keep their full width instead of being
// shortened when space is tight.
Gtk::Label* headerLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_single_line_mode(true);
  label->set_ellipsize(Pango::EllipsizeMode::NONE);
  label->add_css_class(cssClass);
  return label;
}

}  // namespace

GeneralSettingsPanel::GeneralSettingsPanel(Inputs inputs)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 16), inputs_(std::move(inputs)) {
  set_name("general-settings");
  set_margin_start(24);
  set_margin_end(24);
  // Both pointers are settled before any widget is built, so the code below can use them without a
  // null check. The store has no such default and must be given.
  if (!inputs_.networkPolicy) inputs_.networkPolicy = &BackgroundNetworkPolicy::shared();
  if (!inputs_.diagnostics) inputs_.diagnostics = &shell::DiagnosticsCoordinator::shared();
  // The starting point for crashReportsChanged, which acts when the setting differs from this
  // value. Reading it here means that opening the page neither starts nor stops reporting.
  sendCrashReports_ = storedBool(BackgroundNetworkPolicy::sendCrashReportsKey, false);

  append(*makeHeader());
  append(*makeNetworkSection());
  // Two things may be absent: the function, and the widget it returns. Either way the page goes
  // straight on to the acknowledgements.
  if (inputs_.makeAutomationSection) {
    if (Gtk::Widget* automation = inputs_.makeAutomationSection()) append(*automation);
  }
  auto* closing = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
  acknowledgements_ = Gtk::make_managed<AcknowledgementsView>(inputs_.resources, inputs_.theme);
  closing->append(*acknowledgements_);
  append(*closing);

  css_ = Gtk::CssProvider::create();
  Gtk::StyleContext::add_provider_for_display(get_display(), css_,
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Needs css_, so it comes after the provider is created.
  applyCss();

  // Connected after the sections are made, because storeChanged dereferences networkColumn_ and
  // networkMaster_, and refreshUpdateButton dereferences updateButton_. The connections are kept
  // because a lambda that captures this is not disconnected by sigc++ when the panel goes away.
  connections_.push_back(inputs_.store->changed.connect(
      [this](const std::string& key) { storeChanged(key); }));
  if (UpdateChecker* checker = inputs_.updateChecker) {
    // The title and the animation depend on three separate values, so a change to any of them runs
    // the same full refresh.
    for (sigc::signal<void()>* changed :
         {&checker->updateAvailable.changed(), &checker->availableVersion.changed(),
          &checker->checkIsStale.changed()}) {
      connections_.push_back(changed->connect([this] { refreshUpdateButton(); }));
    }
  }
}

void GeneralSettingsPanel::setTheme(themes::Theme theme) {
  inputs_.theme = std::move(theme);
  applyCss();
  // The button paints its capsule itself from a colour it stores, which the style sheet cannot
  // reach, so it is handed the new colour as well.
  if (updateButton_) {
    updateButton_->setColour(
        themes::drawnColor(inputs_.theme.secondary, themes::SystemColors::shared()));
  }
}

void GeneralSettingsPanel::applyCss() {
  const auto& secondary = inputs_.theme.secondary;
  css_->load_from_data(
      ".kestrow-general-name { font-size: 1.25em; font-weight: 600; color: " +
      cssColour(inputs_.theme.renderedText, 1.0) +
      "; }\n"
      ".kestrow-general-version { font-size: 0.85em; color: " +
      cssColour(secondary, 1.0) +
      "; }\n"
      ".kestrow-privacy-link { padding: 0; min-height: 0; background: none; box-shadow: none; "
      "font-size: 0.85em; color: " +
      cssColour(secondary, 1.0) +
      "; }\n"
      ".kestrow-shimmer-button { padding: 0; min-height: 0; background: none; box-shadow: none; "
      "color: " +
      cssColour(secondary, 1.0) + "; }\n");
}

// The store and the checker are borrowed and may outlive the panel. Without the disconnects their
// next change would call into a destroyed object.
GeneralSettingsPanel::~GeneralSettingsPanel() {
  for (auto& connection : connections_) connection.disconnect();
  if (const auto display = Gdk::Display::get_default(); css_ && display) {
    Gtk::StyleContext::remove_provider_for_display(display, css_);
  }
}

// The fallback is used when the store yields no boolean for the key; a stored false is returned as
// false even where the fallback is true.
bool GeneralSettingsPanel::storedBool(std::string_view key, bool fallback) const {
  return inputs_.store->storedBool(key).value_or(fallback);
}

// Touches no widget. Rows follow through storeChanged, once the store reports the change.
void GeneralSettingsPanel::writeBool(std::string_view key, bool value) {
  inputs_.store->set(std::string(key), kf::PlistValue(value));
}

Gtk::Widget* GeneralSettingsPanel::makeHeader() {
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  header->set_margin_bottom(8);
  header->set_valign(Gtk::Align::CENTER);
  const auto display = Gdk::Display::get_default();
  // An icon name that the theme lacks would show a broken-image picture, so the icon is left out
  // and the names move to the start.
  if (display && Gtk::IconTheme::get_for_display(display)->has_icon(
                     std::string(applicationIconName))) {
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(std::string(applicationIconName));
    icon->set_pixel_size(48);
    header->append(*icon);
  }
  auto* names = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
  names->set_valign(Gtk::Align::CENTER);
  names->append(*headerLabel("Kestrow", "kestrow-general-name"));
  // A missing version and an empty one are treated alike, and the label then reads "v" followed by
  // the dash.
  const std::string version =
      inputs_.version && !inputs_.version->empty() ? *inputs_.version : "\u2013";
  names->append(*headerLabel("v" + version, "kestrow-general-version"));
  header->append(*names);
  // An empty box that takes up the spare width and so pushes the button to the far end.
  auto* space = Gtk::make_managed<Gtk::Box>();
  space->set_hexpand(true);
  header->append(*space);

  const kf::Rgba secondary =
      themes::drawnColor(inputs_.theme.secondary, themes::SystemColors::shared());
  updateButton_ = Gtk::make_managed<ShimmerBorderButton>("Check for Updates", secondary);
  updateButton_->set_valign(Gtk::Align::CENTER);
  updateButton_->set_sensitive(inputs_.updater != nullptr);
  updateButton_->signal_clicked().connect([this] {
    if (inputs_.updater) inputs_.updater->checkForUpdates();
  });
  // Staleness is brought up to date before refreshUpdateButton reads it. The checker's signals are
  // not connected yet at this point, so the direct call below is what gives the button its first
  // state.
  if (inputs_.updater && inputs_.updateChecker) {
    inputs_.updateChecker->refreshStaleness(inputs_.updater->lastUpdateCheckDate());
  }
  refreshUpdateButton();
  header->append(*updateButton_);
  return header;
}

// Title and animation are decided separately. With an update flagged and version 2.1 known, the
// title is "Update to v2.1" and the button animates. With the flag set but no version, or with
// just a stale check, it animates under the plain title. With no checker it has the plain title
// and stays still.
void GeneralSettingsPanel::refreshUpdateButton() {
  const UpdateChecker* checker = inputs_.updateChecker;
  const bool available =
      checker && checker->updateAvailable.get() && checker->availableVersion.get().has_value();
  updateButton_->setTitle(available ? "Update to v" + *checker->availableVersion.get()
                                    : "Check for Updates");
  updateButton_->setAnimate(checker &&
                            (checker->updateAvailable.get() || checker->checkIsStale.get()));
}

// Builds the master switch, the column of rows it governs and the privacy link. The order matters
// at the end: storeChanged needs the switch, the column and the rows to be in place.
Gtk::Widget* GeneralSettingsPanel::makeNetworkSection() {
  auto* section = Gtk::make_managed<SettingsSection>("Network & Privacy", std::nullopt,
                                                     std::nullopt, inputs_.theme);
  networkMaster_ = Gtk::make_managed<MasterSettingsToggle>(
      "Disable background network activity",
      "Stops all background network activity (update checks, crash reports, link previews, "
      "remote images). Actions you trigger yourself still work.",
      ToggleBinding{
          .get = [this] { return storedBool(BackgroundNetworkPolicy::masterSwitchKey, false); },
          .set =
              [this](bool disabled) {
                // The policy is given a way to read and to set the automatic check because that
                // value lives in the updater, not in the store. With no updater the reader answers
                // true, and the setter changes just the panel's own copy.
                inputs_.networkPolicy->setBackgroundNetworkDisabled(
                    disabled,
                    [this] {
                      return inputs_.updater ? inputs_.updater->automaticallyChecksForUpdates()
                                             : true;
                    },
                    [this](bool checks) { setAutoUpdateChecks(checks); });
              }},
      inputs_.theme);
  networkMaster_->set_margin_bottom(8);
  section->content().append(*networkMaster_);

  // The master switch stays outside this column. Making the column insensitive would otherwise
  // disable the one control that can turn the rows back on.
  networkColumn_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
  section->content().append(*networkColumn_);
  // Registers the row in networkRows_ as well as showing it. A row missing from that list would
  // not be refreshed or disabled with the others.
  const auto addRow = [this](std::string label, std::string help, ToggleBinding binding) {
    auto* row = Gtk::make_managed<SettingsToggle>(std::move(label), std::move(help),
                                                  std::move(binding), inputs_.theme);
    networkColumn_->append(*row);
    networkRows_.push_back(row);
    return row;
  };
  // The key is captured as a view, not copied, so its characters must outlive the row; pass a
  // constant rather than a temporary string. The fallback is what the row shows while nothing is
  // stored: on for remote media and link previews, off for crash reports.
  const auto storedRow = [this, &addRow](std::string label, std::string help,
                                         std::string_view key, bool fallback) {
    return addRow(std::move(label), std::move(help),
                  ToggleBinding{.get = [this, key, fallback] { return storedBool(key, fallback); },
                                .set = [this, key](bool on) { writeBool(key, on); }});
  };
  // Without an updater autoUpdateRow_ stays null, and setAutoUpdateChecks checks for that.
  if (inputs_.updater) {
    autoUpdateChecks_ = inputs_.updater->automaticallyChecksForUpdates();
    autoUpdateRow_ = addRow("Check for updates automatically",
                            "When disabled, check manually from the app menu.",
                            ToggleBinding{.get = [this] { return autoUpdateChecks_; },
                                          .set = [this](bool on) { setAutoUpdateChecks(on); }});
  }
  storedRow("Load remote images & videos",
            "When enabled, media URLs in notes are fetched from the internet. Remote servers can "
            "see your IP address.",
            BackgroundNetworkPolicy::allowRemoteMediaKey, true);
  storedRow("Show link previews",
            "Render preview cards for URLs on their own line, including a thumbnail and play "
            "button for videos. Each preview fetches metadata once from the destination site.",
            BackgroundNetworkPolicy::allowLinkPreviewsKey, true);
  storedRow("Send anonymous crash reports",
            "Helps fix bugs by sending crash and hang reports to the crash-reporting service. "
            "Reports contain no note content. Disabling stops collection immediately.",
            BackgroundNetworkPolicy::sendCrashReportsKey, false);

  auto* link = Gtk::make_managed<Gtk::Button>("Kestrow Privacy Policy");
  link->set_has_frame(false);
  link->set_halign(Gtk::Align::START);
  link->set_cursor("pointer");
  link->add_css_class("kestrow-privacy-link");
  link->signal_clicked().connect([this] {
    if (inputs_.openURL) inputs_.openURL(privacyPolicyURL);
  });
  section->append(*link);
  // Gives the new rows their first enabled or disabled look. Passing the master key rather than
  // the crash-report key keeps this call from reaching crashReportsChanged.
  storeChanged(std::string(BackgroundNetworkPolicy::masterSwitchKey));
  return section;
}

// Reached from the row and from the policy's setter alike. The field is set first because the
// row's getter reads it on refresh, which is how the row follows when the master switch changes
// the value.
void GeneralSettingsPanel::setAutoUpdateChecks(bool checks) {
  autoUpdateChecks_ = checks;
  if (inputs_.updater) inputs_.updater->setAutomaticallyChecksForUpdates(checks);
  if (autoUpdateRow_) autoUpdateRow_->refresh();
}

// Recomputes the state of the whole section whatever the key, so a change made elsewhere in the
// program shows here too. The key matters just for the crash-report step at the end, which runs
// after the rows are up to date.
void GeneralSettingsPanel::storeChanged(const std::string& key) {
  const bool disabled = storedBool(BackgroundNetworkPolicy::masterSwitchKey, false);
  networkColumn_->set_sensitive(!disabled);
  networkColumn_->set_opacity(disabled ? 0.5 : 1.0);
  networkMaster_->toggle().refresh();
  for (SettingsToggle* row : networkRows_) {
    // Each row says so itself too, so assistive technology reads them as unavailable.
    row->clickArea().set_sensitive(!disabled);
    row->refresh();
  }
  if (key == BackgroundNetworkPolicy::sendCrashReportsKey) crashReportsChanged();
}

// Acts on a change of value, not on each notice. If the last known value is false and the store
// now says true, reporting starts; a second notice with true returns early, so the SDK is not
// started twice in a row.
void GeneralSettingsPanel::crashReportsChanged() {
  kf::Defaults& store = inputs_.diagnostics->defaults();
  const bool send = store.storedBool(shell::DiagnosticsCoordinator::sendCrashReportsKey)
                        .value_or(false);
  if (send == sendCrashReports_) return;
  // Recorded before the calls below, so that a further notice arriving during them compares equal
  // and returns.
  sendCrashReports_ = send;
  if (send) {
    // The stored ID is removed before the start, so startSDK does not find the one from an earlier
    // period of reporting.
    store.remove(std::string(shell::DiagnosticsCoordinator::installIDKey));
    inputs_.diagnostics->startSDK();
  } else {
    inputs_.diagnostics->stopSDK();
  }
}

}  // namespace kestrow::settings::ui
