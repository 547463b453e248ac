// The ui layer: the file dialog filters the program writes, the scripted answers, and printing
// to a PDF file when no printer is set up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QImage>
#include <QPushButton>
#include <QTextDocument>
#include <cstdio>
#include <filesystem>

#include "tests/support/files.h"
#include "ui/qt_ui.h"
#include "ui/scripted_ui.h"

namespace sectorium::ui {
namespace {

// QtFilter turns each "description|patterns" pair into one Qt filter. Semicolons between patterns
// become spaces, each pattern gains an upper-case twin, "*.*" becomes "*" with no twin, and pairs
// are joined by ";;". A description's own bracketed list is replaced by the built one, so "DFS
// Disc (*.img;*.ssd;*.dsd)" ends as "(*.img *.ssd *.dsd *.IMG *.SSD *.DSD)".
TEST(QtFilter, TurnsBarSeparatedPairsIntoQtFilters) {
  EXPECT_EQ(QtFilter("DFS Disc (*.img;*.ssd;*.dsd)|*.img;*.ssd;*.dsd").toStdString(),
            "DFS Disc (*.img *.ssd *.dsd *.IMG *.SSD *.DSD)");
  EXPECT_EQ(QtFilter("SSD Disc Image (*.ssd)|*.ssd|All Files (*.*)|*.*").toStdString(),
            "SSD Disc Image (*.ssd *.SSD);;All Files (*)");
  // A description with no bracketed list of its own gets one built from the patterns.
  EXPECT_EQ(QtFilter("Text|*.txt").toStdString(), "Text (*.txt *.TXT)");
}

// ScriptedUi takes answers from the front of its queues. When a queue is empty, a message gives
// kNo, a file dialog gives "" and a dialog is rejected. Every call is recorded, including the
// notifier's.
TEST(ScriptedUi, AnswersFromItsQueuesAndRecordsEveryCall) {
  ScriptedUi ui;
  ui.answers.push_back(Answer::kYes);
  // Show reaches the Ui as a message titled "Sectorium" without taking the queued kYes, which is
  // left for the "Save?" question.
  UiNotifier notifier(ui);
  notifier.Show("Directory Full");
  Ui& asked = ui;
  EXPECT_EQ(asked.Message("Save?", "Changes will be lost", Buttons::kYesNo), Answer::kYes);
  EXPECT_EQ(asked.Message("Again?", "T", Buttons::kYesNo), Answer::kNo);  // nothing queued
  EXPECT_EQ(ui.OpenFileName({"Open", "f|*.x", "", ""}), "");
  // Four calls are recorded: Show, the two messages and the open dialog. Only the two that found
  // their queue empty count as unanswered.
  ASSERT_EQ(ui.calls.size(), 4u);
  EXPECT_EQ(ui.calls[0].text, "Directory Full");
  EXPECT_EQ(ui.calls[0].title, "Sectorium");
  EXPECT_EQ(ui.calls[1].reply, "Yes");
  EXPECT_FALSE(ui.calls[2].answered);
  EXPECT_EQ(ui.Unanswered(), 2);

  QDialog dialog;
  auto* ok = new QPushButton("OK", &dialog);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  // The queued script runs in place of showing the dialog. It clicks OK, whose clicked signal
  // accepts the dialog.
  ui.dialogs.push_back([ok](QDialog&) { ok->click(); });
  EXPECT_EQ(ui.RunDialog(dialog), QDialog::Accepted);
  // The dialog queue is empty by now, so the dialog is rejected.
  EXPECT_EQ(ui.RunDialog(dialog), QDialog::Rejected);  // no script: rejected
}

// With printer_available false, printing offers to save a PDF instead. The document is a two-line
// listing in a fixed-pitch font.
class PrintWithoutPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_.printer_available = false;
    document_.setDefaultFont(QFont("Courier New", 10));
    document_.setPlainText("10 PRINT \"SECTORIUM\"\n20 GOTO 10\n");
  }
  std::string Path(const char* name) const { return dir_ / name; }
  // The text a PDF reader finds on the pages.
  static std::string PdfText(const std::string& path) {
    std::string text;
    // -layout keeps the page's line layout, "-" sends the text to standard output, and 2>&1 folds
    // the tool's errors into the returned text so they show in a failed check.
    FILE* pipe = popen((std::string(PDFTOTEXT) + " -layout '" + path + "' - 2>&1").c_str(), "r");
    // An empty result makes the callers' find() checks fail.
    if (pipe == nullptr) return text;
    char buffer[512];
    // Reads 512-byte chunks until fread returns 0 at end of output.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
    return text;
  }
  // Checks that the bytes begin with "%PDF-" and that only CR or LF follow the last "%%EOF".
  // "...%%EOF\n" passes; "...%%EOF\nxyz" fails.
  static void ExpectPdf(const std::string& bytes) {
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    const size_t end = bytes.rfind("%%EOF");
    // Stops here so that end + 5 is never computed from npos.
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(bytes.find_first_not_of("\r\n", end + 5), std::string::npos) << "%%EOF ends it";
  }

