#include "app/timers/notifications/TimerNotificationPendingFile.h"

#include <cmath>

#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"

namespace kestrow::timers {

namespace {

constexpr int64_t fileVersion = 1;

kf::Json taggedValue(const NotificationValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return kf::JsonObject{{"string", *text}};
  if (const auto* integer = std::get_if<int64_t>(&value)) return kf::JsonObject{{"int", *integer}};
  return kf::JsonObject{{"double", std::get<double>(value)}};
}

std::optional<NotificationValue> untaggedValue(const kf::Json& json) {
  const kf::JsonObject* object = json.ifObject();
  if (object == nullptr || object->size() != 1) return std::nullopt;
  const kf::JsonMember& member = object->members().front();
  if (member.key == "string") {
    if (const auto* text = member.value.ifString()) return NotificationValue{*text};
  } else if (member.key == "int") {
    if (const auto* integer = member.value.ifInteger()) return NotificationValue{*integer};
  } else if (member.key == "double") {
    if (const auto* number = member.value.ifDouble()) return NotificationValue{*number};
    if (const auto* integer = member.value.ifInteger()) {
      return NotificationValue{static_cast<double>(*integer)};
    }
  }
  return std::nullopt;
}

std::optional<double> numberOf(const kf::Json* json) {
  if (json == nullptr) return std::nullopt;
  if (const auto* number = json->ifDouble()) return *number;
  if (const auto* integer = json->ifInteger()) return static_cast<double>(*integer);
  return std::nullopt;
}

std::optional<std::string> stringOf(const kf::Json* json) {
  if (json == nullptr) return std::nullopt;
  if (const auto* text = json->ifString()) return *text;
  return std::nullopt;
}

kf::Json encodeOne(const PendingTimerNotification& pending) {
  const TimerNotificationRequest& request = pending.request;
  kf::JsonObject userInfo;
  for (const auto& [key, value] : request.content.userInfo)
    userInfo.append(key, taggedValue(value));
  kf::JsonObject object{{"identifier", request.identifier},
                        {"title", request.content.title},
                        {"body", request.content.body}};
  if (request.content.subtitle) object.append("subtitle", *request.content.subtitle);
  object.append("sound", request.content.playsDefaultSound);
  object.append("category", request.content.categoryIdentifier);
  object.append("userInfo", std::move(userInfo));
  if (request.trigger.fireDate) object.append("fireDate", request.trigger.fireDate->unixTime());
  if (request.trigger.dailyTime) {
    object.append("dailyHour", request.trigger.dailyTime->hour);
    object.append("dailyMinute", request.trigger.dailyTime->minute);
  }
  object.append("nextFireDate", pending.nextFireDate.unixTime());
  return object;
}

std::optional<PendingTimerNotification> decodeOne(const kf::Json& json) {
  const kf::JsonObject* object = json.ifObject();
  if (object == nullptr) return std::nullopt;
  PendingTimerNotification pending;
  TimerNotificationRequest& request = pending.request;
  auto identifier = stringOf(object->find("identifier"));
  auto title = stringOf(object->find("title"));
  auto body = stringOf(object->find("body"));
  auto category = stringOf(object->find("category"));
  const auto next = numberOf(object->find("nextFireDate"));
  if (!identifier || identifier->empty() || !title || !body || !category || !next ||
      !std::isfinite(*next)) {
    return std::nullopt;
  }
  request.identifier = std::move(*identifier);
  request.content.title = std::move(*title);
  request.content.body = std::move(*body);
  request.content.categoryIdentifier = std::move(*category);
  if (const kf::Json* subtitle = object->find("subtitle")) {
    if (!subtitle->isString()) return std::nullopt;
    request.content.subtitle = *subtitle->ifString();
  }
  if (const kf::Json* sound = object->find("sound"); sound != nullptr && sound->isBool()) {
    request.content.playsDefaultSound = *sound->ifBool();
  }
  if (const kf::Json* info = object->find("userInfo")) {
    const kf::JsonObject* entries = info->ifObject();
    if (entries == nullptr) return std::nullopt;
    for (const kf::JsonMember& member : entries->members()) {
      auto value = untaggedValue(member.value);
      if (!value) return std::nullopt;
      request.content.userInfo.insert_or_assign(member.key, std::move(*value));
    }
  }
  if (const kf::Json* fire = object->find("fireDate")) {
    const auto date = numberOf(fire);
    if (!date || !std::isfinite(*date)) return std::nullopt;
    request.trigger.fireDate = kf::Date::fromUnix(*date);
  }
  const kf::Json* hour = object->find("dailyHour");
  const kf::Json* minute = object->find("dailyMinute");
  if (hour != nullptr || minute != nullptr) {
    if (hour == nullptr || minute == nullptr || !hour->isInteger() || !minute->isInteger()) {
      return std::nullopt;
    }
    const int64_t h = *hour->ifInteger();
    const int64_t m = *minute->ifInteger();
    if (h < 0 || h > 23 || m < 0 || m > 59) return std::nullopt;
    request.trigger.dailyTime =
        markup::TimerInstantSpec::Time{.hour = static_cast<int>(h), .minute = static_cast<int>(m)};
  }
  if (!request.trigger.fireDate && !request.trigger.dailyTime) return std::nullopt;
  pending.nextFireDate = kf::Date::fromUnix(*next);
  return pending;
}

}  // namespace

std::string encodePendingTimerNotifications(const std::vector<PendingTimerNotification>& pending) {
  kf::JsonArray requests;
  requests.reserve(pending.size());
  for (const auto& entry : pending) requests.push_back(encodeOne(entry));
  const kf::Json file = kf::JsonObject{{"version", fileVersion}, {"requests", std::move(requests)}};
  // Texts come from notes and may hold bytes that are not UTF-8; such a file is written without
  // the offending requests rather than not at all.
  if (auto text = kf::writeJson(file, {.style = kf::JsonStyle::pretty})) return std::move(*text);
  kf::JsonArray kept;
  for (const auto& entry : pending) {
    kf::Json one = encodeOne(entry);
    if (kf::writeJson(one)) kept.push_back(std::move(one));
  }
  const kf::Json fallback = kf::JsonObject{{"version", fileVersion}, {"requests", std::move(kept)}};
  return kf::writeJson(fallback, {.style = kf::JsonStyle::pretty}).value_or("");
}

std::optional<std::vector<PendingTimerNotification>> decodePendingTimerNotifications(
    std::string_view text) {
  const auto parsed = kf::parseJson(text);
  if (!parsed) return std::nullopt;
  const kf::JsonObject* object = parsed->ifObject();
  if (object == nullptr) return std::nullopt;
  const kf::Json* version = object->find("version");
  if (version == nullptr || version->ifInteger() == nullptr ||
      *version->ifInteger() != fileVersion) {
    return std::nullopt;
  }
  const kf::Json* requests = object->find("requests");
  if (requests == nullptr || !requests->isArray()) return std::nullopt;
  std::vector<PendingTimerNotification> pending;
  for (const kf::Json& entry : *requests->ifArray()) {
    auto decoded = decodeOne(entry);
    if (!decoded) return std::nullopt;
    pending.push_back(std::move(*decoded));
  }
  return pending;
}

}  // namespace kestrow::timers
