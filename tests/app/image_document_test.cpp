// The open image without any window: opening, edits and their undo history, saving into a
// plain file and into an MMB slot, and the slot's protection.
#include "app/image_document.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/file_ops.h"
#include "core/image_file.h"
#include "core/mmb.h"

namespace sectorium {
namespace {

// Copies one drive's bytes out of a disc, so a snapshot stays fixed while the document's disc
// keeps changing, and comparing two snapshots checks every byte of a side at once.
std::vector<uint8_t> Side(const Disc& disc, int drive) {
  auto side = disc.Drive(drive);
  return {side.begin(), side.end()};
}

// Each test gets its own temporary folder, notifier and document; the constructor records the
// ModifiedChanged, Refused and Saved signals in the order they are emitted, so a test can check
// the exact sequence as well as the end state.
class ImageDocumentTest : public ::testing::Test {
 protected:
  // notifier_ is declared before document_, so it is already built when the document is handed it
  // here.
  ImageDocumentTest() : document_(std::make_unique<ImageDocument>(notifier_)) {
    QObject::connect(document_.get(), &ImageDocument::ModifiedChanged,
                     [this](bool modified) { modified_signals_.push_back(modified); });
    QObject::connect(document_.get(), &ImageDocument::Refused,
                     [this](const QString& text) { refusals_.push_back(text.toStdString()); });
    // Only the target and the success flag are kept, as "<target> saved" or "<target> failed"; the
    // third argument is not recorded.
    QObject::connect(document_.get(), &ImageDocument::Saved,
                     [this](const QString& target, bool saved, const QString&) {
                       saves_.push_back(target.toStdString() + (saved ? " saved" : " failed"));
                     });
  }

  // Names resolve inside dir_, which QTemporaryDir removes with its contents when the fixture is
  // destroyed.
  std::string Path(const std::string& name) const {
    return dir_.filePath(QString::fromStdString(name)).toStdString();
  }

  // A single-sided image holding files A, B and C.
  std::string MakeImage(const std::string& name) {
    auto disc = std::make_unique<Disc>();
    FormatDrive(*disc, 0, 80, false, notifier_);
    // Each file is 300 bytes filled with its own letter (file[2] is the character after "$."), so
    // the side's bytes differ whichever file is deleted.
    for (const char* file : {"$.A", "$.B", "$.C"}) {
      std::vector<uint8_t> data(300, static_cast<uint8_t>(file[2]));
      EXPECT_EQ(AddFileData(*disc, 0, {file, "001900", "008023", "00012C", " "}, data, notifier_),
                kDone);
    }
    std::string error;
    EXPECT_TRUE(SaveImage(*disc, 0, Path(name), false, &error)) << error;
    return Path(name);
  }

  // An archive whose slots 0 and 1 hold blank discs titled FIRST and SECOND.
  std::string MakeArchive() {
    const std::string path = Path("BEEB.MMB");
    std::string error;
    EXPECT_TRUE(CreateMmb(path, 1, &error)) << error;
    EXPECT_TRUE(FormatMmbDisc(path, 0, "FIRST", notifier_, &error)) << error;
    EXPECT_TRUE(FormatMmbDisc(path, 1, "SECOND", notifier_, &error)) << error;
    return path;
  }

  // ASSERT_TRUE inside a helper returns only from the helper; the calling test goes on, so a
  // failed open shows as this failure followed by whatever fails after it.
  void Open(const std::string& path) {
    std::string error;
    ASSERT_TRUE(document_->Open(QString::fromStdString(path), false, &error)) << error;
  }

  // Returns what Edit returns, whether the change was allowed to run, not whether the file
  // existed: deleting "$.NONE" still yields true and, changing nothing, adds no undo step.
  bool Delete(const std::string& name) {
    return document_->Edit(0, [&](Disc& disc) { DeleteFile(disc, 0, name, false, notifier_); });
  }

