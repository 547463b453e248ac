#include "cli/verb_image.h"

#include "core/catalogue.h"
#include "core/image_source.h"
#include "core/mmb.h"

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
  if (opened.sides == 0) {
    Refuse(options, "Cannot read " + path + ": " + error);
    return false;
  }
  image->sides = opened.sides;
  if (options.side >= opened.sides) {
    Refuse(options, "--side " + std::to_string(options.side) + ": the image has only one side",
           kExitUsage);
    return false;
  }
  if (!will_change) return true;
  if (loading.count > 0) {
    Refuse(options, path + " was not changed");
    return false;
  }
  if (opened.read_only) {
    Refuse(options, path + ": " + SlotRefusal(opened.entry, SlotUse::kEdit));
    return false;
  }
  return true;
}

}  // namespace

VerbImage::VerbImage() : owned(std::make_unique<Disc>()), disc(owned.get()) {}

VerbImage::VerbImage(Disc& shared) : disc(&shared) {}

bool LoadVerbImage(const std::string& path, Options& options, VerbImage* image,
                   bool catalogues_only) {
  return Load(path, options, false, image, catalogues_only);
}

void ChangeVerbImage(const std::string& path, Options& options, const ImageChange& change) {
  VerbImage image;
  if (!Load(path, options, true, &image, false)) return;
  StderrNotifier notifier;
  if (change(*image.disc, options.side, notifier)) SaveVerbImage(*image.disc, path, options);
}

bool SaveVerbImage(Disc& disc, const std::string& path, Options& options) {
  std::string error;
  if (SaveImageTo(disc, options.side, ImageSource::Parse(path), options.interleaved(), &error)) {
    return true;
  }
  Refuse(options, "Cannot write " + path + ": " + error);
  return false;
}

int FindVerbFile(const Disc& disc, int side, const std::string& name, Options& options) {
  const int index = FindEntry(disc, side, name);
  if (index < 0) Refuse(options, "File " + name + " Not Found");
  return index;
}

}  // namespace sectorium::cli
