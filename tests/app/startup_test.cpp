// The main window's load and shut-down: settings, the blank disc, the temporary area, the
// command line, and the about box.
#include "app/startup.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>

#include "app/frm_splash.h"
#include "core/host_files.h"
#include "tests/app/app_fixture.h"

namespace sectorium::testing {
namespace {

TEST_F(AppTest, FirstStartUsesTheDefaults) {
  Start();
  // Window geometry is kept in twips, so each expectation converts through the screen's DPI. A
  // first start places the window 1000 twips from the left and the top.
  double dpi = ScreenDpi();
  EXPECT_EQ(window().x(), TwipsToPixels(1000, dpi));
  EXPECT_EQ(window().y(), TwipsToPixels(1000, dpi));
  // Wider where the desktop's font needs more room than the layout was made for.
  const int width = window().width();
  EXPECT_GE(width, TwipsToPixels(6500, dpi));
  EXPECT_EQ(window().height(), TwipsToPixels(6500, dpi));
  EXPECT_TRUE(Action("mnuXferSerialCom1")->isChecked());
  EXPECT_FALSE(Action("mnuXferSerialCom2")->isChecked());
  EXPECT_TRUE(window().actions().DeleteLocked());
  EXPECT_TRUE(window().actions().Interleaved());
  EXPECT_FALSE(window().actions().AutoLoad());
  EXPECT_FALSE(window().actions().PlayWave());
  EXPECT_EQ(window().windowTitle().toStdString(), "Sectorium - NewDisc.dsd");
  EXPECT_TRUE(window().lists().TwoSides());
  EXPECT_TRUE(Names(0).empty());
  EXPECT_TRUE(Names(1).empty());
  EXPECT_EQ(window().lists().CurrentDrive(), 0);
  // A first start raises no dialog of any kind.
  EXPECT_TRUE(ui_.calls.empty());

  // Closing writes every setting back; the unchanged defaults are stored in plain text form, with
  // Booleans written as True and False.
  window().close();
  EXPECT_EQ(settings_->RawText("MainLeft"), "1000");
  EXPECT_EQ(settings_->RawText("MainTop"), "1000");
  EXPECT_EQ(TwipsToPixels(settings_->Get(settings::kMainWidth), dpi), width);
  EXPECT_EQ(settings_->RawText("MainHeight"), "6500");
  EXPECT_EQ(settings_->RawText("ComPort"), "1");
  EXPECT_EQ(settings_->RawText("DeleteLocked"), "True");
  EXPECT_EQ(settings_->RawText("Interleaved"), "True");
  EXPECT_EQ(settings_->RawText("AutoLoad"), "False");
  EXPECT_EQ(settings_->RawText("PlayWave"), "False");
}

TEST_F(AppTest, ARememberedWidthWinsOverAFirstStartsWidth) {
  AppFontScope large(20);  // a first start would be much wider than 6500 twips
  const double dpi = ScreenDpi();
  // Each pass gets its own settings file and a fresh main window, so nothing from the first width
  // carries into the second. Opening a two-sided image must not widen the window, and the stored
  // width comes back unchanged on close.
  for (int twips : {6500, 14000}) {
    SCOPED_TRACE(twips);
    settings_ = Settings::InFile(QString::fromStdString(Path(std::to_string(twips) + ".ini")));
    settings_->Set(settings::kMainWidth, twips);
    window_ = std::make_unique<frmMain>(*settings_, ui_);
    Start();
    EXPECT_EQ(window().width(), TwipsToPixels(twips, dpi));
    OpenThroughMenu(MakeImage("two.dsd", {{"A"}}, {{"B"}}));
    EXPECT_EQ(window().width(), TwipsToPixels(twips, dpi));
    window().close();
    EXPECT_EQ(settings_->RawText("MainWidth"), QString::number(twips));
  }
}

TEST_F(AppTest, StoredSettingsAreRestoredAndStoredAgain) {
  // Port 7 has no menu item, so all four COM items stay unchecked while the serial commands still
  // report 7.
  settings_->Set(settings::kComPort, 7);
  settings_->Set(settings::kDeleteLocked, false);
  settings_->Set(settings::kAutoLoad, true);
  settings_->Set(settings::kMainLeft, 3000);
  Start();
  for (int port = 1; port <= 4; ++port) {
    EXPECT_FALSE(Action(QString("mnuXferSerialCom%1").arg(port))->isChecked()) << port;
  }
  EXPECT_EQ(window().serial().PortNumber(), 7);
  EXPECT_FALSE(window().actions().DeleteLocked());
  EXPECT_TRUE(window().actions().AutoLoad());
  EXPECT_EQ(window().x(), TwipsToPixels(3000, ScreenDpi()));

  Action("mnuOptionsPlayWave")->trigger();  // a click inverts the mark
  window().close();
  // PlayWave starts false, so the single click is stored as True; the other values are written
  // back as they were read.
  EXPECT_EQ(settings_->RawText("ComPort"), "7");
  EXPECT_EQ(settings_->RawText("DeleteLocked"), "False");
  EXPECT_EQ(settings_->RawText("PlayWave"), "True");
  EXPECT_EQ(settings_->RawText("MainLeft"), "3000");
}

TEST_F(AppTest, ChoosingAPortChecksOnlyItsItem) {
  Start();
  int announced = 0;
  // The signal carries the new port number, which is captured to show that choosing the item
  // announces the change.
  QObject::connect(&window().serial(), &SerialCommands::PortNumberChanged,
                   [&](int port) { announced = port; });
  Action("mnuXferSerialCom3")->trigger();
  EXPECT_EQ(announced, 3);
  EXPECT_EQ(window().serial().PortNumber(), 3);
  for (int port = 1; port <= 4; ++port) {
    EXPECT_EQ(Action(QString("mnuXferSerialCom%1").arg(port))->isChecked(), port == 3);
  }
}

TEST_F(AppTest, ClosingWhileMinimisedKeepsTheStoredPlace) {
  settings_->Set(settings::kMainLeft, 2000);
  Start();
  // The move is not saved because the window is minimised when it closes, so the stored left of
  // 2000 survives.
  window().move(10, 10);
  window().setWindowState(Qt::WindowMinimized);
  window().close();
  EXPECT_EQ(settings_->RawText("MainLeft"), "2000");
}

TEST_F(AppTest, ShutDownAsksOnceAboutChangesAndAnnouncesItself) {
  Start();
  int shutting_down = 0;
  QObject::connect(&window(), &frmMain::ShuttingDown, [&] { ++shutting_down; });
  // One change and one queued No answer the save question; the exit command must emit ShuttingDown
  // exactly once.
  MakeChange();
  ui_.answers.push_back(ui::Answer::kNo);
  Action("mnuDiscExit")->trigger();
  EXPECT_EQ(shutting_down, 1);
  EXPECT_EQ(ui_.MessageTexts(), (std::vector<std::string>{"Save your changes now ?"}));
  window().close();  // closing again does not ask again
  EXPECT_EQ(ui_.MessageTexts().size(), 1u);
}

TEST_F(AppTest, LeftoverTemporaryFilesAreGoneAfterStartUp) {
  // The temporary folder is joined to names without a separator, so its text must end with one. A
  // nested folder holding a file stands for leftovers, and start-up must delete the whole dfs_temp
  // tree.
  std::string temp = GetTempFolder();
  ASSERT_FALSE(temp.empty());
  QDir().mkpath(QString::fromStdString(temp + "dfs_temp/temp_4"));
  MakeHostFile("x", 3);
  QFile::copy(QString::fromStdString(Path("x")),
              QString::fromStdString(temp + "dfs_temp/temp_4/$.LEFT"));
  Start();
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(temp + "dfs_temp")));
}

