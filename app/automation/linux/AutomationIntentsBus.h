#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/automation/intents/NoteIntents.h"
#include "app/automation/linux/BusObjectExport.h"
#include "platform/base/Expected.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;

namespace kestrow::automation {

// The note intents for other programs and scripts on the session bus: the
// com.norv.Kestrow.Automation1 object on the application's connection. Each intent is a
// method taking its parameters in order (an unset text is "", an unset line 0); a note travels
// as (id, title, created, updated) with ISO 8601 dates. A failure is the error
// "com.norv.Kestrow.Automation1.Error.<Case>" with the message the caller is to show; an
// argument out of range is org.freedesktop.DBus.Error.InvalidArgs. Main thread.
class AutomationIntentsBus {
 public:
  static constexpr const char* objectPath = "/com/norv/Kestrow/Automation1";
  static constexpr const char* interfaceName = "com.norv.Kestrow.Automation1";
  // The longest text argument taken (bytes), and the most identifiers in one query.
  static constexpr size_t textLimit = 8 * 1024 * 1024;
  static constexpr size_t identifierLimit = 1000;

  // `intents` gives the intents once the application has launched (none before: the call
  // fails as unavailable); `bringForward` shows the application (its main window made when
  // there is none, as in a run the bus started) before the intents that open something in it,
  // when the settings allow them.
  AutomationIntentsBus(std::function<NoteIntents*()> intents, std::function<void()> bringForward);
  // Withdraws the object from the bus.
  ~AutomationIntentsBus();
  AutomationIntentsBus(const AutomationIntentsBus&) = delete;
  AutomationIntentsBus& operator=(const AutomationIntentsBus&) = delete;

  // Exports the object on `connection` (kept for the object's life); false, logged, when the
  // bus refuses it.
  bool exportOn(GDBusConnection* connection);

  // One call's arguments as the intents take them.
  struct Call {
    // The text arguments in order.
    std::vector<kf::Text> texts;
    // The line argument: none when 0 (every line).
    std::optional<int64_t> line;
    // The identifier-list argument.
    std::vector<kf::Text> identifiers;
    // GetNoteContent's format ("" is raw).
    std::optional<ContentFormat> format;
  };
  // Reads the arguments of `method` (typed as the interface says: the bus has checked them);
  // why they are refused when a value is out of range.
  [[nodiscard]] static kf::Expected<Call, std::string> readCall(const std::string& method,
                                                                GVariant* parameters);

  // Handles one method call; public for the bus's C callback. Answers `invocation` (now or
  // once the intent has run).
  void handle(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation);

  // The interface's introspection data.
  [[nodiscard]] static const char* introspection();

 private:
  std::function<NoteIntents*()> intents_;
  std::function<void()> bringForward_;
  BusObjectExport export_;
};

}  // namespace kestrow::automation
