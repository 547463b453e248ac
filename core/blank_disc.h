// The six blank discs.
#pragma once

#include <array>
#include <string_view>

#include "core/disc.h"

namespace sectorium {

struct BlankDiscKind {
  std::string_view cli_name;   // "80dsd", ...
  std::string_view caption;    // menu caption
  std::string_view menu_name;  // mnuDiscNew80DSD, ...
  std::string_view image_path; // "NewDisc.dsd" or "NewDisc.ssd"
  int sides;
  int tracks;
  bool sixty_two_file;
};

inline constexpr std::array<BlankDiscKind, 6> kBlankDiscKinds = {{
    {"80dsd", "80 Track DSD (400K .dsd)", "mnuDiscNew80DSD", "NewDisc.dsd", 2, 80, false},
    {"80ssd", "80 Track SSD (200K .ssd)", "mnuDiscNew80SSD", "NewDisc.ssd", 1, 80, false},
    {"40ssd", "40 Track SSD (100K .ssd)", "mnuDiscNew40SSD", "NewDisc.ssd", 1, 40, false},
    {"80dsd-62", "80 Track DSD (400K .dsd) - Watford DFS 62 File Format",
     "mnuDiscNew80DSDWatford", "NewDisc.dsd", 2, 80, true},
    {"80ssd-62", "80 Track SSD (200K .ssd) - Watford DFS 62 File Format",
     "mnuDiscNew80SSDWatford", "NewDisc.ssd", 1, 80, true},
    {"40ssd-62", "40 Track SSD (100K .ssd) - Watford DFS 62 File Format",
     "mnuDiscNew40SSDWatford", "NewDisc.ssd", 1, 40, true},
}};

// nullptr when the name is unknown.
const BlankDiscKind* FindBlankDiscKind(std::string_view cli_name);

// Formats drive 0 (and drive 1 for the double-sided kinds); the changed flag ends clear.
void MakeBlankDisc(Disc& disc, const BlankDiscKind& kind, Notifier& notifier);

}  // namespace sectorium
