// The operations that change one drive's catalogue: add, delete, rename, lock, unlock,
// addresses, title and boot option. Refusals are shown through the Notifier with their exact
// texts and leave the catalogue unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/disc.h"

namespace sectorium {

inline constexpr int kDone = 0;
inline constexpr int kRefused = -1;

// The name and attribute texts of a file about to be added.
struct NewFile {
  std::string name;    // DFS full name, at most 9 characters
  std::string load = "000000";
  std::string exec = "000000";
  std::string length;  // six hex digits: what the catalogue records
  std::string lock = " ";
};

// Adds a host file (with its .INF side file when one lies beside it) to a drive.
// .INF files and folders are skipped (kDone). kRefused after a message.
int AddFile(Disc& disc, int drive, const std::string& host_path, Notifier& notifier);
// Why a host file given by name cannot be added ("Cannot add X: it is a folder", or the
// system's reason it cannot be read); empty when it can. For callers that name their files
// and must refuse before anything is written, where AddFile passes a folder by in silence.
std::string HostFileRefusal(const std::string& host_path);
// Adds bytes under already-derived texts; the space used and bytes copied follow `data`.
int AddFileData(Disc& disc, int drive, const NewFile& file, std::span<const uint8_t> data,
                Notifier& notifier);

int DeleteFile(Disc& disc, int drive, const std::string& name, bool allow_locked,
               Notifier& notifier);
// `new_name` is normalised in place ("$." added, cut to 9 characters).
int RenameFile(Disc& disc, int drive, std::string& new_name, const std::string& old_name,
               bool allow_locked, Notifier& notifier);
void LockFile(Disc& disc, int drive, const std::string& name);
void UnlockFile(Disc& disc, int drive, const std::string& name);
void SetAddresses(Disc& disc, int drive, const std::string& name, const std::string& load_text,
                  const std::string& exec_text);
// Returns false when the title was refused.
bool SetTitle(Disc& disc, int drive, const std::string& title, Notifier& notifier);
// Neither steps the cycle number nor marks the image changed.
void SetBootOption(Disc& disc, int drive, int option);

// The Set File Addresses dialog's checks, for the command line too: each text is read by
// ParseAddress (hexadecimal, "&" or "0x" allowed in front, nothing over 18 bits but the I/O
// processor's addresses). On success returns nothing and leaves the six-character texts the
// listings show in load and exec; otherwise returns the message (shown titled "Error").
std::optional<std::string> CheckAddressTexts(std::string& load, std::string& exec);

// A six-character address text as the catalogue stores it: pairs of leading hex digits,
// the high pair reduced to two bits.
uint32_t AddressFromText(const std::string& text);

}  // namespace sectorium
