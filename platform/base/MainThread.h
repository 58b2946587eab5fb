#pragma once

#include <source_location>

// Which thread is the main thread: the one that runs the GLib default main context, where
// models, stores, services and views live. Light on purpose: model headers include it to check
// their setters.
namespace kf {

// Makes the calling thread the main thread. Without this call the main thread is the thread that
// owns the GLib default main context while it runs, and also the process's initial thread.
void markMainThread();
[[nodiscard]] bool isMainThread();

// For entry points confined to the main thread. Off it, the call is a programming error: it
// logs a fault naming the caller and aborts in debug builds; in release builds it logs once per
// call site and returns, so a stray call cannot flood the log.
void assertMain(std::source_location location = std::source_location::current());

// What assertMain does off the main thread. The default follows the build (abort in debug,
// log once per call site in release); tests pick one to check the other.
enum class OffMainAction { abortProcess, logOncePerCallSite };
void overrideOffMainAction(OffMainAction action);
void resetOffMainAction();

}  // namespace kf
