/*
 * Collects what went wrong while reading discs: sectors that failed or needed retries, whole
 * unreadable tracks, tracks never received, and each drive's track 0. Text() turns this into a
 * readable report. It lists unreadable sectors, then retried ones, then missing track ranges. It
 * then names the files each drive's damage falls in, using the catalogue decoded from that drive's
 * stored first track. Files can be named only for drives whose track 0 was given to SetFirstTrack
 * and whose catalogue sectors were not themselves unreadable.
 */
#include "serial/rescue_report.h"

#include <algorithm>
#include <optional>
#include <set>

#include "core/catalogue.h"
#include "core/disc.h"
#include "core/sector_owners.h"

namespace sectorium::serial {

namespace {

std::string Num(int n) { return std::to_string(n); }

int Logical(int track, int sector) { return track * kSectorsPerTrack + sector; }

std::string Where(const SectorProblem& p) {
  return "drive " + Num(p.drive) + " track " + Num(p.track) + " sector " + Num(p.sector) + " (" +
         SectorRangesText({Logical(p.track, p.sector)}) + ")";
}

// Collapses runs of consecutive numbers: {1,2,3,7,9,10} becomes "1-3, 7, 9-10". For i=0, j
// advances to index 2, giving "1-3"; for i=3 the run is only 7; for i=4, j reaches index 5, giving
// "9-10".
std::string TrackRanges(const std::vector<int>& tracks) {
  std::string text;
  for (size_t i = 0; i < tracks.size();) {
    size_t j = i;
    while (j + 1 < tracks.size() && tracks[j + 1] == tracks[j] + 1) ++j;
    if (i > 0) text += ", ";
    text += Num(tracks[i]);
    if (j > i) text += "-" + Num(tracks[j]);
    i = j + 1;
  }
  return text;
}

}  // namespace

void RescueReport::AddRecovery(const RecoveryReport& recovery) {
  for (int s = 0; s < kReportSectors; ++s) {
    const SectorResult& result = recovery.sectors[s];
    // A sector read at the first try is left out. Any other code, or success after several tries,
    // is recorded so the report can show it as unreadable or as retried.
    if (result.code != kCodeRead || result.tries > 1) {
      problems_.push_back({recovery.drive, recovery.track, s, result.code, result.tries});
    }
  }
}

void RescueReport::AddUnreadableTrack(int drive, int track, int code) {
  for (int s = 0; s < kReportSectors; ++s) problems_.push_back({drive, track, s, code, 1});
}

void RescueReport::AddMissingTrack(int drive, int track) {
  std::vector<int>& tracks = missing_[drive];
  // Inserting at upper_bound keeps each drive's list ascending, whatever order tracks arrive in,
  // as TrackRanges needs.
  tracks.insert(std::upper_bound(tracks.begin(), tracks.end(), track), track);
}

void RescueReport::SetFirstTrack(int drive, std::span<const uint8_t> track) {
  first_tracks_[drive].assign(track.begin(), track.end());
}

bool RescueReport::has_unreadable() const {
  return std::any_of(problems_.begin(), problems_.end(),
                     [](const SectorProblem& p) { return p.unreadable(); });
}

bool RescueReport::CatalogueReadable(int drive, int catalogue_sectors) const {
  return std::none_of(problems_.begin(), problems_.end(), [&](const SectorProblem& p) {
    // Only unreadable sectors of track 0 that fall inside the catalogue block naming. Sectors read
    // only after retries still count as readable.
    return p.drive == drive && p.track == 0 && p.sector < catalogue_sectors && p.unreadable();
  });
}

std::string RescueReport::Text() const {
  if (empty()) return {};
  std::string text;
  std::vector<const SectorProblem*> unreadable, retried;
  // Splits problems into the two listings while keeping the order they were added in.
  for (const SectorProblem& p : problems_) (p.unreadable() ? unreadable : retried).push_back(&p);

  if (!unreadable.empty()) {
    text += "Unreadable sectors: " + Num(static_cast<int>(unreadable.size())) + "\n";
    for (const SectorProblem* p : unreadable) {
      text += "  " + Where(*p) + ": " + FaultText(p->code);
      if (p->tries > 1) text += " after " + Num(p->tries) + " tries";
      // A data-CRC failure keeps the drive's bytes. Every other fault has its sector filled with
      // the marker pattern.
      text += p->code == kCodeDataCrc ? "; the bytes the drive delivered are kept\n"
                                      : "; filled with \"" + std::string(kMarkerPattern) + "\"\n";
    }
  }
  if (!retried.empty()) {
    text += "Read only after retries: " + Num(static_cast<int>(retried.size())) + "\n";
    for (const SectorProblem* p : retried) {
      text += "  " + Where(*p) + ": read at try " + Num(p->tries) + "\n";
    }
  }
  for (const auto& [drive, tracks] : missing_) {
    text += "Not received: drive " + Num(drive) + (tracks.size() == 1 ? " track " : " tracks ") +
            TrackRanges(tracks) + " (filled with \"" + std::string(kMarkerPattern) + "\")\n";
  }

  // The files each side's damage falls in, named from that side's own catalogue.
  std::set<int> drives;
  for (const SectorProblem& p : problems_) drives.insert(p.drive);
  for (const auto& entry : missing_) drives.insert(entry.first);
  for (int drive : drives) {
    // Decoded once per side.
    const auto first = first_tracks_.find(drive);
    std::optional<SectorOwners> decoded;
    if (first != first_tracks_.end()) decoded.emplace(first->second);
    // Without a stored track 0, or with its catalogue sectors unreadable, the report cannot tell
    // which file owns a damaged sector.
    if (!decoded || !CatalogueReadable(drive, decoded->catalogue_sectors())) {
      text += "The catalogue of drive " + Num(drive) +
              " could not be read, so the files there cannot be named\n";
      continue;
    }
    const SectorOwners& owners = *decoded;
    if (!owners.looks_like_a_catalogue()) {
      text += "Track 0 of drive " + Num(drive) +
              " does not hold a DFS catalogue, so the files there cannot be named\n";
      continue;
    }
    struct Kind {
      const char* what;
      std::vector<int> sectors;
    };
    // The index is fixed: 0 unreadable, 1 not received, 2 retried. The list order here is the
    // order the groups are printed in.
    Kind kinds[] = {{"unreadable", {}}, {"not received", {}}, {"read only after retries", {}}};
    for (const SectorProblem& p : problems_) {
      if (p.drive == drive)
        kinds[p.unreadable() ? 0 : 2].sectors.push_back(Logical(p.track, p.sector));
    }
    if (const auto m = missing_.find(drive); m != missing_.end()) {
      for (int track : m->second) {
        // A missing track counts every one of its sectors as not received.
        for (int s = 0; s < kSectorsPerTrack; ++s) kinds[1].sectors.push_back(Logical(track, s));
      }
    }
    text += "Files on drive " + Num(drive) + ":\n";
    for (const Kind& kind : kinds) {
      for (const OwnedSectors& group : GroupByOwner(owners, kind.sectors)) {
        text += "  " + OwnerText(group.owner) + ": " + SectorRangesText(group.sectors) + " " +
                kind.what + "\n";
      }
    }
  }
  return text;
}

}  // namespace sectorium::serial
