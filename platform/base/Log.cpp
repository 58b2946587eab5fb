/*
 * Renders log messages with private arguments masked and sends them either to the active captures
 * or to GLib's structured log. Logger::write is the meeting point: it looks at the capture
 * registry first and reaches GLib only when no capture is registered. One registry mutex guards
 * both the list of captures and the entries each of them holds. Privacy and signposts each follow
 * an environment variable, read once, unless an atomic override is set. Signposts are ordinary
 * debug messages sent through a Logger.
 */
#include "platform/base/Log.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <glib.h>

namespace kf {
namespace {

struct CaptureRegistry {
  // Guards `captures` and also the `entries_` of every registered LogCapture.
  std::mutex mutex;
  std::vector<LogCapture*> captures;
};

CaptureRegistry& captureRegistry() {
  // Built on first use, so loggers and captures can run during static initialization in any order.
  static CaptureRegistry instance;
  return instance;
}

// -1: follow the environment; 0 or 1: overridden.
std::atomic<int> privacyOverride{-1};
std::atomic<int> signpostOverride{-1};

bool environmentFlag(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

bool revealsPrivate() {
  const int overridden = privacyOverride.load();
  if (overridden >= 0) return overridden == 1;
  // The override is checked on every call, but the environment only once: changing the variable
  // after the first read has no effect.
  static const bool fromEnvironment = environmentFlag("KESTROW_LOG_PRIVATE");
  return fromEnvironment;
}

GLogLevelFlags glibLevel(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return G_LOG_LEVEL_DEBUG;
    case LogLevel::info:
      return G_LOG_LEVEL_INFO;
    case LogLevel::notice:
      return G_LOG_LEVEL_MESSAGE;
    case LogLevel::error:
      // Never G_LOG_LEVEL_ERROR, which aborts; the syslog priority below keeps the severity.
      return G_LOG_LEVEL_WARNING;
    case LogLevel::fault:
      return G_LOG_LEVEL_CRITICAL;
  }
  // Reached only by a value outside the enumerators; it is treated as a notice.
  return G_LOG_LEVEL_MESSAGE;
}

// Structured log fields carry the priority as text. An error is sent as "3" here although its GLib
// level is only a warning.
const char* syslogPriority(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return "7";
    case LogLevel::info:
      return "6";
    case LogLevel::notice:
      return "5";
    case LogLevel::error:
      return "3";
    case LogLevel::fault:
      return "2";
  }
  return "5";
}

void writeToGlib(LogLevel level, const std::string& subsystem, const std::string& category,
                 const std::string& message) {
  // A length of -1 tells GLib that the value ends in NUL. The fields only point into the strings,
  // which outlive the call.
  const GLogField fields[] = {
      {"GLIB_DOMAIN", subsystem.c_str(), -1},
      {"PRIORITY", syslogPriority(level), -1},
      {"CATEGORY", category.c_str(), -1},
      {"MESSAGE", message.c_str(), -1},
  };
  g_log_structured_array(glibLevel(level), fields, G_N_ELEMENTS(fields));
}

}  // namespace

LogArgument logArgument(std::string_view value) { return LogArgument{.text = std::string(value)}; }
LogArgument logArgument(const char* value) {
  // A std::string cannot be built from a null pointer, so null gets a text of its own; like other
  // strings it stays private.
  return LogArgument{.text = value != nullptr ? value : "(null)"};
}
LogArgument logArgument(const std::string& value) { return LogArgument{.text = value}; }
LogArgument logArgument(TextView value) { return LogArgument{.text = toUtf8(value)}; }
LogArgument logArgument(const Text& value) { return LogArgument{.text = toUtf8(value)}; }
LogArgument logArgument(const std::filesystem::path& value) {
  return LogArgument{.text = value.string()};
}
LogArgument logArgument(bool value) {
  return LogArgument{.text = value ? "true" : "false", .isPublic = true};
}
LogArgument logArgument(double value) {
  // The shortest round-trip form of a double needs at most 24 characters, so the conversion cannot
  // run out of room.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return LogArgument{.text = std::string(buffer, result.ptr), .isPublic = true};
}
LogArgument logArgument(std::chrono::nanoseconds value) {
  char buffer[48];
  // 1500000 ns prints as "1.500 ms".
  std::snprintf(buffer, sizeof buffer, "%.3f ms", static_cast<double>(value.count()) / 1e6);
  return LogArgument{.text = buffer, .isPublic = true};
}

