// The ui layer: the file dialog filters the program writes, and the scripted answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>

#include "ui/qt_ui.h"
#include "ui/scripted_ui.h"

namespace sectorium::ui {
namespace {

TEST(QtFilter, TurnsBarSeparatedPairsIntoQtFilters) {
  EXPECT_EQ(QtFilter("DFS Disc (*.img;*.ssd;*.dsd)|*.img;*.ssd;*.dsd").toStdString(),
            "DFS Disc (*.img *.ssd *.dsd *.IMG *.SSD *.DSD)");
  EXPECT_EQ(QtFilter("SSD Disc Image (*.ssd)|*.ssd|All Files (*.*)|*.*").toStdString(),
            "SSD Disc Image (*.ssd *.SSD);;All Files (*)");
  EXPECT_EQ(QtFilter("Text|*.txt").toStdString(), "Text (*.txt *.TXT)");
}

TEST(ScriptedUi, AnswersFromItsQueuesAndRecordsEveryCall) {
  ScriptedUi ui;
  ui.answers.push_back(Answer::kYes);
  UiNotifier notifier(ui);
  notifier.Show("Directory Full");
  Ui& asked = ui;
  EXPECT_EQ(asked.Message("Save?", "Changes will be lost", Buttons::kYesNo), Answer::kYes);
  EXPECT_EQ(asked.Message("Again?", "T", Buttons::kYesNo), Answer::kNo);  // nothing queued
  EXPECT_EQ(ui.OpenFileName({"Open", "f|*.x", "", ""}), "");
  ASSERT_EQ(ui.calls.size(), 4u);
  EXPECT_EQ(ui.calls[0].text, "Directory Full");
  EXPECT_EQ(ui.calls[0].title, "Sectorium");
  EXPECT_EQ(ui.calls[1].reply, "Yes");
  EXPECT_FALSE(ui.calls[2].answered);
  EXPECT_EQ(ui.Unanswered(), 2);

  QDialog dialog;
  auto* ok = new QPushButton("OK", &dialog);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  ui.dialogs.push_back([ok](QDialog&) { ok->click(); });
  EXPECT_EQ(ui.RunDialog(dialog), QDialog::Accepted);
  EXPECT_EQ(ui.RunDialog(dialog), QDialog::Rejected);  // no script: rejected
}

}  // namespace
}  // namespace sectorium::ui

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
