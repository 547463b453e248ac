// The mmb verbs: list, new, get, put, remove, restore, lock, unlock, title and boot, each
// working on an MMB archive's table and one slot in place. The disc verbs reach the discs
// themselves as FILE.mmb:N.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/image_file.h"
#include "core/mmb.h"
#include "core/safe_file.h"
#include "core/text.h"

namespace sectorium::cli {
namespace {

// Fills to `width` with spaces on the left when `right` is set, otherwise on the right. For
// example, Padded("7", 5, true) gives four spaces then "7". Longer text is returned unchanged.
std::string Padded(std::string text, size_t width, bool right = false) {
  if (text.size() < width) text.insert(right ? 0 : text.size(), width - text.size(), ' ');
  return text;
}

void AddMmbVerbs(CLI::App& app, Options& options) {
  // What the command line gave each verb; the callbacks run after parsing.
  struct MmbVerbArgs {
    std::string mmb, file, text;
    int number = 0;
    int groups = 1;
    std::vector<int> boot;
    bool tsv = false, all = false, force = false;
  };
  // Static because the callbacks run after AddMmbVerbs has returned. The mmb verbs share its
  // fields.
  static MmbVerbArgs parsed;

  auto* mmb = app.add_subcommand("mmb", "Work on the disc table and slots of an MMB archive");
  // `mmb` alone, without a verb of its own, is a parse error.
  mmb->require_subcommand(1);
  auto archive = [](CLI::App* cmd) {
    cmd->add_option("MMB", parsed.mmb, "MMB archive")->required();
  };
  auto disc_number = [](CLI::App* cmd) {
    // Only negative numbers are rejected here; the archive code judges whether a slot exists.
    cmd->add_option("N", parsed.number, "Disc number")->required()->check(CLI::NonNegativeNumber);
  };

  auto* list = mmb->add_subcommand("list", "List the discs: number, status and title");
  archive(list);
  list->add_flag("--tsv", parsed.tsv, "One tab-separated line per disc: number, status, title");
  list->add_flag("--all", parsed.all, "Include the free (unformatted and invalid) slots");
  list->callback([&options] {
    MmbTable table;
    std::string error;
    if (!ReadMmbTable(parsed.mmb, &table, &error))
      return Refuse(options, parsed.mmb + ": " + error);
    std::string out;
    if (!parsed.tsv) {
      // The header gives the slot count and the boot disc number for each drive. --tsv leaves it
      // out.
      out += parsed.mmb + ": " + std::to_string(table.DiscCount()) + " slots, boot discs";
      for (uint16_t d : table.boot) out += ' ' + std::to_string(d);
      out += '\n';
    }
    for (const MmbEntry& entry : table.entries) {
      // Free slots are left out unless --all is given.
      if (entry.Free() && !parsed.all) continue;
      const std::string status = StatusText(entry.status);
      if (parsed.tsv) {
        out +=
            std::to_string(entry.number) + '\t' + status + '\t' + VisibleBytes(entry.title) + '\n';
      } else {
        out += Padded(std::to_string(entry.number), 5, true) + "  " + Padded(status, 12);
        // A truncated entry that holds a disc gets its title padded to 12 columns, so the note
        // lines up.
        if (entry.Truncated() && entry.HoldsDisc()) {
          out += Padded(VisibleBytes(entry.title), 12) + "  (cut short by the end of the file)";
        } else {
          out += VisibleBytes(entry.title);
        }
        out += '\n';
      }
    }
    std::cout << out;
  });

  auto* create = mmb->add_subcommand("new", "Create an archive with every slot free");
  archive(create);
  create->add_option("--groups", parsed.groups, "Groups of 511 slots")
      ->check(CLI::Range(1, kMmbMaxGroups));
  create->add_flag("--force", parsed.force, "Replace the file already there");
  create->callback([&options] {
    if (RefuseInTheWay(options, parsed.mmb, parsed.force)) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    // A file replaced is replaced whole at the end: the new archive is made beside it first.
    const bool replace = fs::exists(fs::symlink_status(parsed.mmb, ec));
    const std::string made = replace ? parsed.mmb + ".new" : parsed.mmb;
    std::string error;
    if (!CreateMmb(made, parsed.groups, &error)) return Refuse(options, made + ": " + error);
    if (replace) {
      fs::rename(made, parsed.mmb, ec);
      if (ec) {
        // The message is copied before remove, because remove reuses `ec` and would overwrite it.
        const std::string reason = ec.message();
        fs::remove(made, ec);
        Refuse(options, parsed.mmb + ": " + reason);
      }
    }
  });

  auto* get = mmb->add_subcommand("get", "Write disc N to a .ssd file");
  archive(get);
  disc_number(get);
  get->add_option("OUT", parsed.file, "Image file to write")->required();
  get->add_flag("--force", parsed.force, "Replace the file already there");
  get->callback([&options] {
    MmbEntry entry;
    std::vector<uint8_t> bytes;
    std::string error;
    // Written there, one disc would replace the whole archive.
    if (IsMmbName(parsed.file)) {
      return Refuse(options, parsed.file + ": an MMB archive is no place for a single disc image");
    }
    if (RefuseInTheWay(options, parsed.file, parsed.force)) return;
    if (!ReadMmbEntry(parsed.mmb, parsed.number, &entry, &error))
      return Refuse(options, parsed.mmb + ": " + error);
    // A slot that allows no read is refused before any disc bytes are read.
    if (!SlotAllows(entry, SlotUse::kRead, &error)) {
      return Refuse(options, parsed.mmb + ": " + error + ": it holds no disc");
    }
    if (!ReadMmbSlot(parsed.mmb, parsed.number, &bytes, &error))
      return Refuse(options, parsed.mmb + ": " + error);
    if (!ReplaceFile(parsed.file, bytes, &error)) Refuse(options, parsed.file + ": " + error);
  });

  auto* put = mmb->add_subcommand("put", "Put an 80-track single-sided image into slot N");
  archive(put);
  disc_number(put);
  put->add_option("IN", parsed.file, "Image file to put in")->required();
  put->add_flag("--force", parsed.force,
                "Put it in even into a read-only slot, or when it is no 80-track single-sided "
                "DFS disc");
  put->callback([&options] {
    std::vector<uint8_t> image;
    std::string error;
    // One byte more than a slot tells an image too large for one.
    if (!ReadHostFile(parsed.file, &image, &error, kMmbSlotSize + 1)) {
      return Refuse(options, parsed.file + ": " + error);
    }
    // Only without --force are the slot's state and the image's shape checked. With --force both
    // checks are skipped, and the flag is passed on to PutMmbDisc.
    if (!parsed.force) {
      MmbEntry entry;
      if (!ReadMmbEntry(parsed.mmb, parsed.number, &entry, &error))
        return Refuse(options, parsed.mmb + ": " + error);
      std::string problem = SlotRefusal(entry, SlotUse::kReplace);
      // The image is examined only when the slot itself raised no objection, so only one reason is
      // reported.
      if (problem.empty()) problem = CheckSlotImage(image, parsed.file);
      if (!problem.empty())
        return Refuse(options, parsed.mmb + ": " + problem + " (--force puts it in)");
    }
    if (!PutMmbDisc(parsed.mmb, parsed.number, image, parsed.file, parsed.force, &error)) {
      Refuse(options, parsed.mmb + ": " + error);
    }
  });

  struct StatusVerb {
    const char* name;
    const char* help;
    bool (*run)(const std::string&, int, std::string*);
  };
  // Static so that each callback's reference to its entry stays valid after AddMmbVerbs returns.
  // The lambdas capture nothing, so they convert to the plain function pointer in `run`.
  static const StatusVerb status_verbs[] = {
      {"remove", "Free slot N (the disc stays there until overwritten, for restore)",
       RemoveMmbDisc},
      {"restore", "Bring back the disc of a freed slot N", RestoreMmbDisc},
      {"lock", "Make disc N read-only",
       [](const std::string& p, int n, std::string* e) { return LockMmbDisc(p, n, true, e); }},
      {"unlock", "Make disc N read/write",
       [](const std::string& p, int n, std::string* e) { return LockMmbDisc(p, n, false, e); }},
  };
  for (const StatusVerb& verb : status_verbs) {
    auto* cmd = mmb->add_subcommand(verb.name, verb.help);
    archive(cmd);
    disc_number(cmd);
    cmd->callback([&options, &verb] {
      std::string error;
      if (!verb.run(parsed.mmb, parsed.number, &error)) Refuse(options, parsed.mmb + ": " + error);
    });
  }

  auto* title = mmb->add_subcommand("title", "Set the title of disc N and of its table entry");
  archive(title);
  disc_number(title);
  title->add_option("TEXT", parsed.text, "Title, up to 12 characters")->required();
  title->callback([&options] {
    StderrNotifier err;
    std::string error;
    if (RetitleMmbDisc(parsed.mmb, parsed.number, parsed.text, err, &error)) return;
    // An empty reason: the notifier has given it.
    if (error.empty()) return Refuse(options);
    Refuse(options, parsed.mmb + ": " + error);
  });

  auto* boot = mmb->add_subcommand("boot", "Set the discs in drives 0 to 3 at boot");
  archive(boot);
  // Accepts one to kMmbBootDrives numbers, each within 0 to 65535. That keeps the conversion to
  // uint16_t below lossless.
  boot->add_option("DISC", parsed.boot, "Disc for drive 0, then drives 1, 2 and 3")
      ->required()
      ->expected(1, kMmbBootDrives)
      ->check(CLI::Range(0, 65535));
  boot->callback([&options] {
    std::vector<uint16_t> discs(parsed.boot.begin(), parsed.boot.end());
    std::string error;
    if (!WriteMmbBoot(parsed.mmb, discs, &error)) Refuse(options, parsed.mmb + ": " + error);
  });
}

// Registered during static initialization, like the disc verbs. main then calls it to add the mmb
// verb tree.
const bool registered = RegisterVerbs(AddMmbVerbs);

}  // namespace
}  // namespace sectorium::cli