TEST_F(AppTest, CommandLineOpensAQuotedPath) {
  std::string path = MakeImage("my disc.ssd", {{"GAME"}});
  // The quotes wrap a path that contains a space; the whole path must open as one image and list
  // its file.
  Start("\"" + QString::fromStdString(path) + "\"");
  EXPECT_EQ(window().document().Path().toStdString(), path);
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.GAME"}));
}

TEST_F(AppTest, CommandLineNamingNoFileLeavesTheBlankDisc) {
  // A command line naming a file that does not exist leaves the blank disc and raises no message.
  Start(QString::fromStdString(Path("absent.ssd")));
  EXPECT_EQ(window().document().Path(), "NewDisc.dsd");
  EXPECT_TRUE(ui_.calls.empty());
}

TEST(CommandLine, JoinsTheArgumentsAfterTheProgram) {
  // The arguments after the program name are joined with single spaces; with no arguments the text
  // is empty.
  EXPECT_EQ(CommandLineText({"sectorium"}), "");
  EXPECT_EQ(CommandLineText({"sectorium", "/discs/my", "disc.ssd"}), "/discs/my disc.ssd");
}

TEST(Settings, BadOrMissingValuesGiveTheDefaults) {
  QTemporaryDir dir;
  // A fresh settings file gives each key its default.
  auto settings = Settings::InFile(dir.filePath("s.ini"));
  EXPECT_EQ(settings->Get(settings::kViewWidth), 10770);
  EXPECT_TRUE(settings->Get(settings::kInterleaved));
  EXPECT_EQ(settings->Get(settings::kRoot), "");
  settings->Set(settings::kRoot, "/x/y.ssd");
  EXPECT_EQ(settings->Get(settings::kRoot), "/x/y.ssd");
  // Written by hand: a number with a fraction, text that is no number, an odd Boolean.
  {
    // The QSettings object is scoped so that it writes the hand-made values out before the file is
    // read again.
    QSettings raw(dir.filePath("s.ini"), QSettings::IniFormat);
    raw.setValue("Settings/MainLeft", "1000.6");
    raw.setValue("Settings/MainTop", "left");
    raw.setValue("Settings/AutoLoad", "Yes");
  }
  auto reread = Settings::InFile(dir.filePath("s.ini"));
  // 1000.6 rounds to 1001. Text that is not a number falls back to the default 1000. Yes is not
  // True, so it reads as false.
  EXPECT_EQ(reread->Get(settings::kMainLeft), 1001);
  EXPECT_EQ(reread->Get(settings::kMainTop), 1000);
  EXPECT_FALSE(reread->Get(settings::kAutoLoad));
}