  // asked_ is cleared first, so an empty asked_ afterwards proves this save asked no question;
  // otherwise it holds the question's text, which is answered with `answer`.
  ImageDocument::SaveOutcome Save(const std::string& target, bool answer = true) {
    std::string error;
    asked_.clear();
    return document_->SaveTo(
        QString::fromStdString(target), 0, false,
        [&](const std::string& question) {
          asked_ = question;
          return answer;
        },
        &error);
  }

  // Entries come in catalogue order, not sorted: after deleting $.B then $.A and undoing once,
  // this gives $.C then $.A.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int k = 0; k < FileCount(document_->disc(), 0); ++k) {
      names.push_back(EntryName(document_->disc(), 0, k));
    }
    return names;
  }

  QTemporaryDir dir_;
  RecordingNotifier notifier_;
  std::unique_ptr<ImageDocument> document_;
  std::vector<bool> modified_signals_;
  std::vector<std::string> refusals_;
  std::vector<std::string> saves_;
  std::string asked_;
};

TEST_F(ImageDocumentTest, EditsAreUndoneAndRedoneAndTheFlagFollowsTheOpenedState) {
  Open(MakeImage("disc.ssd"));
  // The side as opened, to be matched byte for byte once both edits are undone.
  const std::vector<uint8_t> opened = Side(document_->disc(), 0);
  EXPECT_FALSE(document_->Modified());
  EXPECT_FALSE(document_->CanUndo());

  ASSERT_TRUE(Delete("$.B"));
  ASSERT_TRUE(Delete("$.A"));
  EXPECT_TRUE(document_->Modified());
  EXPECT_EQ(Names(), std::vector<std::string>{"$.C"});
  const std::vector<uint8_t> edited = Side(document_->disc(), 0);
  // The gaps of side 0 after both deletions; after redoing them the same count must come back
  // along with the bytes.
  const auto gaps = document_->disc().gaps[0];

  ASSERT_TRUE(document_->Undo());
  EXPECT_EQ(Names(), (std::vector<std::string>{"$.C", "$.A"}));
  // One deletion is still in force, so the image still differs from the state opened.
  EXPECT_TRUE(document_->Modified());
  ASSERT_TRUE(document_->Undo());
  EXPECT_EQ(Side(document_->disc(), 0), opened) << "every byte back";
  EXPECT_FALSE(document_->Modified()) << "back at the state opened";
  // Nothing is left to undo: Undo returns false and changes nothing, while both steps remain to
  // redo.
  EXPECT_FALSE(document_->Undo());
  EXPECT_TRUE(document_->CanRedo());

  ASSERT_TRUE(document_->Redo());
  ASSERT_TRUE(document_->Redo());
  EXPECT_EQ(Side(document_->disc(), 0), edited);
  EXPECT_EQ(document_->disc().gaps[0].size(), gaps.size()) << "free space follows";
  EXPECT_TRUE(document_->Modified());
  // The flag's changes were signalled and nothing else: true at the first deletion, false when the
  // second undo reached the opened state, true at the first redo; the other four actions left the
  // flag as it was.
  EXPECT_EQ(modified_signals_, (std::vector<bool>{true, false, true}));

  // A new edit after an undo drops what could have been redone.
  ASSERT_TRUE(document_->Undo());
  // An undo was just done, so this new edit branches the history and the step that could have been
  // redone is dropped.
  ASSERT_TRUE(document_->Edit(0, [](Disc& disc) { BumpCycleNumber(disc, 0); }));
  EXPECT_FALSE(document_->CanRedo());

  // A change that changes nothing is no step.
  const int steps = document_->UndoCount();
  // No file has this name, so the disc stays as it was and the step count does not grow.
  ASSERT_TRUE(Delete("$.NONE"));
  EXPECT_EQ(document_->UndoCount(), steps);
}

