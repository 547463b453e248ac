/*
 * Looks up a blank-disc kind by its command-line name, then formats one drive slot per side with
 * that kind's track count and catalogue layout.
 */
#include "core/blank_disc.h"

#include "core/catalogue.h"

namespace sectorium {

const BlankDiscKind* FindBlankDiscKind(std::string_view cli_name) {
  for (const BlankDiscKind& kind : kBlankDiscKinds) {
    if (kind.cli_name == cli_name) return &kind;
  }
  return nullptr;
}

void MakeBlankDisc(Disc& disc, const BlankDiscKind& kind, Notifier& notifier) {
  for (int drive = 0; drive < kind.sides; ++drive) {
    FormatDrive(disc, drive, kind.tracks, kind.sixty_two_file, notifier);
  }
}

}  // namespace sectorium
