// Files moving between the lists and host folders: drops, export and drags out.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <filesystem>

#include "core/host_files.h"
#include "tests/app/app_fixture.h"

namespace sectorium::testing {
namespace {

// Delivers a real drop of host files onto a list.
void Drop(FileList& list, const std::vector<std::string>& paths) {
  // Builds the same URL list a file manager would send for the paths.
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
  data.setUrls(urls);
  QPoint at = list.viewport()->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(list.viewport(), &enter);
  // The list must accept the drag-enter before the drop is sent, or the drop would reach a list
  // that refused it.
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(list.viewport(), &drop);
}

std::vector<std::string> ToStd(const QStringList& list) {
  std::vector<std::string> paths;
  for (const QString& path : list) paths.push_back(path.toStdString());
  return paths;
}

TEST_F(AppTest, DropAddsFilesToThatListsDrive) {
  Start();
  std::string elite = MakeHostFile("ELITE.BAS", 1000);
  // The third argument is the INF text for this file. It names the file $.!BOOT, gives its load
  // and exec addresses, a length of 000014 (20 bytes) and the L attribute.
  std::string side = MakeHostFile("boot", 20, "$.!BOOT    FF1900 FF8023 000014 L ");
  QDir().mkdir(QString::fromStdString(Path("folder")));
  // The INF file and a folder are dropped along with the data files. Only ELITE.BAS and the
  // INF-described file become entries.
  Drop(list(1), {elite, side, side + ".INF", Path("folder")});
  EXPECT_TRUE(NewMessages().empty());
  EXPECT_EQ(Names(1), (std::vector<std::string>{"$.!BOOT", "$.ELITE"}));
  EXPECT_EQ(Column(1, 1), (std::vector<std::string>{"L", " "}));
  EXPECT_EQ(Column(1, 2), (std::vector<std::string>{"FF1900", "000000"}));
  // 1000 bytes show as 0003E8. ELITE.BAS has no INF file, so its load address is 000000.
  EXPECT_EQ(Column(1, 4), (std::vector<std::string>{"000014", "0003E8"}));
  EXPECT_TRUE(Names(0).empty());
  EXPECT_EQ(window().lists().CurrentDrive(), 1);
  // A trailing * in the title marks the disc as changed.
  EXPECT_TRUE(window().windowTitle().endsWith("*"));
}

TEST_F(AppTest, DropStopsAtTheFirstRefusal) {
  Start();
  window().drives().DropFiles(0, {QString::fromStdString(MakeHostFile("TWO", 10))});
  // Clears the messages from the first drop so that only the second drop's messages are compared.
  NewMessages();
  QDir().mkdir(QString::fromStdString(Path("again")));
  std::string one = MakeHostFile("ONE", 10);
  std::string two = MakeHostFile("again/TWO", 10);
  std::string three = MakeHostFile("THREE", 10);
  Drop(list(0), {one, two, three});
  // ONE is added, the second TWO is refused, and THREE is never tried.
  EXPECT_EQ(NewMessages(), (std::vector<std::string>{"File $.TWO Already Exists"}));
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.ONE", "$.TWO"}));
}

TEST_F(AppTest, DropRefusalsReachTheUser) {
  Start();
  Action("mnuDiscNew40SSD")->trigger();
  std::string big = MakeHostFile("BIG", 102400);
  window().drives().DropFiles(0, {QString::fromStdString(big)});
  // The file is as big as a whole 100K side, so it cannot fit beside the catalogue.
  EXPECT_EQ(NewMessages(), (std::vector<std::string>{"Not Enough Free Contiguous Space on Disc"}));

  QStringList many;
  for (int i = 0; i < 32; ++i) {
    many << QString::fromStdString(MakeHostFile("F" + std::to_string(i), 1));
  }
  window().drives().DropFiles(0, many);
  EXPECT_EQ(NewMessages(), (std::vector<std::string>{"Directory Full"}));
  // The first 31 files were added before the 32nd was refused.
  EXPECT_EQ(Names(0).size(), 31u);
}

class ExportTest : public AppTest {
 protected:
  void SetUp() override {
    Start();
    // A/B has a length of 0, so its exported data file is empty.
    OpenThroughMenu(MakeImage(
        "disc.ssd", {{"BOOT", 0x123, "FF1900", "FF8023", true}, {"A/B", 0}, {"OTHER", 5}}));
    out_ = Path("out");
    QDir().mkdir(QString::fromStdString(out_));
  }
  std::string out_;
};

TEST_F(ExportTest, WritesDataAndInfFilesOfTheSelection) {
  // Listed: $.A/B, $.BOOT, $.OTHER.
  list(0).clearSelection();
  list(0).topLevelItem(0)->setSelected(true);
  list(0).topLevelItem(1)->setSelected(true);
  // Queues the folder that the folder picker returns.
  ui_.folders.push_back(out_);
  Action("mnuFileExport")->trigger();

  auto picker = ui_.CallsOf(ui::CallKind::kPickFolder);
  ASSERT_EQ(picker.size(), 1u);
  EXPECT_EQ(picker[0].title, "Browse For Folder");
  EXPECT_EQ(picker[0].text, "Select destination for file");

  std::vector<uint8_t> boot = ReadBytes(out_ + "/$.BOOT");
  // The test image fills a file's bytes with 0, 1, 2 and so on, wrapping at 256. BOOT is 0x123 =
  // 291 bytes long.
  ASSERT_EQ(boot.size(), 291u);
  for (size_t i = 0; i < boot.size(); ++i) ASSERT_EQ(boot[i], static_cast<uint8_t>(i)) << i;
  EXPECT_EQ(ReadText(out_ + "/$.BOOT.INF"), "$.BOOT     FF1900 FF8023 000123 L \r\n");
  // A/B is saved as $.A_B, since / would separate folders in a host path.
  EXPECT_TRUE(ReadBytes(out_ + "/$.A_B").empty());
  EXPECT_TRUE(QFile::exists(QString::fromStdString(out_ + "/$.A_B")));
  EXPECT_EQ(ReadText(out_ + "/$.A_B.INF"), "$.A/B      000000 000000 000000   \r\n");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(out_ + "/$.OTHER")));
  EXPECT_TRUE(NewMessages().empty());
  // Export only reads the disc, so it stays unchanged.
  EXPECT_FALSE(window().document().Modified());
}

