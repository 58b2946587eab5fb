/*
 * Turns PDF bytes into a GTK print operation whose pages poppler draws. print opens the document
 * first, so unreadable or empty data fails before a dialog appears, then hands a heap-allocated
 * PrintJob to the operation. drawPage reads that job on each "draw-page" signal, and the "done"
 * handler logs an error and drops the reference made at creation. The run may be asynchronous, so
 * print can return success while pages are still to be drawn.
 */
#include "app/shell/linux/PopplerPDFPrinter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include <gtk/gtk.h>
#include <gtkmm/window.h>
#include <poppler.h>

#include "platform/base/Log.h"

namespace kestrow::platform {

namespace {

constexpr double printMargin = 36;

// The document and the bytes it reads from, for as long as the print operation runs.
struct PrintJob {
  GBytes* bytes = nullptr;
  PopplerDocument* document = nullptr;
  // "done" was emitted: the operation's own reference is gone.
  bool finished = false;
  // The null checks cover a job dropped early, when the bytes exist but no document could be
  // opened.
  ~PrintJob() {
    if (document != nullptr) g_object_unref(document);
    if (bytes != nullptr) g_bytes_unref(bytes);
  }
};

void drawPage(GtkPrintOperation*, GtkPrintContext* context, int index, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  // The index counts from zero for both GTK and poppler. The page returned is a reference of ours,
  // so each way out below releases it.
  PopplerPage* page = poppler_document_get_page(job->document, index);
  if (page == nullptr) return;
  double pageWidth = 0;
  double pageHeight = 0;
  poppler_page_get_size(page, &pageWidth, &pageHeight);
  const double width = gtk_print_context_get_width(context);
  const double height = gtk_print_context_get_height(context);
  // A zero size would make the divisions below meaningless; such a page is left blank.
  if (pageWidth <= 0 || pageHeight <= 0 || width <= 0 || height <= 0) {
    g_object_unref(page);
    return;
  }
  // Scaled down to fit, never up; a quarter turn when the turned page gets the larger scale.
  const double upright = std::min({1.0, width / pageWidth, height / pageHeight});
  // An 800x400 page on a 500x700 area: upright gives min(1, 0.625, 1.75) = 0.625, turned gives
  // min(1, 500/400, 700/800) = 0.875, so it is turned and drawn at 0.875. A tie stays upright.
  const double turned = std::min({1.0, width / pageHeight, height / pageWidth});
  const bool turn = turned > upright;
  const double scale = turn ? turned : upright;
  cairo_t* cr = gtk_print_context_get_cairo_context(context);
  cairo_save(cr);
  if (turn) {
    // The quarter turn sends the page's y axis to the left, off the area, so the origin first
    // moves to the right edge. In the example above the page then covers x from 500 down to 150.
    cairo_translate(cr, width, 0);
    cairo_rotate(cr, M_PI / 2);
  }
  cairo_scale(cr, scale, scale);
  poppler_page_render_for_printing(page, cr);
  cairo_restore(cr);
  g_object_unref(page);
}

}  // namespace

PopplerPDFPrinter::PopplerPDFPrinter(std::function<Gtk::Window*()> parent)
    : parent_(std::move(parent)) {}

kf::Expected<void, shell::PDFPrintFailure> PopplerPDFPrinter::print(const std::string& pdf,
                                                                    const std::string& jobTitle) {
  auto job = std::make_unique<PrintJob>();
  // g_bytes_new copies the data, so drawing after print has returned does not depend on the
  // caller's string.
  job->bytes = g_bytes_new(pdf.data(), pdf.size());
  GError* error = nullptr;
  // No password is given, so a document that needs one to open ends as unreadableDocument.
  job->document = poppler_document_new_from_bytes(job->bytes, nullptr, &error);
  if (job->document == nullptr) {
    kf::Logger("PrintService")
        .error("poppler: {}", kf::pub(std::string(error != nullptr ? error->message : "")));
    g_clear_error(&error);
    return kf::unexpected(shell::PDFPrintFailure::unreadableDocument);
  }
  const int pages = poppler_document_get_n_pages(job->document);
  if (pages <= 0) return kf::unexpected(shell::PDFPrintFailure::unreadableDocument);

  GtkPrintOperation* operation = gtk_print_operation_new();
  GtkPageSetup* setup = gtk_page_setup_new();
  gtk_page_setup_set_top_margin(setup, printMargin, GTK_UNIT_POINTS);
  gtk_page_setup_set_bottom_margin(setup, printMargin, GTK_UNIT_POINTS);
  gtk_page_setup_set_left_margin(setup, printMargin, GTK_UNIT_POINTS);
  gtk_page_setup_set_right_margin(setup, printMargin, GTK_UNIT_POINTS);
  gtk_print_operation_set_default_page_setup(operation, setup);
  g_object_unref(setup);
  gtk_print_operation_set_n_pages(operation, pages);
  gtk_print_operation_set_job_name(operation, jobTitle.c_str());
  gtk_print_operation_set_show_progress(operation, TRUE);
  gtk_print_operation_set_allow_async(operation, TRUE);
  // Ownership passes to the operation through its object data below; raw is valid only while the
  // operation exists.
  PrintJob* raw = job.release();
  g_signal_connect(operation, "draw-page", G_CALLBACK(drawPage), raw);
  // The job goes with the operation; the operation goes when it is done.
  g_object_set_data_full(G_OBJECT(operation), "kestrow-print-job", raw,
                         [](gpointer data) { delete static_cast<PrintJob*>(data); });
  g_signal_connect(
      operation, "done",
      G_CALLBACK(+[](GtkPrintOperation* done, GtkPrintOperationResult result, gpointer data) {
        static_cast<PrintJob*>(data)->finished = true;
        if (result == GTK_PRINT_OPERATION_RESULT_ERROR) {
          GError* failure = nullptr;
          gtk_print_operation_get_error(done, &failure);
          kf::Logger("PrintService")
              .error("Print: the print operation failed: {}",
                     kf::pub(std::string(failure != nullptr ? failure->message : "")));
          g_clear_error(&failure);
        }
        g_object_unref(done);
      }),
      raw);

  GtkPrintOperationAction action = GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG;
  if (exportFile_) {
    action = GTK_PRINT_OPERATION_ACTION_EXPORT;
    gtk_print_operation_set_export_filename(operation, exportFile_->c_str());
  }
  Gtk::Window* parent = parent_ ? parent_() : nullptr;
  // Held across the run, which may end (and emit "done") before it returns.
  g_object_ref(operation);
  // Only an error result counts as failure: a cancelled dialog or a run still in progress makes
  // print return success.
  const GtkPrintOperationResult started = gtk_print_operation_run(
      operation, action, parent != nullptr ? parent->gobj() : nullptr, &error);
  const bool failed = started == GTK_PRINT_OPERATION_RESULT_ERROR;
  if (failed) {
    kf::Logger("PrintService")
        .error("Print: {}", kf::pub(std::string(error != nullptr ? error->message : "")));
    g_clear_error(&error);
    // A run that failed to start may not emit "done".
    if (!raw->finished) g_object_unref(operation);
  }
  // If "done" has already been emitted, this is the last reference held here and the job may go
  // with it, so neither operation nor raw may be used afterwards.
  g_object_unref(operation);
  if (failed) return kf::unexpected(shell::PDFPrintFailure::noPrintOperation);
  return {};
}

}  // namespace kestrow::platform
