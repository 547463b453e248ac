/*
 * Loads and saves the disc images that verbs name, and finds files on them. Load serves both
 * LoadVerbImage (read only) and ChangeVerbImage (to be written back). It reads the whole image or
 * just its catalogues, marks each side whose catalogue is invalid, prints the other findings, and
 * then refuses in order: an unreadable image, a missing side, an invalid side, then only for a
 * change, earlier messages, an oversized file or a read-only archive slot. SaveVerbImage writes
 * the side `--side` names, and FindVerbFile turns a typed DFS name into a side, a catalogue index
 * and the stored name.
 */
#include "cli/verb_image.h"

#include "core/catalogue.h"
#include "core/image_file.h"
#include "core/image_source.h"
#include "core/mmb.h"
#include "core/typed_text.h"

namespace sectorium::cli {

namespace {

bool Load(const std::string& path, Options& options, bool will_change, VerbImage* image,
          bool catalogues_only) {
  StderrNotifier loading;
  std::string error;
  const ImageSource source = ImageSource::Parse(path);
  const OpenedImage opened =
      catalogues_only
          ? LoadCataloguesFrom(*image->disc, source, options.interleaved(), loading, &error)
          : LoadImageFrom(*image->disc, source, options.interleaved(), loading, &error);
  // A side count of 0 is how the loaders report that nothing could be read.
  if (opened.sides == 0) {
    Refuse(options, "Cannot read " + path + ": " + error);
    return false;
  }
  image->sides = opened.sides;
  // The flags are cleared because a shared Disc may be reused from one image to the next.
  image->invalid = {};
  for (const Finding& found : opened.findings) {
    // The notifier has said so already, in the words the window uses.
    if (found.kind == FindingKind::kInvalidCatalogue) {
      image->invalid[found.side] = true;
      continue;
    }
    PrintMessage(path + ": " + found.text, std::string(kAppTitle));
  }
  // Sides are only 1 or 2, so this can fail only for a single-sided image.
  if (options.side >= opened.sides) {
    Refuse(options, "--side " + std::to_string(options.side) + ": the image has only one side",
           kExitUsage);
    return false;
  }
  if (!will_change) {
    // A read with catalogues_only never refuses a side for its catalogue. Otherwise, an invalid
    // catalogue on the chosen side is refused with no further message, because the notifier has
    // already printed one.
    if (catalogues_only || !image->invalid[options.side]) return true;
    Refuse(options);
    return false;
  }
  // Any message printed while loading blocks a change.
  if (loading.count > 0) {
    Refuse(options, path + " was not changed");
    return false;
  }
  if (HasFinding(opened.findings, FindingKind::kOversized)) {
    Refuse(options, path + " was not changed: " + OversizedRefusal(source.path));
    return false;
  }
  if (opened.read_only) {
    Refuse(options, path + ": " + SlotRefusal(opened.entry, SlotUse::kEdit));
    return false;
  }
  return true;
}

}  // namespace

// owned is declared before disc, so it exists by the time owned.get() is taken.
VerbImage::VerbImage() : owned(std::make_unique<Disc>()), disc(owned.get()) {}

VerbImage::VerbImage(Disc& shared) : disc(&shared) {}

bool LoadVerbImage(const std::string& path, Options& options, VerbImage* image,
                   bool catalogues_only) {
  return Load(path, options, false, image, catalogues_only);
}

void ChangeVerbImage(const std::string& path, Options& options, const ImageChange& change) {
  // A change always loads into a buffer of its own, never into a shared Disc.
  VerbImage image;
  if (!Load(path, options, true, &image, false)) return;
  StderrNotifier notifier;
  // The image is written back only when the change returns true.
  if (change(image, notifier)) SaveVerbImage(*image.disc, path, options);
}

bool SaveVerbImage(Disc& disc, const std::string& path, Options& options) {
  std::string error;
  if (SaveImageTo(disc, options.side, ImageSource::Parse(path), options.interleaved(), &error)) {
    return true;
  }
  Refuse(options, "Cannot write " + path + ": " + error);
  return false;
}

std::optional<VerbFile> FindVerbFile(const VerbImage& image, const std::string& text,
                                     Options& options) {
  std::string error;
  const std::optional<TypedName> typed = ParseTypedName(text, &error);
  if (!typed) {
    Refuse(options, error, kExitUsage);
    return std::nullopt;
  }
  VerbFile file;
  file.side = options.side;
  // A negative side means the name gave no drive, so the side from `--side` stays.
  if (typed->side >= 0) {
    if (typed->side >= image.sides) {
      Refuse(options, text + ": the image has only one side (drive 0)", kExitUsage);
      return std::nullopt;
    }
    // A drive in the name that differs from `--side` is refused only when `--side` was given
    // explicitly.
    if (options.side_given() && typed->side != options.side) {
      Refuse(options,
             text + ": the drive is not the side --side " + std::to_string(options.side) + " names",
             kExitUsage);
      return std::nullopt;
    }
    file.side = typed->side;
  }
  file.index = FindEntry(*image.disc, file.side, typed->name);
  if (file.index < 0) {
    // The first three characters of the text, such as ":2.", are shown again in front of the name
    // when a drive was typed.
    const std::string drive = typed->side >= 0 ? text.substr(0, 3) : "";
    Refuse(options, "File " + drive + typed->name + " Not Found");
    return std::nullopt;
  }
  // The name is taken from the catalogue, not from what the user typed.
  file.name = EntryName(*image.disc, file.side, file.index);
  return file;
}

}  // namespace sectorium::cli