  test_support::ScratchDir dir_;
  ScriptedUi ui_;
  QTextDocument document_;
};

// The queued Yes answers the "No printer" question, and the queued path answers the save dialog.
TEST_F(PrintWithoutPrinter, SavesTheDocumentAsAPdfOfThePage) {
  ui_.answers.push_back(Answer::kYes);
  ui_.file_names.push_back(Path("listing"));  // no extension given: ".pdf" is added
  EXPECT_TRUE(ui_.PrintDocument(document_));
  ASSERT_EQ(ui_.calls.size(), 2u);
  EXPECT_EQ(ui_.calls[0].kind, CallKind::kMessage);
  EXPECT_EQ(ui_.calls[0].buttons, Buttons::kYesNo);
  EXPECT_NE(ui_.calls[0].text.find("No printer is set up"), std::string::npos);
  EXPECT_EQ(ui_.calls[1].kind, CallKind::kSaveFile);
  EXPECT_EQ(ui_.calls[1].filter, "PDF File (*.pdf)|*.pdf");
  // No print call is made; the page goes only to the PDF file.
  EXPECT_TRUE(ui_.CallsOf(CallKind::kPrint).empty());

  ExpectPdf(test_support::ReadText(Path("listing.pdf")));
  // The text is checked through a PDF reader, because the file's bytes need not hold it verbatim.
  const std::string text = PdfText(Path("listing.pdf"));
  EXPECT_NE(text.find("10 PRINT \"SECTORIUM\""), std::string::npos) << text;
  EXPECT_NE(text.find("20 GOTO 10"), std::string::npos) << text;
}

TEST_F(PrintWithoutPrinter, SavesAPictureAsAPdf) {
  QImage picture(320, 200, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ui_.answers.push_back(Answer::kYes);
  ui_.file_names.push_back(Path("mode.pdf"));
  EXPECT_TRUE(ui_.PrintImage(picture));
  const std::string pdf = test_support::ReadText(Path("mode.pdf"));
  ExpectPdf(pdf);
  // The picture is looked for as an image object whose width matches the 320-pixel image.
  EXPECT_NE(pdf.find("/Subtype /Image"), std::string::npos);
  EXPECT_NE(pdf.find("/Width 320"), std::string::npos);
}

// Three attempts fail in turn: No skips the save dialog, an empty name means the dialog was
// cancelled, and a path in a missing folder cannot be written.
TEST_F(PrintWithoutPrinter, DecliningCancellingOrAnUnwritableFileSavesNothing) {
  ui_.answers.push_back(Answer::kNo);
  EXPECT_FALSE(ui_.PrintDocument(document_));
  EXPECT_TRUE(ui_.CallsOf(CallKind::kSaveFile).empty());

  ui_.answers.push_back(Answer::kYes);
  ui_.file_names.push_back("");  // the save dialog cancelled
  EXPECT_FALSE(ui_.PrintDocument(document_));

  ui_.answers.push_back(Answer::kYes);
  ui_.file_names.push_back(Path("no/such/folder/x.pdf"));
  EXPECT_FALSE(ui_.PrintDocument(document_));
  const std::vector<std::string> messages = ui_.MessageTexts();
  // There are three "No printer" questions, then the "Cannot write" message as the fourth.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[3].rfind("Cannot write " + Path("no/such/folder/x.pdf"), 0), 0u)
      << messages[3];
  // No attempt left a file behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

// With a printer there is no question, and the one recorded call is the print of the document's
// plain text.
TEST_F(PrintWithoutPrinter, WithAPrinterNothingIsAsked) {
  ui_.printer_available = true;
  EXPECT_TRUE(ui_.PrintDocument(document_));
  ASSERT_EQ(ui_.calls.size(), 1u);
  EXPECT_EQ(ui_.calls[0].kind, CallKind::kPrint);
  EXPECT_EQ(ui_.calls[0].text, "10 PRINT \"SECTORIUM\"\n20 GOTO 10\n");
}

}  // namespace
}  // namespace sectorium::ui

int main(int argc, char** argv) {
  // The offscreen platform lets widgets be created without a display, unless the environment
  // already chooses a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The QApplication must exist before any test creates a QDialog or QPushButton.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
