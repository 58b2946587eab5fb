/*
 * Checks the path from an HTML body to PDF bytes and on to a printed file, with the real web view
 * and printer behind it. The fixture's render starts a coroutine on the main loop and turns that
 * loop until the coroutine has left its result in a shared slot. The tests then judge the returned
 * bytes by reading them back through Poppler. One test also puts a loopback server in the page's
 * links to see whether rendering opens a connection. GTK and the main-thread mark have to be in
 * place before the first test, which is why the program has its own main.
 */
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <poppler.h>

#include "app/shell/PDFRenderingService.h"
#include "app/shell/PrintService.h"
#include "app/shell/linux/PopplerPDFPrinter.h"
#include "app/shell/linux/WebKitPDFWebView.h"
#include "app/sync/MemoryCoordinator.h"
#include "platform/base/Fs.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "platform/base/Task.h"

namespace kestrow::platform {
namespace {

using Result = kf::Expected<std::string, shell::PDFRenderingError>;

// Generous: a cold web process under a virtual display starts slowly.
constexpr double renderBudget = 120;

// Returns 0 after recording a failure when Poppler can't open the bytes, so a caller's comparison
// fails as well and the test log carries Poppler's message.
int pageCount(const std::string& pdf) {
  GBytes* bytes = g_bytes_new(pdf.data(), pdf.size());
  GError* error = nullptr;
  PopplerDocument* document = poppler_document_new_from_bytes(bytes, nullptr, &error);
  g_bytes_unref(bytes);
  if (document == nullptr) {
    ADD_FAILURE() << "poppler: " << (error != nullptr ? error->message : "");
    g_clear_error(&error);
    return 0;
  }
  // The GBytes could be dropped earlier because the document holds its own reference to it.
  const int pages = poppler_document_get_n_pages(document);
  g_object_unref(document);
  return pages;
}

// Joins the text of the pages with nothing between them. Bytes that can't be opened give an empty
// string without a failure of their own; the caller's search for a phrase then fails instead.
std::string pdfText(const std::string& pdf) {
  GBytes* bytes = g_bytes_new(pdf.data(), pdf.size());
  PopplerDocument* document = poppler_document_new_from_bytes(bytes, nullptr, nullptr);
  g_bytes_unref(bytes);
  if (document == nullptr) return {};
  std::string text;
  for (int i = 0; i < poppler_document_get_n_pages(document); ++i) {
    PopplerPage* page = poppler_document_get_page(document, i);
    gchar* pageText = poppler_page_get_text(page);
    text += pageText != nullptr ? pageText : "";
    g_free(pageText);
    g_object_unref(page);
  }
  g_object_unref(document);
  return text;
}

// A loopback server that counts the connections made to it and answers none.
class CountingServer {
 public:
  CountingServer() : service_(g_socket_service_new()) {
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system pick a free port, so parallel runs don't collide. The number really
    // taken is known once the listener has bound, and is read from the bound address.
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    GSocketAddress* bound = nullptr;
    g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                  G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr);
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
    g_object_unref(address);
    g_object_unref(loopback);
    // The handler gets the address of connections_, so the object must stay where it was built. It
    // runs from the main loop: a connection made while the loop stands still is not counted until
    // the loop turns again.
    g_signal_connect(service_, "incoming",
                     G_CALLBACK(+[](GSocketService*, GSocketConnection*, GObject*, gpointer data) {
                       ++*static_cast<int*>(data);
                       return FALSE;
                     }),
                     &connections_);
    g_socket_service_start(service_);
  }
  // Stopping comes first so that no further connection is accepted while the listener closes and
  // the last reference goes.
  ~CountingServer() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
  }
  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] int connections() const { return connections_; }

 private:
  GSocketService* service_;
  int port_ = 0;
  int connections_ = 0;
};

class PDFPrintingTest : public ::testing::Test {
 protected:
  // The service is given the coordinator's address. Members are built in declaration order and
  // destroyed in reverse, so coordinator has to stay declared above service.
  PDFPrintingTest()
      : service(shell::PDFRenderingService::create(WebKitPDFWebView::factory(), &coordinator)) {}

  // Turns the asynchronous render into a blocking call. The slot is shared rather than local
  // because the coroutine may finish after a timeout has returned from here, and must still have
  // somewhere to write.
  Result render(const std::string& body, const std::string& title) {
    auto slot = std::make_shared<std::optional<Result>>();
    kf::spawnMain([service = service, slot, body, title]() -> kf::Task<void> {
      *slot = co_await service->renderPDF(body, title);
    });
    EXPECT_TRUE(kf::turnMainLoopUntil([&] { return slot->has_value(); }, renderBudget))
        << "the render never ended";
    // A timeout becomes an ordinary error, so the caller's ASSERT ends its test instead of reading
    // an empty optional.
    if (!slot->has_value()) {
      return kf::unexpected(shell::PDFRenderingError{.underlying = "no answer"});
    }
    return std::move(**slot);
  }

