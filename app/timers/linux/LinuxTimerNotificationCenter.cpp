/*
 * Keeps the timer notifications still to come in a map, mirrors the map to a file, and hands each
 * one to the desktop when its wall-clock time arrives. A change a caller makes to the map is
 * followed by save() and then rearm(), so that the file and the alarm follow what memory holds.
 * The alarm's onFire leads to deliverDue(), which moves the schedule on first and calls present()
 * last. Authorization is not stored: each query asks the session bus afresh.
 */
#include "app/timers/linux/LinuxTimerNotificationCenter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <system_error>

#include <glib-unix.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include "platform/base/Fs.h"
#include "platform/base/MainThread.h"
#include "platform/base/Stream.h"

namespace kestrow::platform {

namespace {

// A fire may come a hair before the clock reads its instant.
constexpr double dueTolerance = 0.001;

std::string notificationBody(const timers::TimerNotificationContent& content) {
  // The desktop's notifications have no subtitle: it leads the body on a line of its own.
  if (content.subtitle) return *content.subtitle + "\n" + content.body;
  return content.body;
}

}  // namespace

TimerfdWallClockAlarm::TimerfdWallClockAlarm() {
  fd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  // After a failure fd_ stays negative and source_ stays 0, which arm() and the destructor both
  // test: the alarm then exists but never fires.
  if (fd_ < 0) {
    kf::Logger("TimerNotifications")
        .error("No wall-clock timer: {}", kf::pub(std::generic_category().message(errno)));
    return;
  }
  source_ = g_unix_fd_add(fd_, G_IO_IN, &TimerfdWallClockAlarm::onReady, this);
}

TimerfdWallClockAlarm::~TimerfdWallClockAlarm() {
  // The watch goes before the descriptor: it holds a raw pointer to this object and would
  // otherwise poll a closed number.
  if (source_ != 0) g_source_remove(source_);
  if (fd_ >= 0) close(fd_);
}

// With no instant the zeroed spec goes to the kernel as it is, which disarms the timer. An instant
// of 1700000000.25 becomes 1700000000 seconds and 250000000 nanoseconds.
void TimerfdWallClockAlarm::arm(std::optional<kf::Date> at) {
  if (fd_ < 0) return;
  itimerspec spec{};
  int flags = 0;
  if (at) {
    // An instant already past (or the epoch itself, which would disarm) fires at once.
    const double unix = std::max(at->unixTime(), 1.0);
    const double whole = std::floor(unix);
    spec.it_value.tv_sec = static_cast<time_t>(whole);
    spec.it_value.tv_nsec = static_cast<long>(std::min((unix - whole) * 1e9, 999'999'999.0));
    flags = TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET;
  }
  (void)timerfd_settime(fd_, flags, &spec, nullptr);
}

gboolean TimerfdWallClockAlarm::onReady(int fd, GIOCondition /*condition*/, gpointer self) {
  uint64_t expirations = 0;
  // Reading is what clears the descriptor's readiness; left unread, an expiry would make the main
  // loop call this again at once. The count itself goes unused, since deliverDue() works from the
  // clock.
  const ssize_t count = read(fd, &expirations, sizeof expirations);
  // ECANCELED: the wall clock was set; whatever is due now is looked at again.
  const bool fired =
      count == static_cast<ssize_t>(sizeof expirations) || (count < 0 && errno == ECANCELED);
  auto* alarm = static_cast<TimerfdWallClockAlarm*>(self);
  if (fired && alarm->onFire) alarm->onFire();
  return G_SOURCE_CONTINUE;
}

std::shared_ptr<LinuxTimerNotificationCenter> LinuxTimerNotificationCenter::create(
    Options options) {
  std::shared_ptr<LinuxTimerNotificationCenter> center(
      new LinuxTimerNotificationCenter(std::move(options)));
  if (center->options_.alarm) {
    // A weak pointer, because the centre owns the alarm through options_ and a strong one would
    // keep both alive for good.
    center->options_.alarm->onFire = [weak = std::weak_ptr(center)] {
      if (const auto locked = weak.lock()) locked->deliverDue();
    };
  }
  center->load();
  center->rearm();
  return center;
}

LinuxTimerNotificationCenter::LinuxTimerNotificationCenter(Options options)
    : options_(std::move(options)) {
  if (options_.application != nullptr) g_object_ref(options_.application);
  if (options_.bus != nullptr) g_object_ref(options_.bus);
}

LinuxTimerNotificationCenter::~LinuxTimerNotificationCenter() {
  if (options_.alarm) options_.alarm->onFire = nullptr;
  if (options_.application != nullptr) g_object_unref(options_.application);
  if (options_.bus != nullptr) g_object_unref(options_.bus);
}

void LinuxTimerNotificationCenter::load() {
  const auto bytes = kf::readFile(options_.pendingFile);
  if (!bytes) return;  // a missing file: nothing pending
  const auto decoded = timers::decodePendingTimerNotifications(*bytes);
  if (!decoded) {
    std::filesystem::path aside = options_.pendingFile;
    // Plain concatenation, so "timer-notifications.json" becomes
    // "timer-notifications.json.unreadable" beside it. Left under its own name, the file would be
    // replaced by the next save().
    aside += ".unreadable";
    std::error_code error;
    std::filesystem::rename(options_.pendingFile, aside, error);
    logger_.error("The pending timer notifications could not be read; the file was set aside as {}",
                  kf::pub(aside.filename().string()));
    return;
  }
  for (const auto& entry : *decoded) pending_.insert_or_assign(entry.request.identifier, entry);
}

// Writes the whole map each time, in identifier order. A failed write is only logged: the map
// stays in force for this run, and the next save that succeeds carries everything again.
void LinuxTimerNotificationCenter::save() {
  std::vector<timers::PendingTimerNotification> list;
  list.reserve(pending_.size());
  for (const auto& [identifier, entry] : pending_) list.push_back(entry);
  std::error_code error;
  std::filesystem::create_directories(options_.pendingFile.parent_path(), error);
  const auto written =
      kf::writeFileAtomically(options_.pendingFile, timers::encodePendingTimerNotifications(list));
  if (!written) {
    logger_.error("The pending timer notifications could not be written to {}",
                  kf::pub(options_.pendingFile.string()));
  }
}

// The map is ordered by identifier, not by time, so finding the earliest date takes a full scan.
// An empty map passes no date, which disarms the alarm.
void LinuxTimerNotificationCenter::rearm() {
  if (!options_.alarm) return;
  std::optional<kf::Date> earliest;
  for (const auto& [identifier, entry] : pending_) {
    if (!earliest || entry.nextFireDate < *earliest) earliest = entry.nextFireDate;
  }
  options_.alarm->arm(earliest);
}

// A fixed date is returned even when it has passed. For a daily time, a stated first occurrence of
// 09:00 counts at 08:59 but not from 09:00 sharp, when nextDailyOccurrence() is asked instead. A
// request with neither kind of trigger gives nothing, which add() reports as an error.
std::optional<kf::Date> LinuxTimerNotificationCenter::firstFireDate(
    const timers::TimerNotificationRequest& request) const {
  if (request.trigger.fireDate) return request.trigger.fireDate;
  if (!request.trigger.dailyTime) return std::nullopt;
  const kf::Date now = options_.clock->now();
  // The scheduler's first occurrence, unless it has passed meanwhile.
  if (const auto stated = timers::requestFireDate(request)) {
    const kf::Date first = kf::Date::fromUnix(*stated);
    if (first > now) return first;
  }
  return timers::nextDailyOccurrence(*request.trigger.dailyTime, now, options_.calendar());
}

kf::Task<kf::Expected<void, timers::TimerNotificationError>> LinuxTimerNotificationCenter::add(
    timers::TimerNotificationRequest request) {
  // Checked before anything changes: a refused request leaves an earlier one of the same
  // identifier, the file and the alarm as they were.
  const auto first = firstFireDate(request);
  if (!first) {
    co_return kf::unexpected(timers::TimerNotificationError{"the request has no time to fire at"});
  }
  std::string identifier = request.identifier;
  pending_.insert_or_assign(std::move(identifier),
                            timers::PendingTimerNotification{std::move(request), *first});
  save();
  rearm();
  co_return kf::Expected<void, timers::TimerNotificationError>{};
}

kf::Task<void> LinuxTimerNotificationCenter::removePendingNotificationRequests(
    std::vector<std::string> identifiers) {
  if (identifiers.empty()) co_return;
  bool changed = false;
  for (const auto& identifier : identifiers) changed |= pending_.erase(identifier) > 0;
  if (!changed) co_return;
  save();
  rearm();
}

kf::Task<void> LinuxTimerNotificationCenter::removeAllPendingNotificationRequests() {
  const bool hadAny = !pending_.empty();
  pending_.clear();
  // A file an earlier run left stays until something replaces it.
  if (hadAny || std::filesystem::exists(options_.pendingFile)) save();
  rearm();
  co_return;
}

kf::Task<std::vector<timers::TimerNotificationRequest>>
LinuxTimerNotificationCenter::pendingNotificationRequests() {
  std::vector<timers::TimerNotificationRequest> list;
  list.reserve(pending_.size());
  for (const auto& [identifier, entry] : pending_) list.push_back(entry.request);
  co_return list;
}

// The reply callback knows nothing of the centre: it sends the answer into a stream on which this
// coroutine waits, so the main loop keeps running meanwhile. A stream that ends without an answer
// counts as no server.
kf::Task<bool> LinuxTimerNotificationCenter::serverIsPresent() {
  if (options_.bus == nullptr) co_return false;
  auto [answers, sender] = kf::makeStream<bool>();
  // The call's user data: owned by the reply callback, which GIO calls exactly once.
  auto kept = std::make_unique<kf::StreamSender<bool>>(sender);
  g_dbus_connection_call(
      options_.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", notificationServerName), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<kf::StreamSender<bool>> reply(
            static_cast<kf::StreamSender<bool>*>(data));
        GVariant* value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        // GVariant writes a gboolean, which is an int, for "b"; a C++ bool would be too small to
        // receive it.
        gboolean owned = FALSE;
        if (value != nullptr) {
          g_variant_get(value, "(b)", &owned);
          g_variant_unref(value);
        }
        // Sent after a failed call too, where owned is still FALSE, so an error reads as no
        // server.
        reply->send(owned != FALSE);
      },
      kept.release());
  const auto answer = co_await answers.next();
  co_return answer.value_or(false);
}

