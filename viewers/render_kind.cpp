/*
 * Maps a view kind code to its renderer. The map, catalogue and Ex kinds need only the disc and
 * drive. The five file kinds run only when a file is given.
 */
#include "viewers/render_kind.h"

#include "viewers/basic_lister.h"
#include "viewers/catalogue_listings.h"
#include "viewers/disassembler.h"
#include "viewers/hex_view.h"
#include "viewers/text_view.h"
#include "viewers/wordwise.h"

namespace sectorium::viewers {

bool IsFileKind(std::string_view kind) {
  return kind == kViewText || kind == kViewHex || kind == kViewBasic || kind == kViewDisassembly ||
         kind == kViewWordwise;
}

void RenderKind(std::string_view kind, const Disc& disc, int drive,
                const std::optional<FileSource>& file, ViewSink& sink) {
  if (kind == kViewMap) return ShowMap(disc, drive, sink);
  if (kind == kViewCat) return ShowCat(disc, drive, sink);
  if (kind == kViewEx) return ShowEx(disc, drive, sink);
  if (file && kind == kViewText) return ShowText(disc, *file, sink);
  if (file && kind == kViewHex) return ShowHex(disc, *file, sink);
  if (file && kind == kViewBasic) return Show_Basic(disc, *file, sink);
  if (file && kind == kViewDisassembly) return ShowDis(disc, *file, sink);
  if (file && kind == kViewWordwise) return ShowWordwise(disc, *file, sink);
  // An unknown kind, or a file kind with no file, ends here, so a close requested meanwhile still
  // goes through.
  FinishRendering(sink);
}

}  // namespace sectorium::viewers