TEST_F(ImageDocumentTest, TheBootOptionIsAStepThatLeavesTheImageUnchanged) {
  Open(MakeImage("disc.ssd"));
  // Setting the boot option is recorded as a step, as the second Undo below shows by restoring
  // option 0, yet the image does not count as modified.
  ASSERT_TRUE(document_->Edit(0, [](Disc& disc) { SetBootOption(disc, 0, 3); }));
  EXPECT_FALSE(document_->Modified());
  ASSERT_TRUE(Delete("$.A"));
  EXPECT_TRUE(document_->Modified());
  // With the deletion undone, only the boot option step remains and the image counts as unchanged.
  ASSERT_TRUE(document_->Undo());
  EXPECT_FALSE(document_->Modified());
  ASSERT_TRUE(document_->Undo());
  EXPECT_EQ(BootOption(document_->disc(), 0), 0);
  EXPECT_FALSE(document_->Modified());
}

TEST_F(ImageDocumentTest, SavingMovesTheCleanStateAndUndoAcrossASaveMarksTheImageChanged) {
  const std::string original = MakeImage("disc.ssd");
  Open(original);
  ASSERT_TRUE(Delete("$.A"));
  const std::string copy = Path("copy.ssd");
  // Saving into a new plain file moves the document to that path and makes the current state the
  // clean one.
  ASSERT_EQ(Save(copy), ImageDocument::SaveOutcome::kSaved);
  EXPECT_TRUE(asked_.empty()) << "a plain file asks nothing here";
  EXPECT_EQ(document_->Path().toStdString(), copy);
  EXPECT_FALSE(document_->Modified());
  // Exactly one Saved signal, naming the copy, was emitted.
  EXPECT_EQ(saves_, std::vector<std::string>{copy + " saved"});

  ASSERT_TRUE(Delete("$.B"));
  EXPECT_TRUE(document_->Modified());
  // The clean mark sits between the two deletions: one undo reaches the saved state, a second goes
  // below it and differs from the file, and a redo comes back to it.
  ASSERT_TRUE(document_->Undo());
  EXPECT_FALSE(document_->Modified()) << "the state saved";
  ASSERT_TRUE(document_->Undo());
  EXPECT_TRUE(document_->Modified()) << "before the save differs from the file";
  ASSERT_TRUE(document_->Redo());
  EXPECT_FALSE(document_->Modified());

  // What was saved is what the file holds.
  auto reread = std::make_unique<Disc>();
  std::string error;
  // Reading the copy into a separate disc checks that the file on disk holds the document's saved
  // state.
  ASSERT_EQ(LoadImage(*reread, copy, false, notifier_, &error), 1) << error;
  EXPECT_EQ(Side(*reread, 0), Side(document_->disc(), 0));

  // Undo below the save, then a new edit: the saved state is out of reach for good.
  ASSERT_TRUE(document_->Undo());
  // The undo above went below the saved state; this edit drops the redo branch that led back to
  // it, so no state left in the history matches the file and undoing the edit still leaves the
  // image modified.
  ASSERT_TRUE(document_->Edit(0, [](Disc& disc) { BumpCycleNumber(disc, 0); }));
  ASSERT_TRUE(document_->Undo());
  EXPECT_TRUE(document_->Modified());
}

