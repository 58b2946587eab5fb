/*
 * Sends one note to Craft as a coroutine that goes on after start has returned. start splits the
 * note's text into steps and spawns the run; the run creates a document unless the daily note is
 * the target, then sends either the whole body in one insert or the steps one by one. A failed
 * creation or whole-body insert ends the run with an export error. A failed file is noted and the
 * loop goes on, and the failed files are reported together at the end.
 */
#include "app/export/clients/CraftAPIExport.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include <glib.h>

#include "app/export/clients/CraftAPIService.h"
#include "app/export/dispatch/ActionFeedback.h"
#include "app/export/steps/URLSchemeExportManager.h"
#include "platform/base/Log.h"

namespace kestrow::exporting {
namespace {

const kf::Logger& exportLog() {
  static const kf::Logger log("CraftAPIExport");
  return log;
}

// Text after the last dot, without the dot: "a.tar.gz" gives "gz". A name with no dot, or with its
// only dot in front as in ".profile", has no extension.
std::string extensionOf(const kf::Text& filename) {
  const std::string name = kf::toUtf8(filename);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// "a, b, c (+ 2 more)".
std::string failedList(const std::vector<std::string>& names) {
  std::string list;
  for (size_t i = 0; i < names.size() && i < 3; ++i) {
    if (i > 0) list += ", ";
    list += names[i];
  }
  if (names.size() > 3) list += " (+ " + std::to_string(names.size() - 3) + " more)";
  return list;
}

}  // namespace

std::string uploadMIMEType(std::string_view extension) {
  const std::string owned(extension);
  // ASCII lowering does not depend on the locale, so "GIF" matches "gif" everywhere. The result is
  // a new GLib string, copied into ext before it is freed.
  char* lower = g_ascii_strdown(owned.c_str(), static_cast<gssize>(owned.size()));
  const std::string ext = lower;
  g_free(lower);
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "heic") return "image/heic";
  if (ext == "tiff" || ext == "tif") return "image/tiff";
  if (ext == "bmp") return "image/bmp";
  return "application/octet-stream";
}

std::string localCalendarDay() {
  GDateTime* now = g_date_time_new_now_local();
  char* text = g_date_time_format(now, "%Y-%m-%d");
  std::string day = text != nullptr ? text : "";
  g_free(text);
  g_date_time_unref(now);
  return day;
}

// Parameters are taken by value because the run outlives the call that spawned it; references
// could dangle after the first suspension. services.http must be set and stay alive until the run
// ends.
kf::Task<void> runCraftAPIExport(bool daily, std::string endpoint, std::string apiKey,
                                 kf::Text title, kf::Uuid destinationID, bool hasFileSteps,
                                 std::vector<ExportStep> steps, kf::Text body, kf::Text displayName,
                                 CraftExportServices services) {
  ActionFeedback& feedback =
      services.feedback != nullptr ? *services.feedback : ActionFeedback::shared();
  if (!services.today) services.today = localCalendarDay;
  if (!services.readFile) {
    services.readFile = [](const std::filesystem::path& path) { return exportReadableFile(path); };
  }
  CraftAPIService craft(*services.http, std::move(endpoint), std::move(apiKey),
                        services.policy.value_or(net::HostPolicy::publicHosts()));
  const auto fail = [&](const std::string& description) {
    feedback.setExportError(destinationID, kf::toUtf16("Craft API: " + description));
  };

  std::optional<std::string> documentID;
  if (!daily) {
    auto created = co_await craft.createDocument(kf::toUtf8(title));
    if (!created) {
      exportLog().error("Craft API document creation failed: {}",
                        kf::priv(created.error().description()));
      fail(created.error().description());
      co_return;
    }
    if (!created->empty()) documentID = std::move(*created);
  }
  // Asked again for each insert, so the day is read when a block is sent, not when the run begins.
  const auto position = [&] {
    return documentID ? CraftAPIService::pagePosition(*documentID)
                      : CraftAPIService::dailyPosition(services.today());
  };

  if (!hasFileSteps) {
    CraftResult<void> inserted;
    if (documentID) {
      inserted = co_await craft.appendToPage(kf::toUtf8(body), *documentID);
    } else {
      inserted = co_await craft.insertBlock(kf::toUtf8(body), position());
    }
    if (!inserted) {
      exportLog().error("Craft API body insert failed: {}",
                        kf::priv(inserted.error().description()));
      fail(inserted.error().description());
    }
    co_return;
  }

  std::vector<std::string> failedNames;
  std::vector<MediaDrop> drops;
  std::optional<std::string> firstReason;
  // Steps are awaited one at a time because each one is added at the end of the target; sending
  // two at once could swap text and pictures.
  for (ExportStep& step : steps) {
    if (auto* text = std::get_if<TextStep>(&step)) {
      auto inserted = co_await craft.insertBlock(kf::toUtf8(text->text), position());
      if (!inserted) {
        exportLog().error("Craft API step failed: {}", kf::priv(inserted.error().description()));
        if (!firstReason) firstReason = inserted.error().description();
      }
    } else if (auto* file = std::get_if<FileStep>(&step)) {
      const std::string name = kf::toUtf8(file->filename);
      // Read just before its upload, so only one file's bytes are held at a time. A refusal skips
      // this file alone.
      auto bytes = services.readFile(file->path);
      if (!bytes) {
        exportLog().error("Craft API: file missing on disk: {}", kf::priv(file->path.string()));
        failedNames.push_back(name);
        drops.push_back({.filename = file->filename, .reason = MediaDrop::Reason::missingFile});
        if (!firstReason) firstReason = "file missing on disk: " + name;
        continue;
      }
      CraftAPIService::UploadTarget target;
      if (documentID) {
        target.value = CraftAPIService::UploadTarget::Page{*documentID};
      } else {
        target.value = CraftAPIService::UploadTarget::Daily{services.today()};
      }
      auto uploaded = co_await craft.upload(
          std::move(*bytes), uploadMIMEType(extensionOf(file->filename)), std::move(target));
      if (!uploaded) {
        exportLog().error("Craft API step failed: {}", kf::priv(uploaded.error().description()));
        failedNames.push_back(name);
        drops.push_back({.filename = file->filename, .reason = MediaDrop::Reason::uploadFailed});
        if (!firstReason) firstReason = uploaded.error().description();
      }
    }
  }
  // Each path that adds a failed name also leaves firstReason set, so the second test only guards
  // the dereference below.
  if (failedNames.empty() || !firstReason) co_return;
  feedback.recordMediaDrops(destinationID, displayName, drops);
  const size_t count = failedNames.size();
  feedback.setExportError(destinationID,
                          kf::toUtf16("Craft API: doc created, but " + std::to_string(count) +
                                      (count == 1 ? " file failed (" : " files failed (") +
                                      failedList(failedNames) + "): " + *firstReason));
}

CraftAPIExportRunner::CraftAPIExportRunner(Services services) : services_(std::move(services)) {
  // Comes before the readFile default, which copies this function and would otherwise hold an
  // empty one.
  if (!services_.readableRoots) {
    services_.readableRoots = [] { return URLSchemeExportManager::shared().readableRoots(); };
  }
  if (!services_.run.readFile) {
    // The lambda owns a copy of the function instead of pointing at the runner, since
    // services_.run is copied into each run. The roots are asked for at each read.
    auto roots = services_.readableRoots;
    services_.run.readFile =
        [roots](const std::filesystem::path& path) -> kf::Expected<std::string, ExportFileRefusal> {
      auto file = ExportReadableFile::open(path, exportReadCap, roots());
      if (!file) return kf::unexpected(file.error());
      return file->readAll();
    };
  }
}

// Splits with the same arguments as start, so the drops told beforehand match the run's plan as
// long as the files and roots stay the same.
std::vector<MediaDrop> CraftAPIExportRunner::plannedMediaDrops(kf::TextView text) {
  return URLSchemeExportManager::splitImageSteps(text, std::numeric_limits<int64_t>::max(),
                                                 services_.readableRoots())
      .drops;
}

void CraftAPIExportRunner::start(CraftAPIExportRequest request) {
  // The split reads request.text, so it has to come before the text is moved into the run.
  MediaStepPlan plan = URLSchemeExportManager::splitImageSteps(
      request.text, std::numeric_limits<int64_t>::max(), services_.readableRoots());
  kf::spawnMain(runCraftAPIExport(
      request.toDailyNote, std::move(request.endpoint), std::move(request.apiKey),
      std::move(request.title), request.destination, plan.flag, std::move(plan.steps),
      std::move(request.text), std::move(request.displayName), services_.run));
}

}  // namespace kestrow::exporting