kf::Task<timers::TimerNotificationAuthorization>
LinuxTimerNotificationCenter::authorizationStatus() {
  co_return (co_await serverIsPresent()) ? timers::TimerNotificationAuthorization::authorized
                                         : timers::TimerNotificationAuthorization::denied;
}

kf::Task<kf::Expected<bool, timers::TimerNotificationError>>
LinuxTimerNotificationCenter::requestAuthorization(unsigned /*options*/) {
  co_return co_await serverIsPresent();
}

kf::Task<void> LinuxTimerNotificationCenter::setNotificationCategories(
    std::vector<timers::TimerNotificationCategory> categories) {
  // Held in memory only and looked up when a notification is shown, so a request loaded from the
  // file gets the buttons set in this run.
  categories_ = std::move(categories);
  co_return;
}

void LinuxTimerNotificationCenter::deliverDue() {
  kf::assertMain();
  const kf::Date now = options_.clock->now();
  // Copies, because the loop after the sort changes pending_ and present() needs the requests
  // after their entries may be gone.
  std::vector<timers::PendingTimerNotification> due;
  for (const auto& [identifier, entry] : pending_) {
    // With the clock at 100.0, an entry at 100.0005 counts as due, while one at 100.002 waits for
    // the next alarm.
    if (entry.nextFireDate.secondsSince(now) <= dueTolerance) due.push_back(entry);
  }
  std::sort(due.begin(), due.end(),
            [](const auto& a, const auto& b) { return a.nextFireDate < b.nextFireDate; });
  for (const auto& entry : due) {
    const auto& trigger = entry.request.trigger;
    if (trigger.dailyTime) {
      // Counted from now, not from the missed date, so a daily alarm that slept through three days
      // is shown once and not three times.
      const auto next = timers::nextDailyOccurrence(*trigger.dailyTime, now, options_.calendar());
      if (next) {
        pending_[entry.request.identifier].nextFireDate = *next;
      } else {
        pending_.erase(entry.request.identifier);
      }
    } else {
      pending_.erase(entry.request.identifier);
    }
  }
  if (!due.empty()) save();
  // Needed even when nothing was due: the timer has no repeat interval, so each wake has to set
  // the next instant itself.
  rearm();
  // Shown after the bookkeeping: presenting may run main-loop work that calls back in.
  for (const auto& entry : due) present(entry.request);
}

