// The account of a disc rescue: which sectors could not be read (with the controller's result),
// which read only after retries, which tracks never arrived, and, from the catalogue received,
// which DFS files own them. The receive fills it in as the tracks come; the window shows its
// text in a message and the trace, the command-line tool prints it and can write it to a file.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "serial/far_report.h"

namespace sectorium::serial {

struct SectorProblem {
  int drive = 0;
  int track = 0;
  int sector = 0;
  int code = kCodeRead;  // kCodeRead: read in the end, after `tries` attempts
  int tries = 1;
  bool unreadable() const { return code != kCodeRead; }
};

class RescueReport {
 public:
  // The sectors of a track the far end read one at a time: those that failed, and those that
  // needed more than one attempt.
  void AddRecovery(const RecoveryReport& recovery);
  // A track the far end could not read at all (every sector counts as unreadable with `code`).
  void AddUnreadableTrack(int drive, int track, int code);
  // A track that never arrived (the transfer stopped first); its place in the image is filled
  // with the marker.
  void AddMissingTrack(int drive, int track);
  // Track 0 of a side as received, from which the damaged files are named.
  void SetFirstTrack(int drive, std::span<const uint8_t> track);

  bool has_unreadable() const;
  bool has_missing() const { return !missing_.empty(); }
  bool empty() const { return problems_.empty() && missing_.empty(); }
  const std::vector<SectorProblem>& problems() const { return problems_; }

  // Several lines, each ending "\n"; empty when nothing went wrong.
  std::string Text() const;

 private:
  // Whether none of the first `catalogue_sectors` sectors of `drive` is unreadable.
  bool CatalogueReadable(int drive, int catalogue_sectors) const;

  std::vector<SectorProblem> problems_;
  std::map<int, std::vector<int>> missing_;  // drive -> tracks, ascending
  std::map<int, std::vector<uint8_t>> first_tracks_;
};

}  // namespace sectorium::serial
