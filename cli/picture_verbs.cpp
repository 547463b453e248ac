#include "cli/picture_verbs.h"

#include <algorithm>
#include <iostream>
#include <sstream>

#include "viewers/data_files.h"
#include "viewers/image_writer.h"
#include "viewers/teletext.h"

namespace sectorium::cli {

namespace {

bool RenderTeletextPicture(const PictureRequest& request, viewers::PixelBuffer* picture,
                           std::string* error) {
  viewers::TeletextGlyphs glyphs;
  std::string reason;
  const std::string font = viewers::DataFilePath(viewers::kTeletextFontFile);
  if (!viewers::LoadTeletextGlyphs(font, &glyphs, &reason)) {
    *error = std::string("Cannot open Teletext font file ") + viewers::kTeletextFontFile + " (" +
             reason + ")";
    return false;
  }
  viewers::RenderTeletext(request.disc, request.file, glyphs, request.flash_phase == 1, picture);
  return true;
}

// One entry per picture kind; a screen mode adds its line here.
constexpr PictureKind kPictureKinds[] = {
    {"teletext", RenderTeletextPicture, false},
};

// "N,N,..." with each N a physical colour 0 to 7.
bool ParsePalette(const std::string& text, std::vector<int>* palette) {
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (item.size() != 1 || item[0] < '0' || item[0] > '7') return false;
    palette->push_back(item[0] - '0');
  }
  return !palette->empty() && palette->size() <= 16 && text.back() != ',';
}

}  // namespace

std::span<const PictureKind> PictureKinds() { return kPictureKinds; }

const PictureKind* FindPictureKind(std::string_view name) {
  for (const PictureKind& kind : kPictureKinds) {
    if (kind.name == name) return &kind;
  }
  return nullptr;
}

int RunPictureView(const PictureKind& kind, const Disc& disc, const viewers::FileSource& file,
                   const PictureOptions& options) {
  PictureRequest request{disc, file, options.flash, {}};
  if (!options.palette.empty()) {
    if (!kind.takes_palette) {
      std::cerr << "--palette does not apply to --as " << kind.name << '\n';
      return kExitUsage;
    }
    if (!ParsePalette(options.palette, &request.palette)) {
      std::cerr << "--palette takes up to 16 physical colours 0 to 7, e.g. 0,1,3,7\n";
      return kExitUsage;
    }
  }
  viewers::PixelBuffer picture;
  std::string error;
  if (!kind.render(request, &picture, &error)) {
    std::cerr << error << '\n';
    return kExitRefused;
  }
  if (!viewers::WriteImage(picture, options.out, &error)) {
    std::cerr << "Cannot write " << options.out << ": " << error << '\n';
    return kExitRefused;
  }
  return kExitOk;
}

}  // namespace sectorium::cli