TEST_F(ExportTest, CancelledPickerWritesNothing) {
  list(0).selectAll();
  // An empty folder answer stands for a cancelled picker.
  ui_.folders.push_back("");
  Action("mnuFileExport")->trigger();
  EXPECT_TRUE(QDir(QString::fromStdString(out_)).isEmpty());
}

TEST_F(ExportTest, AFolderThatCannotBeWrittenIsReported) {
  list(0).selectAll();
  ui_.folders.push_back(Path("missing-folder"));
  Action("mnuFileExport")->trigger();
  std::vector<std::string> messages = NewMessages();
  ASSERT_EQ(messages.size(), 1u);
  // rfind at position 0 equal to 0 checks that the message starts with this text. $.A/B is the
  // first file listed.
  EXPECT_EQ(messages[0].rfind("Cannot export $.A/B: ", 0), 0u) << messages[0];
}

TEST_F(ExportTest, DragWritesTheSelectionIntoANewTemporaryFolder) {
  list(0).clearSelection();
  list(0).topLevelItem(1)->setSelected(true);
  list(0).topLevelItem(2)->setSelected(true);
  std::string temp = GetTempFolder();
  ASSERT_FALSE(temp.empty());

  // Rows 1 and 2 are $.BOOT and $.OTHER. Each gives its data file and then its INF file.
  QStringList first = window().drives().PrepareDrag(0);
  std::string folder = temp + "dfs_temp/temp_0/";
  EXPECT_EQ(first, (QStringList{QString::fromStdString(folder + "$.BOOT"),
                                QString::fromStdString(folder + "$.BOOT.INF"),
                                QString::fromStdString(folder + "$.OTHER"),
                                QString::fromStdString(folder + "$.OTHER.INF")}));
  // 291 bytes, the same as the exported BOOT.
  EXPECT_EQ(ReadBytes(folder + "$.BOOT").size(), 291u);
  EXPECT_EQ(ReadText(folder + "$.OTHER.INF"), "$.OTHER    000000 000000 000005   \r\n");
  EXPECT_EQ(ReadText(temp + "drag.log"), first.join("\n").toStdString() + "\n");

  // Each drag of a run gets its own folder; the log holds only the last drag.
  list(0).clearSelection();
  list(0).topLevelItem(0)->setSelected(true);
  QStringList second = window().drives().PrepareDrag(0);
  ASSERT_EQ(second.size(), 2);
  // The second drag uses folder temp_1.
  EXPECT_EQ(second[0].toStdString(), temp + "dfs_temp/temp_1/$.A_B");
  EXPECT_EQ(ReadText(temp + "drag.log"), second.join("\n").toStdString() + "\n");
}