std::string renderLogMessage(std::string_view format, const std::vector<LogArgument>& arguments,
                             bool revealPrivate) {
  std::string out;
  out.reserve(format.size() + 16 * arguments.size());
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    const bool doubled = i + 1 < format.size() && format[i + 1] == c;
    // Doubled braces are tested before placeholders, so "{{}}" writes "{}" and takes no argument.
    if ((c == '{' || c == '}') && doubled) {
      out.push_back(c);
      ++i;
    } else if (c == '{' && i + 1 < format.size() && format[i + 1] == '}' &&
               next < arguments.size()) {
      // Inserted text is not scanned again, so braces inside an argument stay as they are. A "{}"
      // with no argument left is written out unchanged, and surplus arguments are ignored.
      const auto& argument = arguments[next++];
      out += argument.isPublic || revealPrivate ? argument.text : "<private>";
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void overrideLogPrivacy(std::optional<bool> revealPrivate) {
  privacyOverride = revealPrivate ? (*revealPrivate ? 1 : 0) : -1;
}

Logger::Logger(std::string category)
    : subsystem_(defaultSubsystem), category_(std::move(category)) {}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::write(LogLevel level, std::string_view format,
                   const std::vector<LogArgument>& arguments) const {
  auto& registry = captureRegistry();
  {
    // Held while recording, so a capture cannot be destroyed halfway through. The block ends
    // before the GLib path, which runs without the lock.
    std::lock_guard lock(registry.mutex);
    if (!registry.captures.empty()) {
      // Rendered once and shared by all captures, with the same masking as the real log.
      const LogEntry entry{.level = level,
                           .subsystem = subsystem_,
                           .category = category_,
                           .message = renderLogMessage(format, arguments, revealsPrivate())};
      for (auto* capture : registry.captures) capture->record(entry);
      return;
    }
  }
  // Asks before rendering, so a message GLib would discard costs no formatting.
  if (g_log_writer_default_would_drop(glibLevel(level), subsystem_.c_str())) return;
  writeToGlib(level, subsystem_, category_, renderLogMessage(format, arguments, revealsPrivate()));
}

LogCapture::LogCapture() {
  auto& registry = captureRegistry();
  std::lock_guard lock(registry.mutex);
  // The registry keeps this address, which is why a capture can be neither copied nor moved.
  registry.captures.push_back(this);
}

LogCapture::~LogCapture() {
  auto& registry = captureRegistry();
  std::lock_guard lock(registry.mutex);
  // Once this has run under the lock, no thread can still record into the object.
  std::erase(registry.captures, this);
}

std::vector<LogEntry> LogCapture::entries() const {
  std::lock_guard lock(captureRegistry().mutex);
  // Returns a copy made under the lock, since other threads may append as soon as it is released.
  return entries_;
}

std::vector<std::string> LogCapture::messages() const {
  std::lock_guard lock(captureRegistry().mutex);
  std::vector<std::string> result;
  for (const auto& entry : entries_) result.push_back(entry.message);
  return result;
}

// Takes no lock: Logger::write already holds the registry mutex, and locking it again on the same
// thread would be undefined for a std::mutex.
void LogCapture::record(const LogEntry& entry) { entries_.push_back(entry); }

Signpost::Signpost(const Logger& log, std::string name) : log_(log), name_(std::move(name)) {
  // The choice is made once, here: an empty `start_` marks a signpost that was off, and switching
  // signposts on or off later does not change whether this one tries to log.
  if (isEnabled()) start_ = std::chrono::steady_clock::now();
}

Signpost::~Signpost() {
  if (!start_) return;
  // The steady clock keeps the interval right when the system time is changed.
  const auto elapsed = std::chrono::steady_clock::now() - *start_;
  // The name needs pub() because strings are private by default; the cast selects the duration
  // overload, which is public and prints milliseconds.
  log_.debug("signpost {}: {}", pub(name_),
             std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed));
}

void Signpost::event(const Logger& log, std::string_view name) {
  if (isEnabled()) log.debug("signpost event {}", pub(name));
}

bool Signpost::isEnabled() {
  // Works as revealsPrivate does: an override of 0 or 1 wins, otherwise the environment value from
  // the first read applies.
  const int overridden = signpostOverride.load();
  if (overridden >= 0) return overridden == 1;
  static const bool fromEnvironment = environmentFlag("KESTROW_SIGNPOSTS");
  return fromEnvironment;
}

void Signpost::overrideEnabled(std::optional<bool> enabled) {
  signpostOverride = enabled ? (*enabled ? 1 : 0) : -1;
}

}  // namespace kf
