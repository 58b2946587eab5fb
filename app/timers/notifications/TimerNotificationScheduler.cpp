#include "app/timers/notifications/TimerNotificationScheduler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "core/markup/TimerInstantParser.h"
#include "core/markup/TimerMode.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainThread.h"
#include "platform/base/Text.h"

namespace kestrow::timers {

namespace {

bool grantsAlerts(TimerNotificationAuthorization status) {
  return status == TimerNotificationAuthorization::authorized ||
         status == TimerNotificationAuthorization::provisional ||
         status == TimerNotificationAuthorization::ephemeral;
}

TimerDescriptor descriptorOf(const std::string& vaultPath,
                             const rendered::TimerNotificationDescriptor& reported) {
  TimerDescriptor descriptor{.key = {.vaultPath = vaultPath,
                                     .lineNumber = reported.lineNumber,
                                     .content = kf::toUtf8(reported.content)},
                             .kind = TimerDescriptor::Duration{}};
  if (reported.alarm) {
    descriptor.kind = TimerDescriptor::Alarm{.instant = reported.alarm->instant};
  } else if (reported.duration) {
    const auto& duration = *reported.duration;
    std::optional<std::string> label;
    if (duration.lastPhaseName) label = kf::toUtf8(*duration.lastPhaseName);
    descriptor.kind = TimerDescriptor::Duration{.totalSeconds = duration.totalSeconds,
                                                .label = std::move(label),
                                                .repeats = duration.repeats,
                                                .repeatCycles = duration.repeatCycles};
  }
  return descriptor;
}

// Whether `utf8` holds what `kf::toUtf8(text)` gives, found without making it.
bool sameText(std::string_view utf8, kf::TextView text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  const size_t byteCount = utf8.size();
  const auto length = static_cast<int32_t>(text.size());
  size_t at = 0;
  int32_t i = 0;
  while (i < length) {
    if (text[i] < 0x80) {
      if (at == byteCount || bytes[at] != text[i]) return false;
      ++at;
      ++i;
      continue;
    }
    UChar32 c;
    U16_NEXT_OR_FFFD(text.data(), i, length, c);
    uint8_t buffer[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buffer, n, c);
    const auto count = static_cast<size_t>(n);
    if (byteCount - at < count || std::memcmp(bytes + at, buffer, count) != 0) return false;
    at += count;
  }
  return at == byteCount;
}

// Whether `held` is what `descriptorOf(vaultPath, reported)` gives but for the line.
bool sameButLine(const TimerDescriptor& held, const std::string& vaultPath,
                 const rendered::TimerNotificationDescriptor& reported) {
  if (held.key.vaultPath != vaultPath || !sameText(held.key.content, reported.content)) {
    return false;
  }
  if (reported.alarm) {
    const auto* alarm = std::get_if<TimerDescriptor::Alarm>(&held.kind);
    return alarm != nullptr && alarm->instant == reported.alarm->instant;
  }
  const auto* duration = std::get_if<TimerDescriptor::Duration>(&held.kind);
  if (duration == nullptr) return false;
  if (!reported.duration) return *duration == TimerDescriptor::Duration{};
  const auto& wanted = *reported.duration;
  return duration->totalSeconds == wanted.totalSeconds && duration->repeats == wanted.repeats &&
         duration->repeatCycles == wanted.repeatCycles &&
         duration->label.has_value() == wanted.lastPhaseName.has_value() &&
         (!duration->label || sameText(*duration->label, *wanted.lastPhaseName));
}

}  // namespace

std::shared_ptr<TimerNotificationScheduler> TimerNotificationScheduler::create(
    kf::Defaults& defaults, NowFunction now, CenterFactory centerFactory,
    CalendarFunction calendar) {
  return std::shared_ptr<TimerNotificationScheduler>(new TimerNotificationScheduler(
      defaults, std::move(now), std::move(centerFactory), std::move(calendar)));
}

TimerNotificationScheduler::TimerNotificationScheduler(kf::Defaults& defaults, NowFunction now,
                                                       CenterFactory centerFactory,
                                                       CalendarFunction calendar)
    : defaults_(defaults),
      now_(std::move(now)),
      centerFactory_(std::move(centerFactory)),
      calendar_(std::move(calendar)) {}

TimerNotificationScheduler::~TimerNotificationScheduler() {
  defaultsObserver_.disconnect();
  if (worker_) worker_->cancel();
}

void TimerNotificationScheduler::start() {
  kf::assertMain();
  if (std::exchange(didStart_, true)) return;
  defaultsObserver_ = defaults_.changed.connect([weak = weak_from_this()](const std::string& key) {
    if (key != settingKey) return;
    if (const auto scheduler = weak.lock()) scheduler->observeTimerNotificationSetting(false);
  });
  observeTimerNotificationSetting(true);
}

void TimerNotificationScheduler::observeTimerNotificationSetting(bool force) {
  kf::assertMain();
  const auto stored = defaults_.object(settingKey);
  const bool* flag = stored ? stored->getIf<bool>() : nullptr;
  const bool enabled = flag != nullptr && *flag;
  if (!force && lastObservedSettingEnabled_ == enabled) return;
  lastObservedSettingEnabled_ = enabled;
  pendingSettingEnabled_ = enabled;
  scheduleWorker();
}

void TimerNotificationScheduler::registerSessionState(
    const std::shared_ptr<editor::NoteSessionState>& state) {
  kf::assertMain();
  if (!state) return;
  std::erase_if(sessionStates_, [&](const WeakSessionState& entry) {
    const auto live = entry.value.lock();
    return !live || live == state;
  });
  sessionStates_.push_back({state});
  activeSessionState_ = WeakSessionState{state};
  state->onTimerStateChanged =
      [weak = weak_from_this(),
       weakState = std::weak_ptr<editor::NoteSessionState>(state)](const std::string& vaultPath) {
        const auto scheduler = weak.lock();
        if (!scheduler) return;
        scheduler->handleTimerStateChange(vaultPath, weakState.lock());
      };
}

void TimerNotificationScheduler::handleTimerStateChange(
    const std::string& vaultPath, const std::shared_ptr<editor::NoteSessionState>& state) {
  if (state) stateByVaultPath_[vaultPath] = WeakSessionState{state};
  pendingVaults_.insert(vaultPath);
  scheduleWorker();
}

void TimerNotificationScheduler::updateVaultTimers(const std::string& vaultPath,
                                                   const std::string& noteTitle,
                                                   std::vector<TimerDescriptor> descriptors) {
  kf::assertMain();
  VaultTimers timers{.noteTitle = noteTitle, .descriptors = std::move(descriptors)};
  if (const auto found = vaultTimers_.find(vaultPath);
      found != vaultTimers_.end() && found->second == timers) {
    return;
  }
  vaultTimers_[vaultPath] = std::move(timers);
  vaultTimersChanged(vaultPath);
}

void TimerNotificationScheduler::vaultTimersChanged(const std::string& vaultPath) {
  const auto state = stateByVaultPath_.find(vaultPath);
  if ((state == stateByVaultPath_.end() || state->second.value.expired()) && activeSessionState_) {
    stateByVaultPath_[vaultPath] = *activeSessionState_;
  }
  pendingVaults_.insert(vaultPath);
  scheduleWorker();
}

bool TimerNotificationScheduler::moveHeldLines(
    const std::string& vaultPath, const kf::Text& title,
    const std::vector<rendered::TimerNotificationDescriptor>& descriptors) {
  const auto found = vaultTimers_.find(vaultPath);
  if (found == vaultTimers_.end()) return false;
  std::vector<TimerDescriptor>& held = found->second.descriptors;
  if (held.size() != descriptors.size() || !sameText(found->second.noteTitle, title)) return false;
  for (size_t i = 0; i < held.size(); ++i) {
    if (!sameButLine(held[i], vaultPath, descriptors[i])) return false;
  }
  bool moved = false;
  for (size_t i = 0; i < held.size(); ++i) {
    if (held[i].key.lineNumber == descriptors[i].lineNumber) continue;
    held[i].key.lineNumber = descriptors[i].lineNumber;
    moved = true;
  }
  if (moved) vaultTimersChanged(vaultPath);
  return true;
}

void TimerNotificationScheduler::updateNote(
    const kf::Text& vaultPath, const kf::Text& title,
    const std::vector<rendered::TimerNotificationDescriptor>& descriptors) {
  kf::assertMain();
  const std::string path = kf::toUtf8(vaultPath);
  // An edit above a note's timers only moves their lines: the report is the list held but for
  // them, compared without converting each timer's words.
  if (moveHeldLines(path, title, descriptors)) return;
  std::vector<TimerDescriptor> converted;
  converted.reserve(descriptors.size());
  for (const auto& descriptor : descriptors) converted.push_back(descriptorOf(path, descriptor));
  updateVaultTimers(path, kf::toUtf8(title), std::move(converted));
}

void TimerNotificationScheduler::setListedNotes(
    std::function<bool(const std::string& vaultPath)> isListed) {
  isListed_ = std::move(isListed);
}

bool TimerNotificationScheduler::isListed(const std::string& vaultPath) const {
  return !isListed_ || isListed_(vaultPath);
}

void TimerNotificationScheduler::noteListChanged() {
  kf::assertMain();
  if (!isListed_) return;
  for (const auto& [path, timers] : vaultTimers_) {
    if (!isListed(path)) pendingVaults_.insert(path);
  }
  if (!pendingVaults_.empty()) scheduleWorker();
}

std::shared_ptr<editor::NoteSessionState> TimerNotificationScheduler::sessionStateForVault(
    const std::string& vaultPath) {
  if (const auto found = stateByVaultPath_.find(vaultPath); found != stateByVaultPath_.end()) {
    if (auto live = found->second.value.lock()) return live;
  }
  std::erase_if(sessionStates_,
                [](const WeakSessionState& entry) { return entry.value.expired(); });
  for (const WeakSessionState& entry : sessionStates_) {
    const auto live = entry.value.lock();
    if (live && !live->trackedTimerKeys(vaultPath, std::nullopt).empty()) {
      stateByVaultPath_[vaultPath] = entry;
      return live;
    }
  }
  return activeSessionState_ ? activeSessionState_->value.lock() : nullptr;
}

void TimerNotificationScheduler::scheduleWorker() {
  if (worker_) return;
  worker_ =
      kf::spawnMain(weak_from_this(), [this]() -> kf::Task<void> { co_await drainPendingWork(); });
}

kf::Task<void> TimerNotificationScheduler::drainPendingWork() {
  while (true) {
    if (pendingSettingEnabled_) {
      const bool enabled = *std::exchange(pendingSettingEnabled_, std::nullopt);
      co_await applyNotificationSetting(enabled);
      continue;
    }
    if (pendingVaults_.empty()) {
      worker_.reset();
      co_return;
    }
    std::string path = *pendingVaults_.begin();
    pendingVaults_.erase(pendingVaults_.begin());
    co_await reconcileVault(std::move(path));
  }
}

TimerNotificationCenter& TimerNotificationScheduler::ensureCenter() {
  if (!center_) center_ = centerFactory_();
  return *center_;
}

kf::Task<void> TimerNotificationScheduler::applyNotificationSetting(bool enabled) {
  if (!enabled) {
    isMirroring_ = false;
    if (!center_) co_return;
    co_await center_->removeAllPendingNotificationRequests();
    co_return;
  }
  TimerNotificationCenter& center = ensureCenter();
  // Keeps the centre for the awaits below, whatever the scheduler does meanwhile.
  const std::shared_ptr<TimerNotificationCenter> held = center_;
  if (!didRegisterCategories_) {
    co_await center.setNotificationCategories(timerNotificationCategories());
    didRegisterCategories_ = true;
  }
  const auto granted = co_await center.requestAuthorization(timerNotificationAlertOption |
                                                            timerNotificationSoundOption);
  const TimerNotificationAuthorization status = co_await center.authorizationStatus();
  if (authorizationStatus_.get() != status) authorizationStatus_.set(status);
  if (granted.has_value() && grantsAlerts(status)) {
    isMirroring_ = true;
    co_await removeUnlistedRequests();
    for (const auto& [path, timers] : vaultTimers_) pendingVaults_.insert(path);
    co_return;
  }
  isMirroring_ = false;
  co_await center.removeAllPendingNotificationRequests();
}

kf::Task<void> TimerNotificationScheduler::removeUnlistedRequests() {
  if (!isListed_ || !center_) co_return;
  const std::shared_ptr<TimerNotificationCenter> center = center_;
  const auto pending = co_await center->pendingNotificationRequests();
  std::vector<std::string> stale;
  for (const auto& request : pending) {
    const auto owner = timerRequestVaultPath(request);
    if (owner && !isListed(*owner)) stale.push_back(request.identifier);
  }
  std::sort(stale.begin(), stale.end());
  stale.erase(std::unique(stale.begin(), stale.end()), stale.end());
  if (!stale.empty()) co_await center->removePendingNotificationRequests(std::move(stale));
}

std::map<std::string, TimerNotificationRequest> TimerNotificationScheduler::wantedRequests(
    const std::string& vaultPath, const VaultTimers& timers) {
  const kf::Date now = now_();
  const kf::Calendar calendar = calendar_();
  const auto state = sessionStateForVault(vaultPath);
  std::map<std::string, TimerNotificationRequest> wanted;
  for (const TimerDescriptor& descriptor : timers.descriptors) {
    std::optional<TimerNotificationRequest> request;
    if (const auto* alarm = std::get_if<TimerDescriptor::Alarm>(&descriptor.kind)) {
      const auto target = markup::TimerInstantParser::targetDate(
          alarm->instant, markup::TimerMode::alarm, now, calendar);
      if (!target) continue;
      std::optional<kf::Date> fireDate;
      if (const auto* time = std::get_if<markup::TimerInstantSpec::Time>(&alarm->instant.shape)) {
        fireDate = *target > now ? *target : nextDailyOccurrence(*time, now, calendar);
      } else if (*target > now) {
        fireDate = *target;
      }
      if (!fireDate) continue;
      request =
          makeAlarmNotificationRequest(descriptor.key, alarm->instant, timers.noteTitle, *fireDate);
    } else {
      const auto& duration = std::get<TimerDescriptor::Duration>(descriptor.kind);
      if (!state) continue;
      if (duration.repeats && !duration.repeatCycles) continue;
      if (!std::isfinite(duration.totalSeconds) || duration.totalSeconds <= 0) continue;
      if (state->timerPausedElapsed.get().contains(descriptor.key)) continue;
      const auto& starts = state->timerStartDates.get();
      const auto start = starts.find(descriptor.key);
      if (start == starts.end()) continue;
      double runLength = duration.totalSeconds;
      if (duration.repeats) {
        const int64_t cycles = *duration.repeatCycles;
        if (cycles < 1) continue;
        runLength =
            duration.totalSeconds * static_cast<double>(cycles) + static_cast<double>(cycles - 1);
      }
      if (!std::isfinite(runLength)) continue;
      const kf::Date fireDate = start->second.addingSeconds(runLength);
      if (!(fireDate > now)) continue;
      request =
          makeTimerNotificationRequest(descriptor.key, duration.label, timers.noteTitle, fireDate);
    }
    std::string identifier = request->identifier;
    wanted.insert_or_assign(std::move(identifier), std::move(*request));
  }
  return wanted;
}

kf::Task<void> TimerNotificationScheduler::reconcileVault(std::string vaultPath) {
  if (!isMirroring_) co_return;
  const auto entry = vaultTimers_.find(vaultPath);
  if (entry == vaultTimers_.end()) co_return;
  std::map<std::string, TimerNotificationRequest> wanted;
  if (isListed(vaultPath)) {
    wanted = wantedRequests(vaultPath, entry->second);
  } else {
    // A deleted or renamed note: its entries go, and so do its requests.
    vaultTimers_.erase(entry);
    stateByVaultPath_.erase(vaultPath);
  }
  (void)ensureCenter();
  const std::shared_ptr<TimerNotificationCenter> center = center_;
  const auto pendingList = co_await center->pendingNotificationRequests();
  std::map<std::string, TimerNotificationRequest> pending;
  for (const auto& request : pendingList) pending.insert_or_assign(request.identifier, request);
  std::vector<std::string> stale;
  for (const auto& [identifier, request] : pending) {
    if (ownedTimerIdentifier(request, vaultPath) && !wanted.contains(identifier)) {
      stale.push_back(identifier);
    }
  }
  logger_.debug("Reconciling {}: {} wanted, {} stale", vaultPath, wanted.size(), stale.size());
  if (!stale.empty()) co_await center->removePendingNotificationRequests(std::move(stale));
  for (auto& [identifier, request] : wanted) {
    if (const auto twin = pending.find(identifier); twin != pending.end()) {
      const auto pendingDate = requestFireDate(twin->second);
      const auto wantedDate = requestFireDate(request);
      if (pendingDate && wantedDate && *pendingDate == *wantedDate) continue;
    }
    const auto added = co_await center->add(request);
    if (!added) {
      logger_.error("Failed to schedule {}: {}", kf::pub(identifier),
                    kf::pub(added.error().message));
    }
  }
}

}  // namespace kestrow::timers