  sync::MemoryCoordinator coordinator;
  std::shared_ptr<shell::PDFRenderingService> service;
};

// Eighty list items are enough to need a second page, and finding the last one shows that the end
// of the note was not cut off.
TEST_F(PDFPrintingTest, ALongNoteRendersToSeveralPagesAndTheViewIsReused) {
  std::string body = "<h1>Plan</h1>\n<ul>\n";
  for (int line = 1; line <= 80; ++line) {
    body += "<li>step " + std::to_string(line) + " of the plan</li>\n";
  }
  body += "</ul>";
  const Result first = render(body, "Plan");
  ASSERT_TRUE(first.has_value()) << first.error().describe();
  EXPECT_EQ(first->rfind("%PDF", 0), 0u);
  EXPECT_GE(pageCount(*first), 2);
  EXPECT_NE(pdfText(*first).find("step 80 of the plan"), std::string::npos);

  // The short body must give exactly one page, which also shows that nothing of the long note
  // stayed in the reused view.
  const Result second = render("<p>short</p>", "Short");
  ASSERT_TRUE(second.has_value()) << second.error().describe();
  EXPECT_EQ(pageCount(*second), 1);
  EXPECT_EQ(service->webViewsMade(), 1);
  // No temporary file is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(g_get_tmp_dir())) {
    EXPECT_EQ(entry.path().filename().string().rfind("kestrow-pdf-", 0), std::string::npos)
        << entry.path();
  }
}

// The body refers to the server in four ways: an image, a stylesheet, a frame and a CSS
// background. The word "after" stands in the last of them, so finding it shows the page was
// rendered past the references.
TEST_F(PDFPrintingTest, NothingIsFetchedWhileRendering) {
  CountingServer server;
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
  const std::string body = "<p>before</p><img src=\"" + origin + "/picture.png\">" +
                           "<link rel=\"stylesheet\" href=\"" + origin + "/style.css\">" +
                           "<iframe src=\"" + origin + "/frame.html\"></iframe>" +
                           "<p style=\"background: url(" + origin + "/back.png)\">after</p>";
  const Result rendered = render(body, "Remote");
  ASSERT_TRUE(rendered.has_value()) << rendered.error().describe();
  EXPECT_NE(pdfText(*rendered).find("after"), std::string::npos);
  // Let any late request arrive before counting.
  (void)kf::turnMainLoopUntil([] { return false; }, 1.0);
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(PDFPrintingTest, PrintingExportsEveryPageOfTheDocument) {
  std::string body;
  for (int line = 1; line <= 120; ++line) body += "<p>line " + std::to_string(line) + "</p>\n";
  const Result rendered = render(body, "Long");
  ASSERT_TRUE(rendered.has_value()) << rendered.error().describe();
  const int pages = pageCount(*rendered);
  ASSERT_GE(pages, 2);

  // A writable array is needed because g_mkdtemp replaces the X characters in place; the folder
  // path is read from it afterwards.
  char folderTemplate[] = "/tmp/kestrow-print-test-XXXXXX";
  ASSERT_NE(g_mkdtemp(folderTemplate), nullptr);
  const std::filesystem::path folder(folderTemplate);
  PopplerPDFPrinter printer;
  // The export target is set before print, so the job goes to a file that the test can read.
  printer.exportTo((folder / "printed.pdf").string());
  // A value here means the job was accepted. The file appears later, while the loop turns.
  ASSERT_TRUE(printer.print(*rendered, "Long").has_value());
  (void)kf::turnMainLoopUntil([&] { return std::filesystem::exists(folder / "printed.pdf"); },
                              renderBudget);
  const auto printed = kf::readFile(folder / "printed.pdf");
  ASSERT_TRUE(printed.has_value());
  EXPECT_EQ(pageCount(*printed), pages);
  EXPECT_NE(pdfText(*printed).find("line 120"), std::string::npos);
  std::filesystem::remove_all(folder);

  EXPECT_FALSE(printer.print("not a PDF", "Broken").has_value());
}

}  // namespace
}  // namespace kestrow::platform

// GTK is started by its C call, so gtkmm's type wrappers have to be set up separately, and after
// it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init();
  Gtk::init_gtkmm_internals();
  kf::markMainThread();
  return RUN_ALL_TESTS();
}
