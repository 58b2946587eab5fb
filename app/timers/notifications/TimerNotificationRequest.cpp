#include "app/timers/notifications/TimerNotificationRequest.h"

#include <cstdio>

#include "platform/base/L10n.h"
#include "platform/base/Sha256.h"
#include "platform/base/Text.h"

namespace kestrow::timers {

namespace {

NotificationUserInfo userInfoOf(const editor::NoteSessionState::TimerKey& key,
                                std::string_view kind, kf::Date fireDate) {
  return {{"vaultPath", key.vaultPath},
          {"line", key.lineNumber},
          {"content", key.content},
          {"kind", std::string(kind)},
          {"fireDate", fireDate.unixTime()}};
}

// The body is the given text when it is non-empty, with the note title as subtitle; else the
// note title alone.
void fillBody(TimerNotificationContent& content, const std::optional<std::string>& text,
              const std::string& noteTitle) {
  if (text && !text->empty()) {
    content.body = *text;
    content.subtitle = noteTitle;
  } else {
    content.body = noteTitle;
  }
}

}  // namespace

std::vector<std::string> hexDigestString(std::string_view digest) {
  std::vector<std::string> pairs;
  pairs.reserve(digest.size());
  for (const char byte : digest) {
    char buffer[3];
    std::snprintf(buffer, sizeof buffer, "%02x", static_cast<unsigned char>(byte));
    pairs.emplace_back(buffer, 2);
  }
  return pairs;
}

std::string timerNotificationIdentifier(const editor::NoteSessionState::TimerKey& key) {
  std::string text = key.vaultPath;
  text.push_back('\0');
  text += std::to_string(key.lineNumber);
  text.push_back('\0');
  text += key.content;
  std::string identifier(timerNotificationPrefix);
  for (const std::string& pair : hexDigestString(kf::sha256(text))) identifier += pair;
  return identifier;
}

TimerNotificationRequest makeTimerNotificationRequest(const editor::NoteSessionState::TimerKey& key,
                                                      const std::optional<std::string>& label,
                                                      const std::string& noteTitle,
                                                      kf::Date fireDate) {
  TimerNotificationRequest request{.identifier = timerNotificationIdentifier(key)};
  request.content.title = kf::toUtf8(kf::tr("Timer finished", "Title of a timer's notification"));
  fillBody(request.content, label, noteTitle);
  request.content.categoryIdentifier = std::string(timerCategoryIdentifier);
  request.content.userInfo = userInfoOf(key, timerCategoryIdentifier, fireDate);
  request.trigger.fireDate = fireDate;
  return request;
}

TimerNotificationRequest makeAlarmNotificationRequest(const editor::NoteSessionState::TimerKey& key,
                                                      const markup::TimerInstantSpec& instant,
                                                      const std::string& noteTitle,
                                                      kf::Date fireDate) {
  TimerNotificationRequest request{.identifier = timerNotificationIdentifier(key)};
  request.content.title = kf::toUtf8(kf::tr("Alarm", "Title of an alarm's notification"));
  std::optional<std::string> name;
  if (instant.name) name = kf::toUtf8(*instant.name);
  fillBody(request.content, name, noteTitle);
  request.content.categoryIdentifier = std::string(alarmCategoryIdentifier);
  request.content.userInfo = userInfoOf(key, alarmCategoryIdentifier, fireDate);
  if (const auto* time = std::get_if<markup::TimerInstantSpec::Time>(&instant.shape)) {
    request.trigger.dailyTime = *time;
  } else {
    request.trigger.fireDate = fireDate;
  }
  return request;
}

std::vector<TimerNotificationCategory> timerNotificationCategories() {
  const TimerNotificationAction open{
      .identifier = std::string(openActionIdentifier),
      .title = kf::toUtf8(kf::tr("Open note", "Button of a timer's notification")),
      .foreground = true};
  const TimerNotificationAction restart{
      .identifier = std::string(restartActionIdentifier),
      .title = kf::toUtf8(kf::tr("Restart", "Button of a timer's notification")),
      .foreground = false};
  return {TimerNotificationCategory{.identifier = std::string(timerCategoryIdentifier),
                                    .actions = {restart, open}},
          TimerNotificationCategory{.identifier = std::string(alarmCategoryIdentifier),
                                    .actions = {open}}};
}

std::optional<std::string> timerRequestVaultPath(const TimerNotificationRequest& request) {
  if (!request.identifier.starts_with(timerNotificationPrefix)) return std::nullopt;
  const auto found = request.content.userInfo.find("vaultPath");
  if (found == request.content.userInfo.end()) return std::nullopt;
  const auto* path = std::get_if<std::string>(&found->second);
  if (path == nullptr) return std::nullopt;
  return *path;
}

std::optional<std::string> ownedTimerIdentifier(const TimerNotificationRequest& request,
                                                std::string_view vaultPath) {
  const auto owner = timerRequestVaultPath(request);
  if (!owner || *owner != vaultPath) return std::nullopt;
  return request.identifier;
}

std::optional<kf::Date> nextDailyOccurrence(markup::TimerInstantSpec::Time time, kf::Date after,
                                            const kf::Calendar& calendar) {
  const auto today = calendar.components(after);
  if (!today) return std::nullopt;
  for (int offset = 0; offset <= 2; ++offset) {
    auto candidate =
        calendar.date(today->year, today->month, today->day + offset, time.hour, time.minute, 0);
    if (!candidate) continue;
    // The same wall time an hour earlier on the same day is the first of a repeated hour.
    const kf::Date hourEarlier = candidate->addingSeconds(-3600);
    const auto wall = calendar.components(*candidate);
    const auto earlierWall = calendar.components(hourEarlier);
    if (wall && earlierWall && earlierWall->day == wall->day && earlierWall->hour == wall->hour &&
        earlierWall->minute == wall->minute && hourEarlier > after) {
      candidate = hourEarlier;
    }
    if (*candidate > after) return candidate;
  }
  return std::nullopt;
}

std::optional<double> requestFireDate(const TimerNotificationRequest& request) {
  const auto found = request.content.userInfo.find("fireDate");
  if (found == request.content.userInfo.end()) return std::nullopt;
  if (const auto* number = std::get_if<double>(&found->second)) return *number;
  if (const auto* integer = std::get_if<int64_t>(&found->second)) {
    return static_cast<double>(*integer);
  }
  return std::nullopt;
}

}  // namespace kestrow::timers