// A file's catalogue texts (but its sector) and bytes, as a disc holds them.
std::pair<std::vector<std::string>, std::vector<uint8_t>> Held(const Disc& disc, int drive,
                                                               const std::string& name) {
  // A name not in the catalogue gives an empty pair, which will not equal a found file's pair.
  const int index = FindEntry(disc, drive, name);
  if (index < 0) return {};
  const CatalogueEntry entry = DecodeEntry(disc, drive, index);
  const FileRow row = MakeRow(entry);
  // A file's bytes begin at the drive's base plus its start sector times 256.
  auto from = disc.buffer.begin() + static_cast<long>(Disc::DriveBase(drive) + entry.start * 256);
  return {{row.name, row.attr, row.load, row.exec, row.size}, {from, from + entry.length}};
}

TEST_F(AppTest, ExportAndDragKeepFilesWhoseHostNamesCollide) {
  Start();
  // Names chosen so that their host forms can clash, since / becomes _. The test needs all four to
  // survive.
  OpenThroughMenu(MakeImage("clash.dsd", {{"A/B", 300, "FF1900", "FF8023", true},
                                          {"A_B", 40},
                                          {"A_B~2", 50, "001900"},
                                          {"B.A/B", 60}}));
  const std::vector<std::string> names = Names(0);
  ASSERT_EQ(names.size(), 4u);
  list(0).selectAll();
  const std::string out = Path("out");
  QDir().mkdir(QString::fromStdString(out));
  ui_.folders.push_back(out);
  Action("mnuFileExport")->trigger();
  EXPECT_TRUE(NewMessages().empty());

  Disc copy;
  RecordingNotifier notes;
  // Formats a fresh drive to read the exported files back into.
  FormatDrive(copy, 0, 80, false, notes);
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    // Reads every file in the export folder back in, the INF files included, as a host drop would.
    EXPECT_EQ(AddFile(copy, 0, entry.path().string(), notes), kDone) << entry.path();
  }
  EXPECT_TRUE(notes.messages.empty());
  EXPECT_EQ(FileCount(copy, 0), 4);
  for (const std::string& name : names) {
    // Texts and bytes must match, though the copies may sit at other sectors.
    EXPECT_EQ(Held(copy, 0, name), Held(window().document().disc(), 0, name))
        << "exported " << name;
  }

  // Dragged from list 0 onto list 1.
  QStringList dragged = window().drives().PrepareDrag(0);
  // Four files, each with a data file and an INF file, give 8 paths.
  EXPECT_EQ(dragged.size(), 8);
  dragged.removeDuplicates();
  // Removing duplicates still leaves 8, so no two files were given the same host path.
  EXPECT_EQ(dragged.size(), 8);
  Drop(list(1), ToStd(dragged));
  EXPECT_TRUE(NewMessages().empty());
  // List 1 receives the same four names as list 0.
  EXPECT_EQ(Names(1), names);
  for (const std::string& name : names) {
    EXPECT_EQ(Held(window().document().disc(), 1, name), Held(window().document().disc(), 0, name))
        << "dragged " << name;
  }
}

}  // namespace
}  // namespace sectorium::testing
