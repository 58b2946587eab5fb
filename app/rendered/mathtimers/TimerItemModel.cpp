/*
 * Works out what one timer item shows and tells its view when to look again. Start times live in
 * the shared session, and the model finds them under a key made from the node and the vault path,
 * then turns them into elapsed seconds for the display functions. Session changes, and ticks while
 * they are followed, go through update(), which checks the key, decides again whether to follow
 * the tick clock, and then emits changed_. scheduleStart() must have got past its guard once
 * before a changed key can start the timer again.
 */
#include "app/rendered/mathtimers/TimerItemModel.h"

#include "app/editor/assist/SharedEditorState.h"
#include "app/rendered/rows/Pasteboard.h"
#include "app/timers/FullPaneTimer.h"
#include "app/timers/TimerActivity.h"
#include "app/timers/TimerTickClock.h"
#include "app/timers/TimerTickInput.h"
#include "core/document/ItemNode.h"
#include "platform/base/Calendar.h"

namespace kestrow::rendered {

// inputs_ is declared before mode_ and clock_, so both can read it after the parameter has been
// moved from. The node must not be null, and a clock passed in is kept by reference and must
// outlive the model.
TimerItemModel::TimerItemModel(Inputs inputs)
    : inputs_(std::move(inputs)),
      mode_(timers::timerModeOf(*inputs_.node)),
      clock_(inputs_.clock != nullptr ? *inputs_.clock : kf::systemClock()) {
  if (inputs_.session && !inputs_.isCompactMediaPreview) {
    const auto changed = [this] { update(); };
    startsConnection_ = inputs_.session->timerStartDates.changed().connect(changed);
    pausesConnection_ = inputs_.session->timerPausedElapsed.changed().connect(changed);
  }
  // A timer already running in the session has to tick from the beginning; besides update(),
  // nothing else calls follow().
  follow();
}

// The slots capture `this`, and the session is shared, so its signals can outlive the model.
TimerItemModel::~TimerItemModel() {
  tickConnection_.disconnect();
  startsConnection_.disconnect();
  pausesConnection_.disconnect();
}

bool TimerItemModel::isDuration() const {
  return mode_ == markup::TimerMode::once || mode_ == markup::TimerMode::repeating;
}

kf::Text TimerItemModel::displayText() const {
  return inputs_.node->displayContent().value_or(inputs_.node->contentRawText());
}

std::optional<editor::NoteSessionState::TimerKey> TimerItemModel::key() const {
  if (!inputs_.vaultPath || inputs_.vaultPath->empty()) return std::nullopt;
  return timers::timerKeyOf(*inputs_.node, *inputs_.vaultPath);
}

kf::Date TimerItemModel::now() const {
  return inputs_.tick != nullptr ? inputs_.tick->now.get() : clock_.now();
}

double TimerItemModel::elapsed() const {
  if (inputs_.isCompactMediaPreview || !inputs_.session) return 0;
  const auto timerKey = key();
  if (!timerKey) return 0;
  const kf::Date at = now();
  const auto start = inputs_.session->effectiveTimerStartDate(*timerKey, at);
  // Starts are written with clock_ but read against now(), which may be the older tick time. With
  // a tick at 100.0 and a restart at 100.4 the difference is -0.4, shown as 0.
  return start ? std::max(0.0, at.secondsSince(*start)) : 0;
}

std::optional<DurationTimerDisplay> TimerItemModel::duration() const {
  const auto& phases = inputs_.node->parsedPhases();
  if (!phases) return std::nullopt;
  return durationTimerDisplay(*phases, inputs_.loops, timers::repeatCountOf(*inputs_.node),
                              elapsed());
}

InstantTimerDisplay TimerItemModel::instant(
    const timers::TimerInstantResolution::Formatters& formatters) const {
  const auto resolution = timers::TimerInstantResolution::resolve(
      inputs_.node->parsedInstant(), mode_, now(), kf::Calendar::current());
  const auto& spec = inputs_.node->parsedInstant();
  return instantTimerDisplay(resolution, mode_, formatters,
                             spec ? spec->name : std::optional<kf::Text>(), displayText());
}

void TimerItemModel::scheduleStart() {
  if (inputs_.isCompactMediaPreview || !isDuration() || !inputs_.node->parsedPhases() ||
      !inputs_.session || !key()) {
    return;
  }
  shown_ = true;
  if (startTask_.isPending()) return;
  startTask_ = kf::MainTimer(kf::mainLoopNow(), [this] {
    // The key is read when the task runs, since the item may have moved meanwhile. It is recorded
    // before the session is called, so a change signal sent in answer finds no difference in
    // restartOnNewKey().
    startedKey_ = key();
    if (startedKey_) inputs_.session->ensureTimerStarted(*startedKey_, clock_.now());
  });
}

void TimerItemModel::restartOnNewKey() {
  if (!shown_ || startTask_.isPending()) return;
  if (key() != startedKey_) scheduleStart();
}

TimerItemModel::ClickOutcome TimerItemModel::click(bool control) {
  if (inputs_.isCompactMediaPreview || !isDuration()) return ClickOutcome::ignored;
  if (control) {
    const markup::PrefixMapping& mapping = inputs_.prefixMapping != nullptr
                                               ? *inputs_.prefixMapping
                                               : editor::assist::PrefixMappingKey::defaultValue();
    Pasteboard* pasteboard =
        inputs_.pasteboard != nullptr ? inputs_.pasteboard : generalPasteboard();
    if (pasteboard != nullptr) {
      pasteboard->writePlainText(kf::toUtf8(timers::itemMarkupLine(*inputs_.node, mapping)));
    }
    return ClickOutcome::copied;
  }
  // The outcome names the branch taken: it is `restarted` even if restart() returned early for
  // lack of a key, session or phases.
  restart();
  return ClickOutcome::restarted;
}

void TimerItemModel::restart() {
  const auto timerKey = key();
  if (!timerKey || !inputs_.session || !inputs_.node->parsedPhases()) return;
  inputs_.session->setTimerStartDate(*timerKey, clock_.now());
}

void TimerItemModel::follow() {
  bool wanted = false;
  if (inputs_.tick != nullptr && !inputs_.isCompactMediaPreview) {
    if (!isDuration()) {
      // Alarms and since timers change with the time alone; the pane ticks them once a minute
      // until they need seconds.
      wanted = true;
    } else if (inputs_.node->parsedPhases()) {
      const auto timerKey = key();
      const std::string path = timerKey ? timerKey->vaultPath : std::string();
      const auto session = inputs_.session;
      const kf::Date at = now();
      wanted = timerKey && session &&
               timers::TimerActivity::hasActiveTimer(
                   {inputs_.node}, path,
                   [session, at](const timers::TimerKey& timer) {
                     return session->effectiveTimerStartDate(timer, at);
                   },
                   at);
    }
  }
  // Connecting only on a change of state keeps at most one tick connection; assigning over a live
  // sigc::connection would not disconnect the old one.
  if (wanted == tickConnection_.connected()) return;
  if (wanted) {
    tickConnection_ = inputs_.tick->now.changed().connect([this] { update(); });
  } else {
    tickConnection_.disconnect();
  }
}

void TimerItemModel::update() {
  // The lines of an item move without a word to its views; the session's timers change with
  // every such move of a running timer (its old key is let go), and then the key is read again.
  restartOnNewKey();
  follow();
  // Emitted last, so listeners that ask followsTick() get the new answer.
  changed_.emit();
}

}  // namespace kestrow::rendered