void LinuxTimerNotificationCenter::present(const timers::TimerNotificationRequest& request) {
  const timers::TimerPresentationOptions options =
      options_.presentation ? options_.presentation(request) : timers::bannerListAndSound;
  logger_.debug("Timer notification {} due: banner {}, sound {}", kf::pub(request.identifier),
                options.banner, options.sound);
  if (options.sound && options_.playSound) options_.playSound();
  if (!options.banner || options_.application == nullptr) return;
  const auto& content = request.content;
  GNotification* notification = g_notification_new(content.title.c_str());
  const std::string body = notificationBody(content);
  g_notification_set_body(notification, body.c_str());
  g_notification_set_default_action_and_target_value(
      notification, (std::string("app.") + responseActionName).c_str(),
      timers::timerResponseActionTarget(content.userInfo, "default"));
  const auto category = std::find_if(categories_.begin(), categories_.end(), [&](const auto& c) {
    return c.identifier == content.categoryIdentifier;
  });
  if (category != categories_.end()) {
    for (const auto& action : category->actions) {
      g_notification_add_button_with_target_value(
          notification, action.title.c_str(), (std::string("app.") + responseActionName).c_str(),
          timers::timerResponseActionTarget(content.userInfo, action.identifier));
    }
  }
  // The request's identifier is also the notification's, so a daily alarm shown again replaces its
  // earlier notification if that is still there.
  g_application_send_notification(options_.application, request.identifier.c_str(), notification);
  g_object_unref(notification);
}

}  // namespace kestrow::platform