TEST_F(ImageDocumentTest, OpeningANewDiscAndAFailedOpenTreatTheHistoryAsTheySay) {
  Open(MakeImage("disc.ssd"));
  ASSERT_TRUE(Delete("$.A"));
  const std::vector<uint8_t> edited = Side(document_->disc(), 0);

  std::string error;
  // A missing file fails with an error text and leaves the disc, the history and the path as they
  // were.
  EXPECT_FALSE(document_->Open(QString::fromStdString(Path("missing.ssd")), false, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Side(document_->disc(), 0), edited) << "a failed open leaves the disc alone";
  EXPECT_TRUE(document_->CanUndo());

  // Reload reads the document's path again, still disc.ssd since the failed open did not change
  // it, and clears the history; the unsaved deletion is gone, so all three files are back.
  ASSERT_TRUE(document_->Reload(&error)) << error;
  EXPECT_FALSE(document_->CanUndo()) << "reloading clears the history";
  EXPECT_EQ(Names().size(), 3u);

  ASSERT_TRUE(Delete("$.A"));
  // A blank disc of the first kind replaces the image, clears the history and starts unmodified,
  // with as many sides as that kind has.
  document_->New(kBlankDiscKinds[0]);
  EXPECT_FALSE(document_->CanUndo());
  EXPECT_FALSE(document_->Modified());
  EXPECT_EQ(document_->Sides(), kBlankDiscKinds[0].sides);
}

TEST_F(ImageDocumentTest, KeepsAtLeastAHundredStepsWithinItsMemoryBudget) {
  Open(MakeImage("disc.ssd"));
  // Small steps: all of them stay.
  for (int i = 0; i < 150; ++i) {
    ASSERT_TRUE(document_->Edit(0, [](Disc& disc) { BumpCycleNumber(disc, 0); }));
  }
  // Cycle-number bumps are small steps: all 150 stay, together under 150 KiB.
  EXPECT_EQ(document_->UndoCount(), 150);
  EXPECT_LT(document_->UndoMemory(), 150u * 1024);

  // Whole-side steps: at least a hundred, and no more memory than the budget allows.
  for (int i = 0; i < 130; ++i) {
    // Edit i fills the whole of drive 1 with i + 1, so the byte left names the edit: edit 0 leaves
    // 1, the last leaves 130.
    ASSERT_TRUE(document_->Edit(1, [i](Disc& disc) {
      auto side = disc.Drive(1);
      std::fill(side.begin(), side.end(), static_cast<uint8_t>(i + 1));
    }));
  }
  // Steps this large reach the memory budget, yet at least kMinUndoSteps are kept.
  EXPECT_GE(document_->UndoCount(), ImageDocument::kMinUndoSteps);
  // The bound allows one drive and 4096 bytes beyond kUndoBudget.
  EXPECT_LE(document_->UndoMemory(), ImageDocument::kUndoBudget + kDriveSize + 4096);
  // Undoing kMinUndoSteps steps from fill 130 lands on fill 130 - kMinUndoSteps; with a minimum of
  // 100 that is 30. These undos reach whole-side steps alone, as those are the latest.
  for (int i = 0; i < ImageDocument::kMinUndoSteps; ++i) ASSERT_TRUE(document_->Undo());
  EXPECT_EQ(document_->disc().Drive(1)[0], 130 - ImageDocument::kMinUndoSteps);
}

TEST_F(ImageDocumentTest, SavesIntoItsSlotAndAsksBeforeReplacingAnotherDisc) {
  const std::string archive = MakeArchive();
  // "FILE:N" names slot N of an archive; here slot 0.
  const std::string slot0 = archive + ":0";
  Open(slot0);
  ASSERT_TRUE(document_->Edit(0, [&](Disc& disc) { SetTitle(disc, 0, "EDITED", notifier_); }));

  // Its own slot, unchanged since it was opened: no question.
  ASSERT_EQ(Save(slot0), ImageDocument::SaveOutcome::kSaved);
  // No question: the slot is saved back as it was opened and nothing else had changed it.
  EXPECT_TRUE(asked_.empty());
  MmbEntry entry;
  std::string error;
  // The entry read straight from the archive file confirms that the slot's table entry took the
  // new title.
  ASSERT_TRUE(ReadMmbEntry(archive, 0, &entry, &error)) << error;
  EXPECT_EQ(entry.title, "EDITED");

  // Another slot holding a disc: asked, and No keeps both as they are.
  ASSERT_EQ(Save(archive + ":1", false), ImageDocument::SaveOutcome::kDeclined);
  // Slot 1 holds a disc, so the question names the slot, the archive and the title held; declining
  // returns kDeclined, writes nothing and leaves the document on slot 0.
  EXPECT_EQ(asked_, "Disc 1 of " + archive + " holds SECOND. Replace it ?");
  ASSERT_TRUE(ReadMmbEntry(archive, 1, &entry, &error));
  EXPECT_EQ(entry.title, "SECOND");
  EXPECT_EQ(document_->Path().toStdString(), slot0);
}

TEST_F(ImageDocumentTest, AsksBeforeSavingOverItsSlotWhenAnotherCommandChangedIt) {
  const std::string archive = MakeArchive();
  const std::string slot0 = archive + ":0";
  Open(slot0);
  // Deleting an absent name changes nothing and adds no step.
  ASSERT_TRUE(Delete("$.NONE"));
  ASSERT_TRUE(document_->Edit(0, [&](Disc& disc) { SetTitle(disc, 0, "MINE", notifier_); }));
  // The chooser retitles the slot meanwhile.
  std::string error;
  // Retitling through the archive, outside the document, makes the slot differ from what the
  // document opened.
  ASSERT_TRUE(RetitleMmbDisc(archive, 0, "THEIRS", notifier_, &error)) << error;

  // The document sees that its own slot changed and asks as it would for another disc; declined,
  // nothing is written and no Saved signal is sent.
  ASSERT_EQ(Save(slot0, false), ImageDocument::SaveOutcome::kDeclined);
  EXPECT_EQ(asked_, "Disc 0 of " + archive + " holds THEIRS. Replace it ?");
  EXPECT_TRUE(document_->Modified()) << "the changes are still there to save";
  EXPECT_TRUE(saves_.empty());

  ASSERT_EQ(Save(slot0, true), ImageDocument::SaveOutcome::kSaved);
  MmbEntry entry;
  ASSERT_TRUE(ReadMmbEntry(archive, 0, &entry, &error));
  EXPECT_EQ(entry.title, "MINE");
  // Saved by us: the next save asks nothing.
  ASSERT_TRUE(document_->Edit(0, [](Disc& disc) { BumpCycleNumber(disc, 0); }));
  ASSERT_EQ(Save(slot0), ImageDocument::SaveOutcome::kSaved);
  EXPECT_TRUE(asked_.empty());
}

TEST_F(ImageDocumentTest, AProtectedSlotRefusesEditsAndUndoAlike) {
  const std::string archive = MakeArchive();
  Open(archive + ":0");
  ASSERT_TRUE(document_->Edit(0, [&](Disc& disc) { SetTitle(disc, 0, "EDITED", notifier_); }));
  std::string error;
  // The slot is locked in the archive after the edit was made.
  ASSERT_TRUE(LockMmbDisc(archive, 0, true, &error)) << error;
  MmbEntry entry;
  // The entry as it now stands builds the expected refusal text.
  ASSERT_TRUE(ReadMmbEntry(archive, 0, &entry, &error));

  const std::vector<uint8_t> before = Side(document_->disc(), 0);
  bool ran = false;
  // The lock is checked before the change runs, so the lambda never executes and the disc is
  // untouched.
  EXPECT_FALSE(document_->Edit(0, [&](Disc& disc) {
    ran = true;
    BumpCycleNumber(disc, 0);
  }));
  EXPECT_FALSE(ran) << "refused before anything changes";
  // Undo is refused on the same grounds, leaving the title edit in place.
  EXPECT_FALSE(document_->Undo());
  EXPECT_EQ(Side(document_->disc(), 0), before);
  // The two refusals sent two Refused signals with the same text.
  EXPECT_EQ(refusals_, std::vector<std::string>(2, SlotRefusal(entry, SlotUse::kEdit)));
  // Neither refusal touched the history: the title edit is still the one step.
  EXPECT_EQ(document_->UndoCount(), 1);

  // Unlocked in the archive, the same image may change again at once.
  ASSERT_TRUE(LockMmbDisc(archive, 0, false, &error)) << error;
  // The lock is not remembered from before: once it is cleared in the archive, the undo proceeds
  // and the title is back to FIRST.
  EXPECT_TRUE(document_->Undo());
  EXPECT_EQ(GetTitle(document_->disc(), 0), "FIRST");
}

}  // namespace
}  // namespace sectorium
