/*
 * Keeps the result of update checks in observable properties and mirrors it in a settings store,
 * so a found update is still known after a restart. The constructor restores that result and drops
 * it once the running version has caught up. Later answers are carried to the main thread before
 * they change anything, and a separate query decides whether a check may run at all. The version
 * ordering used at startup is implemented here too.
 */
#include "app/settings/general/UpdateChecker.h"

#include <cstdlib>
#include <utility>

#include <glib.h>

#include "app/shell/BackgroundNetworkPolicy.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainThread.h"

namespace kestrow::settings {

namespace {

// Returns the text up to the next dot and moves `position` past that dot. For "1.10" the calls
// give "1" with position 2, then "10" with position 4, the end.
std::string_view component(std::string_view text, size_t& position) {
  const size_t end = text.find('.', position);
  const std::string_view part =
      text.substr(position, end == std::string_view::npos ? std::string_view::npos : end - position);
  position = end == std::string_view::npos ? text.size() : end + 1;
  return part;
}

bool isNumber(std::string_view part) {
  if (part.empty()) return false;
  for (const char c : part) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Expects digits only. With leading zeros stripped, the longer number is the larger, and equal
// lengths compare as text. No integer conversion means no overflow: "010" against "9" becomes two
// digits against one, giving 1.
int compareNumbers(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
  while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Runs `work` on the main thread: at once there, else from the default main context.
template <class Work>
void onMainThread(Work work) {
  if (kf::isMainThread()) {
    work();
    return;
  }
  // The closure moves to the heap because it must outlive this call. GLib deletes it through the
  // destroy callback once the source is removed, which happens after a single run.
  auto* boxed = new Work(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Work*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<Work*>(data); });
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
  size_t atA = 0;
  size_t atB = 0;
  while (atA < a.size() || atB < b.size()) {
    // The shorter version is padded with "0", so "1.2" equals "1.2.0" and comes before "1.2.1".
    std::string_view partA = atA < a.size() ? component(a, atA) : "0";
    std::string_view partB = atB < b.size() ? component(b, atB) : "0";
    int order = 0;
    if (isNumber(partA) && isNumber(partB)) {
      order = compareNumbers(partA, partB);
    } else {
      const int text = partA.compare(partB);
      order = text < 0 ? -1 : (text > 0 ? 1 : 0);
    }
    if (order != 0) return order;
  }
  return 0;
}

std::string UpdateCheckVeto::description() const {
  return "Automatic update checks are turned off while background network activity is "
         "disabled. Use Check for Updates to check manually.";
}

namespace {
// Borrowed, not owned: whoever installs a checker must replace or clear this pointer before
// destroying it.
UpdateChecker* sharedChecker = nullptr;
}

UpdateChecker* UpdateChecker::shared() { return sharedChecker; }

void UpdateChecker::setShared(UpdateChecker* checker) { sharedChecker = checker; }

UpdateChecker::UpdateChecker(kf::Defaults& standardDefaults, kf::Defaults& appDefaults,
                             std::optional<std::string> runningVersion, kf::Date now)
    : standard_(standardDefaults), app_(appDefaults), now_(now) {
  const std::optional<std::string> stored =
      standard_.stringForKey(availableVersionKey);
  const bool flag = standard_.storedBool(updateAvailableFlagKey).value_or(false);
  // Both entries are needed. If either is absent, the properties keep their defaults and the store
  // is left alone.
  if (!flag || !stored) return;
  const std::string running = runningVersion.value_or("0");
  if (compareVersions(running, *stored) < 0) {
    updateAvailable.set(true);
    availableVersion.set(*stored);
  } else {
    // Reached when the stored version is no longer newer, for instance running "2.1" with "2.1"
    // stored.
    clearAvailability();
  }
}

void UpdateChecker::didFindValidUpdate(std::string displayVersion) {
  // The closure owns the version text but holds a plain `this`, so the checker must still exist
  // when the queued call runs.
  onMainThread([this, version = std::move(displayVersion)] { markUpdateAvailable(version); });
}

void UpdateChecker::didNotFindUpdate() {
  onMainThread([this] { clearAvailability(); });
}

// An empty result means permission. An unset switch counts as off, and with it on, informationOnly
// checks are refused along with scheduled ones.
std::optional<UpdateCheckVeto> UpdateChecker::mayPerformUpdateCheck(UpdateCheckKind kind) const {
  const bool disabled =
      app_.storedBool(shell::BackgroundNetworkPolicy::masterSwitchKey).value_or(false);
  if (disabled && kind != UpdateCheckKind::userInitiated) return UpdateCheckVeto{};
  return std::nullopt;
}

void UpdateChecker::refreshStaleness(std::optional<kf::Date> lastCheck) {
  // The limit is exclusive: exactly 1209600 seconds (14 days of 86400) is not yet stale. Age is
  // measured from the time given at construction, not from the current clock.
  checkIsStale.set(!lastCheck || now_.secondsSince(*lastCheck) > staleAfterSeconds);
}

void UpdateChecker::markUpdateAvailable(std::string version) {
  updateAvailable.set(true);
  // Copied here because the same string is moved into the store last; swapping the two would
  // publish a moved-from value.
  availableVersion.set(version);
  standard_.set(std::string(updateAvailableFlagKey), kf::PlistValue(true));
  standard_.set(std::string(availableVersionKey), kf::PlistValue(std::move(version)));
}

// Also resets the stale mark, unlike markUpdateAvailable. Removing both keys makes the next start
// find nothing to restore.
void UpdateChecker::clearAvailability() {
  updateAvailable.set(false);
  availableVersion.set(std::nullopt);
  checkIsStale.set(false);
  standard_.remove(std::string(updateAvailableFlagKey));
  standard_.remove(std::string(availableVersionKey));
}

}  // namespace kestrow::settings
