// The disc verbs: new, cat, add, extract, delete, rename, lock, unlock, addr, title, boot,
// compact and split.
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/cli.h"
#include "cli/interrupts.h"
#include "cli/verb_image.h"
#include "core/blank_disc.h"
#include "core/catalogue.h"
#include "core/compact.h"
#include "core/file_ops.h"
#include "core/host_files.h"
#include "core/image_file.h"
#include "core/split.h"

namespace sectorium::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBootNames[] = {"Off", "Load", "Run", "Exec"};

// The rows of a side as the window lists them: the same names, however damaged the catalogue,
// and no row past a name that ends the listing.
std::vector<FileRow> ListedRows(const Disc& disc, int side) {
  std::vector<FileRow> rows;
  const int count = FileCount(disc, side);
  for (int i = 0; i < count; ++i) {
    const std::optional<std::string> name = ShownName(disc, side, i);
    if (!name) break;
    rows.push_back(MakeRow(DecodeEntry(disc, side, i)));
    rows.back().name = *name;
  }
  return rows;
}

std::string CatalogueText(const Disc& disc, int side) {
  const int boot = BootOption(disc, side);
  std::string text = "Side " + std::to_string(side) + "  Title \"" + GetTitle(disc, side) +
                     "\"  Boot " + std::to_string(boot) + " (" + kBootNames[boot] + ")  Cycle " +
                     Hex(disc.Drive(side)[kCycleByte], 2) +
                     (IsWatford(disc, side) ? "  Watford 62 files" : "") + "\n";
  for (FileRow row : ListedRows(disc, side)) {
    row.name.resize(std::max<size_t>(row.name.size(), 10), ' ');
    text += "  " + row.name + ' ' + row.attr + "  " + row.load + ' ' + row.exec + ' ' + row.size +
            ' ' + row.sector + '\n';
  }
  return text + DriveSummary(disc, side) + '\n';
}

