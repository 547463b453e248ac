// ImageDocument: the open image. It owns the one Disc of the run, where it came from (a file or
// one MMB slot), whether it holds unsaved changes, and the undo history. Every change to the
// disc passes through Edit, which refuses a protected slot and records the step for Undo.
// Windows observe its signals; it knows nothing of them (QtCore only, no widgets).
#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/blank_disc.h"
#include "core/disc.h"
#include "core/findings.h"
#include "core/image_source.h"

namespace sectorium {

class ImageDocument : public QObject {
  Q_OBJECT
 public:
  // A change to the disc: any core operation, or several in a row.
  using Change = std::function<void(Disc&)>;
  // Asked with the "Replace it ?" question; true to go on.
  using Confirm = std::function<bool(const std::string& question)>;
  enum class SaveOutcome { kSaved, kDeclined, kFailed };

  // Undo keeps at least this many steps; beyond it, old steps go once the history holds more
  // than kUndoBudget bytes of snapshots. A step keeps only the changed bytes of one side, so
  // a full history costs at most about 100 sides: 20 MB.
  static constexpr int kMinUndoSteps = 100;
  static constexpr size_t kUndoBudget = static_cast<size_t>(kMinUndoSteps) * kDriveSize;

  explicit ImageDocument(Notifier& notifier, QObject* parent = nullptr);
  ~ImageDocument() override;

  const Disc& disc() const { return disc_; }
  // The image's name as the caption shows it: a path, "FILE.mmb:N", or a new disc's name.
  const QString& Path() const { return path_; }
  const ImageSource& Source() const { return source_; }
  bool Modified() const { return disc_.modified; }
  int Sides() const { return sides_; }
  // What opening the image found odd (an implausible sector count, a file larger than its
  // kind), for the user to be told once; empty for a new disc.
  const Findings& findings() const { return findings_; }
  // Those findings as lines the user reads: all of them, or those about side `drive` (the
  // whole file's go with side 0). An invalid catalogue is left out: its own message said it.
  std::string FindingsText(int drive = -1) const;

  // Loads an image file or slot. The disc shown stays as it is when the file cannot be read:
  // false with the reason in *error.
  bool Open(const QString& path, bool interleaved, std::string* error);
  // Opens the shown file or slot again, read as it was read before.
  bool Reload(std::string* error);
  // A blank disc of `kind`, named as the kind says.
  void New(const BlankDiscKind& kind);
  // The user chose not to keep the changes: the image counts as unchanged from here on.
  void DiscardChanges();

  // Writes side `drive` (or both sides for a double-sided name) to `target`, a path or
  // "FILE.mmb:N". A slot holding another disc than the one opened from it is only replaced
  // when `confirm` agrees. On success the image takes the target's name.
  SaveOutcome SaveTo(const QString& target, int drive, bool interleaved, const Confirm& confirm,
                     std::string* error);

  // The one door for changes to side `drive`. Refused (false, with Refused emitted) while the
  // image is a protected slot; otherwise the change runs and, when it changed anything, becomes
  // one undo step.
  bool Edit(int drive, const Change& change);

  bool CanUndo() const { return index_ > 0; }
  bool CanRedo() const { return index_ < static_cast<int>(steps_.size()); }
  // Each takes back or repeats one step, under the same protection as Edit.
  bool Undo();
  bool Redo();
  int UndoCount() const { return index_; }
  // The bytes the history holds.
  size_t UndoMemory() const;

 signals:
  // A new disc is shown (opened, reloaded or made blank), with its number of sides.
  void Loaded(int sides);
  // The image's name changed (open, new, save under another name).
  void SourceChanged(const QString& path);
  void ModifiedChanged(bool modified);
  // A save to `target` ended; a failure carries the reason.
  void Saved(const QString& target, bool saved, const QString& error);
  // Undo or Redo put side `drive` back to another state.
  void Restored(int drive);
  // A change was refused; the text says why.
  void Refused(const QString& text);
  // Undo or Redo became possible or impossible.
  void HistoryChanged();

 private:
  struct Step {
    int drive = 0;
    size_t offset = 0;
    // The side's bytes from `offset` as they are in the other state; Undo and Redo swap them
    // with the disc's.
    std::vector<uint8_t> bytes;
    std::vector<FreeRun> gaps;
    // The change marked the image changed, as most do; one that did not (the boot option)
    // leaves the image unchanged in the caption and at closing, as it always did.
    bool marks = true;
  };

  // True when a marked step lies between the state opened or saved and the state shown.
  bool DiffersFromClean() const;

  // Why the image may not change now; empty when it may.
  std::string Refusal() const;
  void Swap(Step& step);
  void ClearHistory();
  void TrimHistory();
  // Sets the disc's changed flag from the history and tells when it flipped.
  void UpdateModified(bool was_modified);
  void RememberSlot();
  void SetSource(const QString& path);

  Notifier& notifier_;
  Disc disc_;
  QString path_;
  ImageSource source_;
  int sides_ = 2;
  bool interleaved_ = false;
  Findings findings_;
  // The slot's bytes as opened or last saved: a save tells by them whether another command
  // has put something else there since.
  std::vector<uint8_t> slot_bytes_;
  std::vector<Step> steps_;
  int index_ = 0;  // steps applied
  int clean_ = 0;  // steps applied when the image was opened or saved; -1 when out of reach
};

}  // namespace sectorium
