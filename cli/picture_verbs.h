// The picture kinds of the view verb: a file drawn as a teletext page or a screen mode and
// written as a BMP or PNG file. Each kind is one entry of the table in picture_verbs.cpp.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "core/disc.h"
#include "viewers/file_bytes.h"
#include "viewers/pixel_buffer.h"

namespace sectorium::cli {

struct PictureRequest {
  const Disc& disc;
  const viewers::FileSource& file;
  int flash_phase = 0;       // 0 the first phase of flashing, 1 the second
  std::vector<int> palette;  // physical colour (0-7) of each logical colour; empty: defaults
};

// Paints the picture; false, with the reason in *error, when it cannot.
using PictureRenderer = bool (*)(const PictureRequest& request, viewers::PixelBuffer* picture,
                                 std::string* error);

struct PictureKind {
  std::string_view name;  // the --as value
  PictureRenderer render;
  bool takes_palette;  // whether --palette means anything to it
};

std::span<const PictureKind> PictureKinds();
const PictureKind* FindPictureKind(std::string_view name);

// The options of the view verb that only pictures take.
struct PictureOptions {
  std::string out;
  int flash = 0;
  std::string palette;  // "N,N,..." as typed
};

// Renders `file` as `kind` and writes it to picture_options.out; refusals set options' exit
// code.
void RunPictureView(const PictureKind& kind, const Disc& disc, const viewers::FileSource& file,
                    const PictureOptions& picture_options, Options& options);

}  // namespace sectorium::cli