void AddVerbs(CLI::App& app, Options& options) {
  // What the command line gave each verb; the callbacks run after parsing.
  struct DiscVerbArgs {
    std::string image, text, kind, dest, source, old_name, new_name, load, exec;
    std::vector<std::string> names;
    bool tsv = false;
    bool protect_locked = false;
    int boot = 0;
  };
  static DiscVerbArgs parsed;

  auto* new_cmd = app.add_subcommand("new", "Create a blank disc image");
  new_cmd->add_option("IMAGE", parsed.image, "Image file to write")->required();
  std::string kinds;
  for (const auto& k : kBlankDiscKinds)
    kinds += (kinds.empty() ? "" : "|") + std::string(k.cli_name);
  new_cmd->add_option("KIND", parsed.kind, kinds)->required();
  new_cmd->callback([&options] {
    const BlankDiscKind* kind = FindBlankDiscKind(parsed.kind);
    if (kind == nullptr) return Refuse(options, "Unknown kind " + parsed.kind, kExitUsage);
    // The image's name decides how it is written: a mismatch would drop the second side or
    // write an unformatted one.
    const bool two = kind->sides == 2;
    if (IsDoubleSidedName(parsed.image) != two) {
      return Refuse(options,
                    parsed.kind + " is a " + (two ? "double" : "single") + "-sided disc, but " +
                        parsed.image + " is named as a " + (two ? "single" : "double") +
                        "-sided image",
                    kExitUsage);
    }
    auto disc = std::make_unique<Disc>();
    StderrNotifier err;
    MakeBlankDisc(*disc, *kind, err);
    options.side = 0;  // a new image is written whole, whatever side was named
    SaveVerbImage(*disc, parsed.image, options);
  });

  auto* cat = app.add_subcommand("cat", "List each side's catalogue of one or more images");
  cat->add_option("IMAGE", parsed.names)->required();
  cat->add_flag("--tsv", parsed.tsv,
                "One line per file: side, name, Attr, Load, Exec, Size, Sector (tab-separated; "
                "with several images the image path comes first)");
  cat->callback([&options] {
    options.side = 0;  // cat shows every side
    const bool several = parsed.names.size() > 1;
    std::string out;
    // Constant-initialized, so its buffer lies in zero pages the kernel maps only when
    // touched, and the listing touches just the catalogue pages: no start-up memset.
    static constinit Disc listing;
    VerbImage open(listing);  // one buffer for every image: loading rewrites the catalogues
    for (const std::string& image : parsed.names) {
      if (!LoadVerbImage(image, options, &open, true)) continue;
      if (several && !parsed.tsv) {
        out += (&image == &parsed.names.front() ? "" : "\n") + image + ":\n";
      }
      for (int side = 0; side < open.sides; ++side) {
        if (parsed.tsv) {
          for (const FileRow& r : ListedRows(*open.disc, side)) {
            if (several) out += image + '\t';
            out += std::to_string(side) + '\t' + r.name + '\t' + r.attr + '\t' + r.load + '\t' +
                   r.exec + '\t' + r.size + '\t' + r.sector + '\n';
          }
        } else {
          if (side > 0) out += '\n';
          out += CatalogueText(*open.disc, side);
        }
      }
      std::cout << out;
      out.clear();
    }
  });

  auto* add = app.add_subcommand(
      "add",
      "Add host files (with their .INF side files); stops at the first refusal, keeping "
      "the files added before it");
  add->add_option("IMAGE", parsed.image)->required();
  add->add_option("HOSTFILE", parsed.names)->required();
  add->callback([&options] {
    ChangeVerbImage(parsed.image, options, [&options](Disc& disc, int side, StderrNotifier& err) {
      for (const std::string& path : parsed.names) {
        if (AddFile(disc, side, path, err) == kRefused) {
          Refuse(options);
          break;
        }
      }
      // Loading left the flag clear, so it tells whether any file went in.
      return disc.modified;
    });
  });

  auto* extract = app.add_subcommand("extract", "Write files and their .INF side files to DEST");
  extract->add_option("IMAGE", parsed.image)->required();
  extract->add_option("DEST", parsed.dest)->required();
  extract->add_option("NAME", parsed.names, "Files to extract (all when none is given)");
  extract->callback([&options] {
    VerbImage open;
    if (!LoadVerbImage(parsed.image, options, &open)) return;
    const Disc& disc = *open.disc;
    std::error_code ec;
    fs::create_directories(parsed.dest, ec);
    std::vector<int> indices;
    if (parsed.names.empty()) {
      for (int i = 0; i < FileCount(disc, options.side); ++i) indices.push_back(i);
    } else {
      for (const std::string& name : parsed.names) {
        const int index = FindVerbFile(disc, options.side, name, options);
        if (index >= 0) indices.push_back(index);
      }
    }
    ExportFolder to(parsed.dest);
    for (int i : indices) {
      std::string error;
      FileRow row = MakeRow(DecodeEntry(disc, options.side, i));
      if (WriteEntry(disc, options.side, row, to, &error).empty()) {
        Refuse(options, "Cannot write " + row.name + " : " + error);
      }
    }
  });

  auto* del = app.add_subcommand("delete", "Delete files");
  del->add_option("IMAGE", parsed.image)->required();
  del->add_option("NAME", parsed.names)->required();
  del->add_flag("--protect-locked", parsed.protect_locked,
                "Refuse to delete locked files (the Delete Locked Files option off)");
  del->callback([&options] {
    ChangeVerbImage(parsed.image, options, [&options](Disc& disc, int side, StderrNotifier& err) {
      for (const std::string& name : parsed.names) {
        if (FindVerbFile(disc, side, name, options) < 0) continue;
        if (DeleteFile(disc, side, name, !parsed.protect_locked, err) == kRefused) {
          Refuse(options);
        }
      }
      return disc.modified;
    });
  });

  auto* ren = app.add_subcommand("rename", "Rename a file");
  ren->add_option("IMAGE", parsed.image)->required();
  ren->add_option("OLD", parsed.old_name)->required();
  ren->add_option("NEW", parsed.new_name)->required();
  ren->add_flag("--protect-locked", parsed.protect_locked,
                "Refuse to rename locked files (the Delete Locked Files option off)");
  ren->callback([&options] {
    // An empty new name is no rename at all, as when an edited label is left blank.
    if (parsed.new_name.find_first_not_of(' ') == std::string::npos) {
      return Refuse(options, "rename: NEW is empty", kExitUsage);
    }
    ChangeVerbImage(parsed.image, options, [&options](Disc& disc, int side, StderrNotifier& err) {
      if (FindVerbFile(disc, side, parsed.old_name, options) < 0) return false;
      if (RenameFile(disc, side, parsed.new_name, parsed.old_name, !parsed.protect_locked, err) ==
          kRefused) {
        Refuse(options);
        return false;
      }
      return true;
    });
  });

  for (bool locking : {true, false}) {
    auto* cmd =
        app.add_subcommand(locking ? "lock" : "unlock", locking ? "Lock files" : "Unlock files");
    cmd->add_option("IMAGE", parsed.image)->required();
    cmd->add_option("NAME", parsed.names)->required();
    cmd->callback([&options, locking] {
      ChangeVerbImage(parsed.image, options,
                      [&options, locking](Disc& disc, int side, StderrNotifier&) {
                        for (const std::string& name : parsed.names) {
                          if (FindVerbFile(disc, side, name, options) < 0) continue;
                          (locking ? LockFile : UnlockFile)(disc, side, name);
                        }
                        return disc.modified;
                      });
    });
  }

  auto* addr = app.add_subcommand("addr", "Set a file's load and execution addresses (hex)");
  addr->add_option("IMAGE", parsed.image)->required();
  addr->add_option("NAME", parsed.old_name)->required();
  addr->add_option("LOAD", parsed.load)->required();
  addr->add_option("EXEC", parsed.exec)->required();
  addr->callback([&options] {
    if (auto problem = CheckAddressTexts(parsed.load, parsed.exec)) {
      PrintMessage(*problem, "Error");
      return Refuse(options);
    }
    ChangeVerbImage(parsed.image, options, [&options](Disc& disc, int side, StderrNotifier&) {
      if (FindVerbFile(disc, side, parsed.old_name, options) < 0) return false;
      SetAddresses(disc, side, parsed.old_name, parsed.load, parsed.exec);
      return true;
    });
  });

  auto* title = app.add_subcommand("title", "Set the disc title (up to 12 characters)");
  title->add_option("IMAGE", parsed.image)->required();
  title->add_option("TEXT", parsed.text)->required();
  title->callback([&options] {
    ChangeVerbImage(parsed.image, options, [&options](Disc& disc, int side, StderrNotifier& err) {
      if (SetTitle(disc, side, parsed.text, err)) return true;
      Refuse(options);
      return false;
    });
  });

  auto* boot = app.add_subcommand("boot", "Set the boot option: 0 Off, 1 Load, 2 Run, 3 Exec");
  boot->add_option("IMAGE", parsed.image)->required();
  boot->add_option("OPTION", parsed.boot)->required()->check(CLI::Range(0, 3));
  boot->callback([&options] {
    ChangeVerbImage(parsed.image, options, [](Disc& disc, int side, StderrNotifier&) {
      SetBootOption(disc, side, parsed.boot);
      return true;
    });
  });

  auto* compact = app.add_subcommand("compact", "Close the gaps between files");
  compact->add_option("IMAGE", parsed.image)->required();
  compact->callback([&options] {
    ChangeVerbImage(parsed.image, options, [&options](Disc& disc, int side, StderrNotifier& err) {
      CompactDrive(disc, side, err);
      // A refused compaction leaves the disc as it was and says why.
      if (err.count == 0) return true;
      Refuse(options);
      return false;
    });
  });

  auto* split = app.add_subcommand(
      "split",
      "Split every .dsd image of SRCDIR into NAME_A.ssd and NAME_B.ssd in DESTDIR "
      "(Ctrl+C stops after the current file)");
  split->add_option("SRCDIR", parsed.source)->required()->check(CLI::ExistingDirectory);
  split->add_option("DESTDIR", parsed.dest)->required()->check(CLI::ExistingDirectory);
  split->callback([&options] {
    auto disc = std::make_unique<Disc>();
    bool abort = false;
    StderrNotifier err;
    {
      InterruptWatch interrupts(InterruptWatch::kEveryPress);
      SplitProgress progress;
      progress.starting = [](int i, int count, const std::string& name) {
        std::cerr << "Splitting File " << i << " of " << count << " (" << name << ")\n";
      };
      progress.finished = [&abort, &interrupts](int, int) { abort = interrupts.presses() > 0; };
      SplitFolder(*disc, parsed.source, parsed.dest, options.interleaved(), abort, progress, err);
    }
    if (err.count > 0 || abort) Refuse(options);
  });
}

const bool registered = RegisterVerbs(AddVerbs);

}  // namespace
}  // namespace sectorium::cli