TEST(Twips, FifteenToAPixelAtNinetySixDpi) {
  // A twip is 1/1440 inch. So 1500 twips at 96 dpi is 1500 × 96 / 1440 = 100 pixels, and 1440
  // twips at 120 dpi is one inch, or 120 pixels.
  EXPECT_EQ(TwipsToPixels(1500, 96), 100);
  EXPECT_EQ(PixelsToTwips(100, 96), 1500);
  EXPECT_EQ(TwipsToPixels(1440, 120), 120);
}

TEST(Twips, LayoutWidthsGrowOnlyWhereTheyCannotShowTheirContent) {
  struct Case {
    int twips;
    int needed;
    double dpi;
    double font_scale;
    int pixels;
  };
  const Case cases[] = {
      {1500, 80, 96, 1.5, 100},    // room enough: the twips as they are
      {1500, 100, 96, 1.5, 100},   // exactly enough
      {1500, 120, 96, 1.5, 150},   // too small: grown by the font's scale
      {1500, 170, 96, 1.5, 170},   // and further where the scale is not enough
      {1500, 120, 144, 1.5, 150},  // a HiDPI screen's pixels may be room enough already
      {1500, 101, 96, 1.0, 101},   // a font no larger than the layout's own
  };
  // The cases fit one rule: the twips converted at the DPI are used when they cover the needed
  // pixels. Otherwise the result is the larger of that size times the font scale and the needed
  // size, so 100 pixels needing 120 become 150, while 100 needing 170 become 170.
  for (const Case& c : cases) {
    EXPECT_EQ(LayoutPixels(c.twips, c.needed, c.dpi, c.font_scale), c.pixels)
        << c.twips << " twips, " << c.needed << " needed, " << c.dpi << " dpi";
  }
}

TEST(Twips, FontScaleFollowsTheFontAndNeverShrinks) {
  QFont small = QApplication::font();
  small.setPointSizeF(3);
  QFont large = small;
  large.setPointSizeF(24);
  QFont larger = small;
  larger.setPointSizeF(36);
  // A tiny font is held at the floor of 1.0. Above the floor the scale grows with point size, so
  // 36 points against 24 gives a ratio of about 1.5.
  EXPECT_EQ(FontScale(small), 1.0);
  EXPECT_GT(FontScale(large), 1.5);
  EXPECT_NEAR(FontScale(larger) / FontScale(large), 1.5, 0.15);
}

TEST(SplashAndAbout, SplashIsCentredOnTheScreen) {
  frmSplash splash;
  splash.show();
  QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The splash counts as centred when its frame's centre lies within two pixels, by Manhattan
  // distance, of the centre of the available screen area.
  EXPECT_LE((splash.frameGeometry().center() - screen.center()).manhattanLength(), 2)
      << splash.frameGeometry().x() << "," << splash.frameGeometry().y();
}

TEST(SplashAndAbout, ShowNameAndVersion) {
  frmSplash splash;
  EXPECT_EQ(splash.lblProductName->text(), "Sectorium");
  EXPECT_EQ(splash.lblVersion->text(), "Version 2.2.0");
  EXPECT_FALSE(splash.lblPlatform->text().isEmpty());

  ui::ScriptedUi ui;
  // The about box is built with a scripted UI and no parent window.
  frmAbout about(ui, nullptr);
  EXPECT_EQ(about.windowTitle(), "About Sectorium");
  EXPECT_EQ(about.lblTitle->text(), "Sectorium");
  EXPECT_EQ(about.lblVersion->text(), "Version 2.2.0");
  EXPECT_EQ(about.cmdSysInfo->text(), "&System Info...");
}

}  // namespace
}  // namespace sectorium::testing
