// The mmb verbs: list, new, get, put, remove, restore, lock, unlock, title and boot, each
// working on an MMB archive's table and one slot in place. The disc verbs reach the discs
// themselves as FILE.mmb:N.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/image_file.h"
#include "core/mmb.h"
#include "core/safe_file.h"

namespace sectorium::cli {
namespace {

// Titles come from outside: control and top-bit bytes would upset a terminal or a TSV line.
std::string Printable(const std::string& title) {
  std::string text = title;
  for (char& c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F) c = '?';
  }
  return text;
}

std::string Padded(std::string text, size_t width, bool right = false) {
  if (text.size() < width) text.insert(right ? 0 : text.size(), width - text.size(), ' ');
  return text;
}

void Refuse(Options& options, const std::string& path, const std::string& error) {
  std::cerr << path << ": " << error << '\n';
  options.exit_code = kExitRefused;
}

void AddMmbVerbs(CLI::App& app, Options& options) {
  struct Args {
    std::string mmb, file, text;
    int number = 0;
    int groups = 1;
    std::vector<int> boot;
    bool tsv = false, all = false, force = false;
  };
  static Args a;

  auto* mmb = app.add_subcommand("mmb", "Work on the disc table and slots of an MMB archive");
  mmb->require_subcommand(1);
  auto archive = [](CLI::App* cmd) { cmd->add_option("MMB", a.mmb, "MMB archive")->required(); };
  auto disc_number = [](CLI::App* cmd) {
    cmd->add_option("N", a.number, "Disc number")->required()->check(CLI::NonNegativeNumber);
  };

  auto* list = mmb->add_subcommand("list", "List the discs: number, status and title");
  archive(list);
  list->add_flag("--tsv", a.tsv, "One tab-separated line per disc: number, status, title");
  list->add_flag("--all", a.all, "Include the free (unformatted and invalid) slots");
  list->callback([&options] {
    MmbTable table;
    std::string error;
    if (!ReadMmbTable(a.mmb, &table, &error)) return Refuse(options, a.mmb, error);
    std::string out;
    if (!a.tsv) {
      out += a.mmb + ": " + std::to_string(table.DiscCount()) + " slots, boot discs";
      for (uint16_t d : table.boot) out += ' ' + std::to_string(d);
      out += '\n';
    }
    for (const MmbEntry& entry : table.entries) {
      if (entry.Free() && !a.all) continue;
      const std::string status = StatusText(entry.status);
      if (a.tsv) {
        out += std::to_string(entry.number) + '\t' + status + '\t' + Printable(entry.title) + '\n';
      } else {
        out += Padded(std::to_string(entry.number), 5, true) + "  " + Padded(status, 12);
        if (entry.Truncated() && entry.HoldsDisc()) {
          out += Padded(Printable(entry.title), 12) + "  (cut short by the end of the file)";
        } else {
          out += Printable(entry.title);
        }
        out += '\n';
      }
    }
    std::cout << out;
  });

  auto* create = mmb->add_subcommand("new", "Create an archive with every slot free");
  archive(create);
  create->add_option("--groups", a.groups, "Groups of 511 slots")
      ->check(CLI::Range(1, kMmbMaxGroups));
  create->callback([&options] {
    std::string error;
    if (!CreateMmb(a.mmb, a.groups, &error)) Refuse(options, a.mmb, error);
  });

  auto* get = mmb->add_subcommand("get", "Write disc N to a .ssd file");
  archive(get);
  disc_number(get);
  get->add_option("OUT", a.file, "Image file to write")->required();
  get->callback([&options] {
    MmbEntry entry;
    std::vector<uint8_t> bytes;
    std::string error;
    // Written there, one disc would replace the whole archive.
    if (IsMmbName(a.file)) {
      return Refuse(options, a.file, "an MMB archive is no place for a single disc image");
    }
    if (!ReadMmbEntry(a.mmb, a.number, &entry, &error)) return Refuse(options, a.mmb, error);
    if (entry.Free()) {
      return Refuse(options, a.mmb,
                    "Disc " + std::to_string(a.number) + " is " + StatusText(entry.status) +
                        ": it holds no disc");
    }
    if (!ReadMmbSlot(a.mmb, a.number, &bytes, &error)) return Refuse(options, a.mmb, error);
    if (!ReplaceFile(a.file, bytes, &error)) Refuse(options, a.file, error);
  });

  auto* put = mmb->add_subcommand("put", "Put an 80-track single-sided image into slot N");
  archive(put);
  disc_number(put);
  put->add_option("IN", a.file, "Image file to put in")->required();
  put->add_flag("--force", a.force,
                "Put it in even into a read-only slot, or when it is no 80-track single-sided "
                "DFS disc");
  put->callback([&options] {
    std::vector<uint8_t> image;
    std::string error;
    // One byte more than a slot tells an image too large for one.
    if (!ReadHostFile(a.file, &image, &error, kMmbSlotSize + 1)) {
      return Refuse(options, a.file, error);
    }
    if (!a.force) {
      MmbEntry entry;
      if (!ReadMmbEntry(a.mmb, a.number, &entry, &error)) return Refuse(options, a.mmb, error);
      std::string problem = CheckSlotImage(image, a.file);
      if (entry.Protected()) {
        problem = "Disc " + std::to_string(a.number) + " is " + StatusText(entry.status);
      }
      if (!problem.empty()) return Refuse(options, a.mmb, problem + " (--force puts it in)");
    }
    if (!PutMmbDisc(a.mmb, a.number, image, a.file, a.force, &error)) {
      Refuse(options, a.mmb, error);
    }
  });

  struct StatusVerb {
    const char* name;
    const char* help;
    bool (*run)(const std::string&, int, std::string*);
  };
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
      if (!verb.run(a.mmb, a.number, &error)) Refuse(options, a.mmb, error);
    });
  }

  auto* title = mmb->add_subcommand("title", "Set the title of disc N and of its table entry");
  archive(title);
  disc_number(title);
  title->add_option("TEXT", a.text, "Title, up to 12 characters")->required();
  title->callback([&options] {
    StderrNotifier err;
    std::string error;
    if (RetitleMmbDisc(a.mmb, a.number, a.text, err, &error)) return;
    if (!error.empty()) return Refuse(options, a.mmb, error);
    options.exit_code = kExitRefused;  // the notifier has said why
  });

  auto* boot = mmb->add_subcommand("boot", "Set the discs in drives 0 to 3 at boot");
  archive(boot);
  boot->add_option("DISC", a.boot, "Disc for drive 0, then drives 1, 2 and 3")
      ->required()
      ->expected(1, kMmbBootDrives)
      ->check(CLI::Range(0, 65535));
  boot->callback([&options] {
    std::vector<uint16_t> discs(a.boot.begin(), a.boot.end());
    std::string error;
    if (!WriteMmbBoot(a.mmb, discs, &error)) Refuse(options, a.mmb, error);
  });
}

const bool registered = RegisterVerbs(AddMmbVerbs);

}  // namespace
}  // namespace sectorium::cli
