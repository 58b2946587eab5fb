/*
 * Builds iCalendar VTODO components from to-dos and writes them through libecal, running the
 * blocking registry and client calls on background workers. Listing, the default lookup and saving
 * each await `connect` first, which opens the source registry once and keeps it in the shared
 * state. Each worker lambda holds its own reference to that state, so the registry and the open
 * clients stay alive even if the store object goes away first, and it keeps the mutex locked for
 * its whole run. Errors travel as UTF-8 strings inside the workers and become `kf::Text` after the
 * await.
 */
#include "app/export/taskclients/linux/EdsTaskListStore.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include <libecal/libecal.h>

#include "platform/base/Log.h"
#include "platform/base/Overloaded.h"

namespace kestrow::platform {
namespace {

using exporting::FloatingMinute;
using exporting::TaskList;
using exporting::TaskListTodo;

const kf::Logger& storeLog() {
  static const kf::Logger logger("TaskListStore");
  return logger;
}

// Seconds the store waits for a list's backend to come online.
constexpr guint32 connectWait = 30;

// Drops one reference, so a `GObjectPtr` must be given a reference it may own, not a borrowed
// pointer.
template <class T>
struct GObjectUnref {
  void operator()(T* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

// Consumes the error: the message is copied before the error is freed, and the caller must not use
// the pointer afterwards. A null error or a null message gives an empty string.
std::string takeError(GError* error) {
  std::string message = error != nullptr && error->message != nullptr ? error->message : "";
  if (error != nullptr) g_error_free(error);
  return message;
}

// Sets no time zone, so the value stays a wall-clock time. Clearing the date flag makes it a date
// with a time, even at 00:00. The caller owns the returned object.
ICalTime* floatingTime(const FloatingMinute& minute) {
  ICalTime* time = i_cal_time_new_null_time();
  i_cal_time_set_date(time, minute.year, minute.month, minute.day);
  i_cal_time_set_time(time, minute.hour, minute.minute, 0);
  i_cal_time_set_is_date(time, FALSE);
  return time;
}

// Rounds down rather than toward zero, so a moment before 1970 keeps its order: -0.5 becomes -1,
// where a plain cast would give 0. The caller owns the result.
ICalTime* utcTime(kf::Date date) {
  return i_cal_time_new_from_timet_with_zone(static_cast<time_t>(std::floor(date.unixTime())),
                                             0, i_cal_timezone_get_utc_timezone());
}

ICalRecurrenceFrequency frequency(TaskListTodo::Frequency value) {
  switch (value) {
    case TaskListTodo::Frequency::daily:
      return I_CAL_DAILY_RECURRENCE;
    case TaskListTodo::Frequency::weekly:
      return I_CAL_WEEKLY_RECURRENCE;
    case TaskListTodo::Frequency::monthly:
      return I_CAL_MONTHLY_RECURRENCE;
    case TaskListTodo::Frequency::yearly:
      return I_CAL_YEARLY_RECURRENCE;
  }
  // Reached only when the value is none of the enumerators, since each case above returns.
  return I_CAL_DAILY_RECURRENCE;
}

// Builds the component property by property, leaving out what the to-do does not have. Objects
// given to a `take` function change owner and are therefore held as raw pointers; times, triggers
// and the recurrence rule stay owned here and are released by their `GObjectPtr`.
GObjectPtr<ICalComponent> vtodo(const TaskListTodo& todo) {
  GObjectPtr<ICalComponent> component(i_cal_component_new_vtodo());
  ICalComponent* c = component.get();
  const std::string summary = kf::toUtf8(todo.summary);
  i_cal_component_set_summary(c, summary.c_str());
  i_cal_component_set_status(c, todo.completed ? I_CAL_STATUS_COMPLETED : I_CAL_STATUS_NEEDSACTION);
  if (todo.priority) {
    // iCalendar allows priorities 0 to 9, where 0 means undefined and 1 is the highest.
    // Out-of-range input is pulled to the nearest end: 12 becomes 9 and -3 becomes 0.
    i_cal_component_take_property(
        c, i_cal_property_new_priority(static_cast<gint>(std::clamp<int64_t>(*todo.priority, 0, 9))));
  }
  if (todo.description) {
    i_cal_component_set_description(c, kf::toUtf8(*todo.description).c_str());
  }
  if (todo.due) {
    GObjectPtr<ICalTime> due(floatingTime(*todo.due));
    i_cal_component_set_due(c, due.get());
  }
  if (todo.start) {
    GObjectPtr<ICalTime> start(floatingTime(*todo.start));
    i_cal_component_set_dtstart(c, start.get());
  }
  if (todo.url) i_cal_component_take_property(c, i_cal_property_new_url(todo.url->c_str()));
  if (todo.location) i_cal_component_set_location(c, kf::toUtf8(*todo.location).c_str());
  for (const auto& alarm : todo.alarms) {
    ICalComponent* valarm = i_cal_component_new_valarm();
    GObjectPtr<ICalTrigger> trigger(std::visit(
        kf::Overloaded{[](const TaskListTodo::RelativeAlarm& relative) {
                         // The bounds fit a 32-bit `gint`, so the cast below cannot overflow:
                         // 3000000000 seconds becomes 2000000000. The sign survives, so -900 fires
                         // 15 minutes before the reference time.
                         const auto seconds = std::clamp<int64_t>(relative.seconds, -2000000000,
                                                                  2000000000);
                         return i_cal_trigger_new_from_int(static_cast<gint>(seconds));
                       },
                       [](const TaskListTodo::AbsoluteAlarm& absolute) {
                         // The zero duration is only a starting value; setting a time on the
                         // trigger turns it into one that fires at a fixed moment.
                         ICalTrigger* at = i_cal_trigger_new_from_int(0);
                         GObjectPtr<ICalTime> time(utcTime(absolute.date));
                         i_cal_trigger_set_time(at, time.get());
                         return at;
                       }},
        alarm));
    i_cal_component_take_property(valarm, i_cal_property_new_action(I_CAL_ACTION_DISPLAY));
    i_cal_component_take_property(valarm, i_cal_property_new_trigger(trigger.get()));
    // iCalendar requires a description in a display alarm, so the to-do's summary is used for it.
    i_cal_component_take_property(valarm, i_cal_property_new_description(summary.c_str()));
    i_cal_component_take_component(c, valarm);
  }
  if (todo.recurrence) {
    GObjectPtr<ICalRecurrence> rule(i_cal_recurrence_new());
    i_cal_recurrence_set_freq(rule.get(), frequency(todo.recurrence->frequency));
    // An interval below 1 would not be a valid rule and one above 32767 would not fit a `gshort`:
    // 0 becomes 1 and 40000 becomes 32767.
    i_cal_recurrence_set_interval(
        rule.get(), static_cast<gshort>(std::clamp<int64_t>(todo.recurrence->interval, 1, 32767)));
    if (todo.recurrence->until) {
      GObjectPtr<ICalTime> until(utcTime(*todo.recurrence->until));
      i_cal_recurrence_set_until(rule.get(), until.get());
    }
    i_cal_component_take_property(c, i_cal_property_new_rrule(rule.get()));
  }
  // RELATED-TO names another component by its UID, so `parentId` has to be the parent's UID, such
  // as `saveTodo` returns for a stored to-do.
  if (todo.parentId) {
    ICalProperty* related = i_cal_property_new_relatedto(todo.parentId->c_str());
    i_cal_property_take_parameter(related, i_cal_parameter_new_reltype(I_CAL_RELTYPE_PARENT));
    i_cal_component_take_property(c, related);
  }
  return component;
}

// Takes over the list and one reference to each source in it, and releases both before returning;
// the caller must not touch `sources` again. Ids and titles are copied out first. A null list
// gives an empty vector, and a source without a display name gets an empty title.
std::vector<TaskList> listsOf(GList* sources) {
  std::vector<TaskList> lists;
  for (GList* item = sources; item != nullptr; item = item->next) {
    auto* source = E_SOURCE(item->data);
    const gchar* name = e_source_get_display_name(source);
    lists.push_back(TaskList{.id = e_source_get_uid(source),
                             .title = kf::toUtf16(name != nullptr ? name : "")});
  }
  g_list_free_full(sources, g_object_unref);
  return lists;
}

}  // namespace

// The registry and the clients opened so far, by list id; used on one worker at a time.
struct EdsTaskListStore::State {
  std::mutex mutex;
  GObjectPtr<ESourceRegistry> registry;
  std::map<std::string, GObjectPtr<ECalClient>> clients;
};

EdsTaskListStore::EdsTaskListStore() : state_(std::make_shared<State>()) {}
EdsTaskListStore::~EdsTaskListStore() = default;

// Needs no connection, because only the in-memory component is involved. The library hands over an
// allocated string, which is copied and then freed.
std::string EdsTaskListStore::vtodoText(const TaskListTodo& todo) {
  GObjectPtr<ICalComponent> component = vtodo(todo);
  gchar* text = i_cal_component_as_ical_string(component.get());
  std::string result = text != nullptr ? text : "";
  g_free(text);
  return result;
}

// Can be called repeatedly: once the registry is open, the worker returns at once. A failed
// attempt leaves the registry null, so the next call tries again. Inside, an empty string stands
// for success.
kf::Task<kf::Expected<void, kf::Text>> EdsTaskListStore::connect() {
  // The work is named, never a temporary of the co_await: GCC 12 destroys such temporaries
  // twice.
  auto work = [state = state_] {
    std::lock_guard lock(state->mutex);
    if (state->registry) return std::string();
    GError* error = nullptr;
    state->registry.reset(e_source_registry_new_sync(nullptr, &error));
    // The fixed prefix keeps this string non-empty even when the error has no message; an empty
    // one would be taken for success after the await.
    if (!state->registry) return "cannot reach the source registry: " + takeError(error);
    return std::string();
  };
  std::string failure = co_await kf::onBackground(kf::TaskPriority::userInitiated, std::move(work));
  if (!failure.empty()) {
    storeLog().error("Task lists unavailable: {}", failure);
    co_return kf::unexpected(kf::toUtf16(failure));
  }
  co_return kf::Expected<void, kf::Text>();
}

// A failed connection gives the same empty vector as a desktop without enabled task lists; the
// reason appears only in the log entry written by `connect`.
kf::Task<std::vector<TaskList>> EdsTaskListStore::taskLists() {
  const auto connected = co_await connect();
  if (!connected) co_return std::vector<TaskList>();
  auto work = [state = state_] {
    std::lock_guard lock(state->mutex);
    return listsOf(
        e_source_registry_list_enabled(state->registry.get(), E_SOURCE_EXTENSION_TASK_LIST));
  };
  std::vector<TaskList> lists =
      co_await kf::onBackground(kf::TaskPriority::userInitiated, std::move(work));
  co_return lists;
}

kf::Task<std::optional<TaskList>> EdsTaskListStore::defaultTaskList() {
  const auto connected = co_await connect();
  if (!connected) co_return std::nullopt;
  auto work = [state = state_]() -> std::optional<TaskList> {
    std::lock_guard lock(state->mutex);
    ESource* source = e_source_registry_ref_default_task_list(state->registry.get());
    if (source == nullptr) return std::nullopt;
    // Wrapping the source in a one-element list lets `listsOf` do the conversion and release the
    // reference. The result then has exactly one entry, so `front` is valid.
    std::vector<TaskList> lists = listsOf(g_list_append(nullptr, source));
    return lists.front();
  };
  std::optional<TaskList> list =
      co_await kf::onBackground(kf::TaskPriority::userInitiated, std::move(work));
  co_return list;
}

// Opens a client for a list on its first save and reuses it for later ones. The lambda owns its
// copies of the list and the to-do, because it runs on another thread.
kf::Task<kf::Expected<std::string, kf::Text>> EdsTaskListStore::saveTodo(TaskList list,
                                                                         TaskListTodo todo) {
  const auto connected = co_await connect();
  if (!connected) co_return kf::unexpected(connected.error());
  auto work = [state = state_, list = std::move(list),
               todo = std::move(todo)]() -> kf::Expected<std::string, std::string> {
        std::lock_guard lock(state->mutex);
        // A new id inserts an empty entry here, and an empty entry counts as not yet opened, so a
        // later save tries again. `client` refers into the map, so filling it below also fills the
        // cache.
        auto& client = state->clients[list.id];
        if (!client) {
          GObjectPtr<ESource> source(
              e_source_registry_ref_source(state->registry.get(), list.id.c_str()));
          if (!source) return kf::unexpected("the task list is gone: " + kf::toUtf8(list.title));
          GError* error = nullptr;
          // The mutex stays locked during this wait, so other work on the same state waits as
          // well.
          EClient* opened = e_cal_client_connect_sync(source.get(), E_CAL_CLIENT_SOURCE_TYPE_TASKS,
                                                      connectWait, nullptr, &error);
          if (opened == nullptr) {
            // This ends the life of the entry `client` refers to, so the lambda has to return
            // without using it again.
            state->clients.erase(list.id);
            return kf::unexpected(takeError(error));
          }
          // The cast adds no reference; the map entry takes over the one that the connect call
          // returned.
          client.reset(E_CAL_CLIENT(opened));
        }
        GObjectPtr<ICalComponent> component = vtodo(todo);
        gchar* uid = nullptr;
        GError* error = nullptr;
        if (!e_cal_client_create_object_sync(client.get(), component.get(),
                                             E_CAL_OPERATION_FLAG_NONE, &uid, nullptr, &error)) {
          return kf::unexpected(takeError(error));
        }
        // The UID is copied before it is freed. If the call succeeds without reporting one, the
        // caller gets an empty id.
        std::string id = uid != nullptr ? uid : "";
        g_free(uid);
        return id;
  };
  auto saved = co_await kf::onBackground(kf::TaskPriority::userInitiated, std::move(work));
  if (!saved) co_return kf::unexpected(kf::toUtf16(saved.error()));
  co_return std::move(*saved);
}

}  // namespace kestrow::platform
