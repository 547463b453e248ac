/*
 * Holds the open disc and its undo history. Open and New replace the disc; SaveTo writes it out
 * and renames the image. Every edit passes through Edit, which compares one side before and after
 * the change and keeps as a Step only the changed byte range and the side's free-run list. index_
 * counts the applied steps, and clean_ counts them as of the last open or save. Undo and Redo swap
 * a step's bytes with the disc's, so one Step serves both directions. After each operation
 * UpdateModified recomputes the modified flag from the marked steps between clean_ and index_, and
 * emits ModifiedChanged only when the flag flips.
 */
#include "app/image_document.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <utility>

#include "app/host_path.h"
#include "core/mmb.h"

namespace sectorium {

namespace {

// Disc text is taken as Latin-1, so each byte becomes one character and no byte fails to convert.
QString FromDisc(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Both paths are made absolute first, so a relative and an absolute name for the same file compare
// equal. Symbolic links are not resolved.
bool SameFile(const std::string& a, const std::string& b) {
  return QFileInfo(FromHost(a)).absoluteFilePath() == QFileInfo(FromHost(b)).absoluteFilePath();
}

}  // namespace

ImageDocument::ImageDocument(Notifier& notifier, QObject* parent)
    : QObject(parent), notifier_(notifier) {}

ImageDocument::~ImageDocument() = default;

void ImageDocument::SetSource(const QString& path) {
  path_ = path;
  // The slot's bytes are read again for each new name, so after a save they are the bytes just
  // written.
  source_ = ImageSource::Parse(ToHost(path));
  RememberSlot();
  emit SourceChanged(path_);
}

void ImageDocument::RememberSlot() {
  slot_bytes_.clear();
  std::string ignored;
  // A failed read leaves slot_bytes_ empty, and SaveTo then finds any readable slot different from
  // it.
  if (source_.IsSlot()) ReadMmbSlot(source_.path, source_.slot, &slot_bytes_, &ignored);
}

bool ImageDocument::Open(const QString& path, bool interleaved, std::string* error) {
  const ImageSource source = ImageSource::Parse(ToHost(path));
  // Loaded aside first, so that a file that cannot be read leaves the shown disc alone.
  auto loaded = std::make_unique<Disc>();
  OpenedImage opened = LoadImageFrom(*loaded, source, interleaved, notifier_, error);
  // Zero sides means the load failed. Nothing in this document has changed yet.
  if (opened.sides == 0) return false;
  // Taken before the copy, because the loaded disc brings its own flag. UpdateModified compares
  // against this value to decide whether to signal.
  const bool was_modified = disc_.modified;
  disc_ = *loaded;
  sides_ = opened.sides;
  findings_ = std::move(opened.findings);
  interleaved_ = interleaved;
  // Clearing sets clean_ and index_ to 0, so the recomputed flag says the image is unchanged.
  ClearHistory();
  SetSource(path);
  UpdateModified(was_modified);
  emit Loaded(sides_);
  return true;
}

// Reuses the interleave choice of the last Open, not the current menu state.
bool ImageDocument::Reload(std::string* error) { return Open(path_, interleaved_, error); }

void ImageDocument::New(const BlankDiscKind& kind) {
  const bool was_modified = disc_.modified;
  // Built in place over the shown disc; unlike Open there is no failure path to protect.
  MakeBlankDisc(disc_, kind, notifier_);
  sides_ = kind.sides;
  findings_.clear();
  ClearHistory();
  // The kind's image_path becomes both the caption's name and the source that later saves compare
  // against.
  SetSource(FromDisc(kind.image_path));
  UpdateModified(was_modified);
  emit Loaded(sides_);
}

std::string ImageDocument::FindingsText(int drive) const {
  std::string text;
  for (const Finding& found : findings_) {
    if (found.kind == FindingKind::kInvalidCatalogue) continue;
    // With a drive given, a finding stays when its side matches, or when it is about the whole
    // file (side below 0) and drive is 0. E.g. drive 1 skips whole-file findings, and drive -1
    // keeps them all.
    if (drive >= 0 && found.side != drive && !(found.side < 0 && drive == 0)) continue;
    if (!text.empty()) text += '\n';
    // A finding about the whole file names it; one about a side names the side.
    if (found.side < 0) text += ToHost(QFileInfo(FromHost(source_.path)).fileName()) + " ";
    text += found.text;
  }
  return text;
}

void ImageDocument::DiscardChanges() {
  const bool was_modified = disc_.modified;
  // With clean_ equal to index_, DiffersFromClean finds no marked step between them.
  clean_ = index_;
  UpdateModified(was_modified);
}

ImageDocument::SaveOutcome ImageDocument::SaveTo(const QString& target_text, int drive,
                                                 bool interleaved, const Confirm& confirm,
                                                 std::string* error) {
  const std::string name = ToHost(target_text);
  const ImageSource target = ImageSource::Parse(name);
  // The file dialog asks before a file is replaced, but knows nothing of an archive's discs.
  if (target.IsSlot()) {
    const bool same_slot = target.slot == source_.slot && SameFile(target.path, source_.path);
    MmbEntry entry;
    std::string ignored;
    std::vector<uint8_t> slot;
    // The slot counts as replaced when it is another slot or file, or the same slot whose bytes no
    // longer match those remembered. The same slot that cannot be read counts as not replaced.
    const bool replaced = !same_slot || (ReadMmbSlot(target.path, target.slot, &slot, &ignored) &&
                                         slot != slot_bytes_);
    // The question is asked only when the entry reads, holds a disc and is not protected.
    if (replaced && ReadMmbEntry(target.path, target.slot, &entry, &ignored) && entry.HoldsDisc() &&
        !entry.Protected() &&
        !confirm("Disc " + std::to_string(target.slot) + " of " + target.path + " holds " +
                 entry.title + ". Replace it ?")) {
      return SaveOutcome::kDeclined;
    }
  }
  // A side whose catalogue could not be read was shown blank: written back over the same file,
  // whatever that side really holds would be lost. Another name is always fine.
  if (target.slot == source_.slot && SameFile(target.path, source_.path)) {
    for (const Finding& found : findings_) {
      if (found.kind != FindingKind::kInvalidCatalogue) continue;
      // The side number comes from the finding, e.g. "drive 1". The first such finding ends the
      // save.
      const std::string why = "the catalogue of drive " + std::to_string(found.side) +
                              " could not be read, so that side is shown blank. Written over, " +
                              "what it holds would be lost: save the image under another name";
      if (error) *error = why;
      emit Saved(target_text, false, FromHost(why));
      return SaveOutcome::kFailed;
    }
  }
  const bool was_modified = disc_.modified;
  const bool saved = SaveImageTo(disc_, drive, target, interleaved, error);
  emit Saved(target_text, saved, saved ? QString() : FromHost(*error));
  // A failed write returns with the history, the findings and the name untouched.
  if (!saved) return SaveOutcome::kFailed;
  // The current state becomes the clean one, so undoing past it later marks the image changed
  // again.
  clean_ = index_;
  // The image is now the file just written, which holds what its kind can and catalogues this
  // program wrote: what opening found about the old file's size and catalogues no longer applies.
  std::erase_if(findings_, [](const Finding& f) {
    return f.kind == FindingKind::kOversized || f.kind == FindingKind::kInvalidCatalogue;
  });
  SetSource(target_text);
  UpdateModified(was_modified);
  return SaveOutcome::kSaved;
}

std::string ImageDocument::Refusal() const {
  // A plain file never refuses. For a slot, an archive table that cannot be read also lets the
  // change through.
  if (!source_.IsSlot()) return {};
  MmbEntry entry;
  std::string ignored;
  // The archive's own table decides, so that unlocking in the chooser takes effect at once.
  if (!ReadMmbEntry(source_.path, source_.slot, &entry, &ignored)) return {};
  return SlotRefusal(entry, SlotUse::kEdit);
}

bool ImageDocument::Edit(int drive, const Change& change) {
  if (const std::string refusal = Refusal(); !refusal.empty()) {
    emit Refused(FromHost(refusal));
    return false;
  }
  const auto side = disc_.Drive(drive);
  // The whole side and its free runs are copied first, so the change can be compared against them
  // afterwards.
  std::vector<uint8_t> before(side.begin(), side.end());
  std::vector<FreeRun> gaps_before = disc_.gaps[drive];
  const bool was_modified = disc_.modified;
  // Cleared so that afterwards the flag tells whether this change itself marked the image,
  // whatever the earlier state was.
  disc_.modified = false;
  change(disc_);
  const bool marked = disc_.modified;

  // The first difference from the front, and below the first from the back, bound the stored
  // range. E.g. changes at bytes 10 and 20 of a 256-byte side give offset 10 and end 21, keeping
  // 11 bytes.
  const auto first = std::mismatch(before.begin(), before.end(), side.begin());
  if (first.first == before.end() && !marked) {
    // Nothing happened: no step, and the flag as it was.
    disc_.modified = was_modified;
    return true;
  }
  Step step;
  step.drive = drive;
  // A change that only marked the image, without altering bytes, still becomes a step with an
  // empty range, so undo can take the mark back.
  if (first.first != before.end()) {
    const auto last = std::mismatch(before.rbegin(), before.rend(), side.rbegin());
    step.offset = static_cast<size_t>(first.first - before.begin());
    const size_t end = before.size() - static_cast<size_t>(last.first - before.rbegin());
    step.bytes.assign(before.begin() + static_cast<std::ptrdiff_t>(step.offset),
                      before.begin() + static_cast<std::ptrdiff_t>(end));
  }
  // The free runs are kept whole in every step, even when no byte changed.
  step.gaps = std::move(gaps_before);
  step.marks = marked;

  // Steps beyond the current point, the ones Redo would apply, are dropped because a new change
  // starts a new branch.
  steps_.resize(index_);
  if (clean_ > index_) clean_ = -1;  // the saved state was undone and is now replaced
  steps_.push_back(std::move(step));
  ++index_;
  TrimHistory();
  // The flag as it was before the edit is put back first, so UpdateModified compares against that
  // state.
  disc_.modified = was_modified;
  UpdateModified(was_modified);
  emit HistoryChanged();
  return true;
}

// Swapping rather than copying leaves the step holding the state just left, ready for the opposite
// operation.
void ImageDocument::Swap(Step& step) {
  auto side = disc_.Drive(step.drive);
  std::swap_ranges(step.bytes.begin(), step.bytes.end(),
                   side.begin() + static_cast<std::ptrdiff_t>(step.offset));
  std::swap(step.gaps, disc_.gaps[step.drive]);
}

bool ImageDocument::Undo() {
  if (!CanUndo()) return false;
  if (const std::string refusal = Refusal(); !refusal.empty()) {
    emit Refused(FromHost(refusal));
    return false;
  }
  const bool was_modified = disc_.modified;
  // Undo swaps the step just below index_. Redo swaps the one at index_ and then advances.
  Step& step = steps_[--index_];
  Swap(step);
  UpdateModified(was_modified);
  emit Restored(step.drive);
  emit HistoryChanged();
  return true;
}

bool ImageDocument::Redo() {
  if (!CanRedo()) return false;
  if (const std::string refusal = Refusal(); !refusal.empty()) {
    emit Refused(FromHost(refusal));
    return false;
  }
  const bool was_modified = disc_.modified;
  Step& step = steps_[index_++];
  Swap(step);
  UpdateModified(was_modified);
  emit Restored(step.drive);
  emit HistoryChanged();
  return true;
}

size_t ImageDocument::UndoMemory() const {
  size_t total = 0;
  for (const Step& step : steps_) {
    // Counts capacity rather than size, so the total reflects what the vectors have allocated.
    total += sizeof(Step) + step.bytes.capacity() + step.gaps.capacity() * sizeof(FreeRun);
  }
  return total;
}

void ImageDocument::ClearHistory() {
  const bool had_history = !steps_.empty();
  steps_.clear();
  index_ = 0;
  clean_ = 0;
  if (had_history) emit HistoryChanged();
}

void ImageDocument::TrimHistory() {
  // The oldest steps go first, while more than kMinUndoSteps remain and the total is over budget.
  // A history of kMinUndoSteps or fewer is kept whatever its size.
  while (static_cast<int>(steps_.size()) > kMinUndoSteps && UndoMemory() > kUndoBudget) {
    steps_.erase(steps_.begin());
    --index_;
    // clean_ moves down with the removal. When the clean state was the removed start (clean_ 0),
    // it becomes -1, out of reach, and the image counts as changed until it is saved.
    clean_ = clean_ > 0 ? clean_ - 1 : -1;
  }
}

bool ImageDocument::DiffersFromClean() const {
  if (clean_ < 0) return true;
  // Walks the steps between the clean and current counts in either direction. E.g. clean 3 and
  // index 5 checks steps 3 and 4, and an unmarked step among them does not count.
  for (int i = std::min(clean_, index_); i < std::max(clean_, index_); ++i) {
    if (steps_[i].marks) return true;
  }
  return false;
}

void ImageDocument::UpdateModified(bool was_modified) {
  disc_.modified = DiffersFromClean();
  if (disc_.modified != was_modified) emit ModifiedChanged(disc_.modified);
}

}  // namespace sectorium

// The document stays below the widgets: a window's header here is a build error.
#if defined(QTWIDGETSGLOBAL_H) || defined(QTGUIGLOBAL_H)
#error "ImageDocument is QtCore only"
#endif
