/*
 * Turns a file into a picture file for the view verb. RunPictureView checks `--palette` against
 * the chosen kind and parses it into the request. It then calls that kind's renderer through the
 * kPictureKinds table and hands the filled PixelBuffer to WriteImage. The teletext renderer loads
 * its glyph font on each call, while the mode renderers turn the typed physical colours into the
 * mode's palette before painting. Each failure ends in Refuse with a message, so the caller learns
 * the outcome only through `options`.
 */
#include "cli/picture_verbs.h"

#include <algorithm>
#include <sstream>

#include "viewers/data_files.h"
#include "viewers/image_writer.h"
#include "viewers/screen_mode.h"
#include "viewers/teletext.h"

namespace sectorium::cli {

namespace {

// The font is read from the data files on every call, and a failure names the file together with
// the loader's own reason. Flash phase 1 is passed as true and phase 0 as false.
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

// The colours of --palette over the defaults, and the phase of --flash.
template <int kMode>
bool RenderModePicture(const PictureRequest& request, viewers::PixelBuffer* picture,
                       std::string* error) {
  viewers::PaletteTable table;
  // An empty request.palette leaves the mode's default colours. A refusal from PaletteFromPhysical
  // goes out with its own text in *error.
  if (!viewers::PaletteFromPhysical(kMode, request.palette, table, error)) return false;
  // The buffer is sized to the full screen before painting; the teletext path does no Reset here.
  picture->Reset(viewers::kScreenWidth, viewers::kScreenHeight);
  return viewers::PaintScreenFile(request.disc, request.file, kMode,
                                  viewers::CurrentPalette(table, kMode, request.flash_phase == 1),
                                  *picture);
}

// One entry per picture kind.
constexpr PictureKind kPictureKinds[] = {
    {"teletext", RenderTeletextPicture, false}, {"mode0", RenderModePicture<0>, true},
    {"mode1", RenderModePicture<1>, true},      {"mode2", RenderModePicture<2>, true},
    {"mode4", RenderModePicture<4>, true},      {"mode5", RenderModePicture<5>, true},
};

// "N,N,..." with each N a physical colour 0 to 7.
bool ParsePalette(const std::string& text, std::vector<int>* palette) {
  std::stringstream in(text);
  std::string item;
  // The text is split at commas, so "0,1,3,7" gives {0,1,3,7}. An empty item, as in "0,,1", or a
  // two-character item such as "12" fails the size check.
  while (std::getline(in, item, ',')) {
    if (item.size() != 1 || item[0] < '0' || item[0] > '7') return false;
    palette->push_back(item[0] - '0');
  }
  // getline yields no empty item after a trailing comma, so "0,1," would pass the loop and is
  // caught only by the back() test. For empty text the loop adds nothing, and the empty() test
  // fails first, so back() is never reached.
  return !palette->empty() && palette->size() <= 16 && text.back() != ',';
}

}  // namespace

// The kinds come back in table order, which is the order the view verb lists them in `--as`.
std::span<const PictureKind> PictureKinds() { return kPictureKinds; }

// This is a linear search by exact name. Null means the name is no picture kind, which is how the
// view verb tells picture kinds from text kinds.
const PictureKind* FindPictureKind(std::string_view name) {
  for (const PictureKind& kind : kPictureKinds) {
    if (kind.name == name) return &kind;
  }
  return nullptr;
}

void RunPictureView(const PictureKind& kind, const Disc& disc, const viewers::FileSource& file,
                    const PictureOptions& picture_options, Options& options) {
  // The palette starts empty and is filled only when `--palette` was given, so an empty palette
  // means the defaults.
  PictureRequest request{disc, file, picture_options.flash, {}};
  if (!picture_options.palette.empty()) {
    // A palette given to a kind that takes none, such as teletext, is a usage error and not
    // silently ignored.
    if (!kind.takes_palette) {
      return Refuse(options, "--palette does not apply to --as " + std::string(kind.name),
                    kExitUsage);
    }
    if (!ParsePalette(picture_options.palette, &request.palette)) {
      return Refuse(options, "--palette takes up to 16 physical colours 0 to 7, e.g. 0,1,3,7",
                    kExitUsage);
    }
  }
  viewers::PixelBuffer picture;
  std::string error;
  // The renderer's message is passed on as it is, with Refuse's default exit code.
  if (!kind.render(request, &picture, &error)) return Refuse(options, error);
  // A write failure is refused, but the function returns normally either way.
  if (!viewers::WriteImage(picture, picture_options.out, &error)) {
    Refuse(options, "Cannot write " + picture_options.out + ": " + error);
  }
}

}  // namespace sectorium::cli
