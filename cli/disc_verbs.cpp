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
#include "core/image_source.h"
#include "core/mmb.h"
#include "core/split.h"
#include "core/text.h"

namespace sectorium::cli {
namespace {

namespace fs = std::filesystem;

// Indexed by the boot option, 0 to 3, which is the range the boot verb's check lets through.
// CatalogueText indexes it with whatever BootOption reads from the side.
constexpr const char* kBootNames[] = {"Off", "Load", "Run", "Exec"};

// Help for the verbs that take one name (rename's OLD and addr's NAME). kNamesHelp serves the
// verbs that take a list.
constexpr const char* kNameHelp =
    "DFS file name: LOAD is $.LOAD; :0.LOAD and :2.LOAD name side 0 and side 1 of a .dsd";
constexpr const char* kNamesHelp =
    "DFS file names: LOAD is $.LOAD; :0.LOAD and :2.LOAD name side 0 and side 1 of a .dsd";

// The rows of a side as the window lists them: the same names, however damaged the catalogue,
// and no row past a name that ends the listing.
std::vector<FileRow> ListedRows(const Disc& disc, int side) {
  // Each row comes from the decoded entry, but its name is the one ShownName gives. The count
  // comes from FileCount, and the listing ends early at the first entry for which ShownName has no
  // name.
  std::vector<FileRow> rows;
  const int count = FileCount(disc, side);
  for (int i = 0; i < count; ++i) {
    const std::optional<std::string> name = ShownName(disc, side, i);
    if (!name) break;
    rows.push_back(MakeRow(DecodeEntry(disc, side, i)));
    // Names come from outside: no byte of one may act on the terminal.
    rows.back().name = VisibleBytes(*name);
  }
  return rows;
}

// Builds one side's listing: a header line, one line per ListedRows entry, then DriveSummary. The
// cycle byte is shown as two hex digits, and the Watford note appears only for such catalogues.
std::string CatalogueText(const Disc& disc, int side) {
  const int boot = BootOption(disc, side);
  std::string text = "Side " + std::to_string(side) + "  Title \"" +
                     VisibleBytes(GetTitle(disc, side)) + "\"  Boot " + std::to_string(boot) +
                     " (" + kBootNames[boot] + ")  Cycle " + Hex(disc.Drive(side)[kCycleByte], 2) +
                     (IsWatford(disc, side) ? "  Watford 62 files" : "") + "\n";
  // The row is taken by value because its name is padded in place below.
  for (FileRow row : ListedRows(disc, side)) {
    // Pads short names to 10 columns and leaves longer ones whole: "LOAD" becomes "LOAD" plus six
    // spaces, and a 12-byte name stays 12.
    row.name.resize(std::max<size_t>(row.name.size(), 10), ' ');
    text += "  " + row.name + ' ' + row.attr + "  " + row.load + ' ' + row.exec + ' ' + row.size +
            ' ' + row.sector + '\n';
  }
  return text + DriveSummary(disc, side) + '\n';
}

// Declares every disc verb on the app. The callbacks run later, inside app.parse in main, and read
// what parsing stored in `parsed`. They write their result into `options`, which lives in main for
// the whole parse.
void AddVerbs(CLI::App& app, Options& options) {
  // What the command line gave each verb; the callbacks run after parsing.
  struct DiscVerbArgs {
    std::string image, text, kind, dest, source, old_name, new_name, load, exec;
    std::vector<std::string> names;
    bool tsv = false;
    bool force = false;
    bool protect_locked = false;
    int boot = 0;
  };
  // Static because the callbacks run after AddVerbs has returned: a local would be gone by then.
  // All the disc verbs share its fields.
  static DiscVerbArgs parsed;

  auto* new_cmd = app.add_subcommand("new", "Create a blank disc image");
  new_cmd->add_option("IMAGE", parsed.image, "Image file to write")->required();
  std::string kinds;
  // Joins the cli_name of each blank kind with "|" for the KIND help text, with no leading bar.
  for (const auto& k : kBlankDiscKinds)
    kinds += (kinds.empty() ? "" : "|") + std::string(k.cli_name);
  new_cmd->add_option("KIND", parsed.kind, kinds)->required();
  new_cmd->add_flag("--force", parsed.force,
                    "Replace the file (or the disc of a slot) already there");
  new_cmd->callback([&options] {
    const BlankDiscKind* kind = FindBlankDiscKind(parsed.kind);
    // An unknown KIND is a command-line mistake, so it exits with 2 rather than 1.
    if (kind == nullptr) return Refuse(options, "Unknown kind " + parsed.kind, kExitUsage);
    // The image's name decides how it is written: a mismatch would drop the second side or
    // write an unformatted one.
    const bool two = kind->sides == 2;
    // A kind with 2 sides needs a name IsDoubleSidedName accepts, and a single-sided kind needs
    // one it rejects. Either mismatch exits with 2 before any file is looked at.
    if (IsDoubleSidedName(parsed.image) != two) {
      return Refuse(options,
                    parsed.kind + " is a " + (two ? "double" : "single") + "-sided disc, but " +
                        parsed.image + " is named as a " + (two ? "single" : "double") +
                        "-sided image",
                    kExitUsage);
    }
    // A user's disc is replaced only when asked: a file there, or the disc of a slot. (An
    // archive named without a slot is refused when written, --force or not.)
    const ImageSource target = ImageSource::Parse(parsed.image);
    if (target.IsSlot()) {
      MmbEntry entry;
      std::string error;
      // Without --force, a slot whose entry reads and holds a disc is refused. If the entry cannot
      // be read, nothing is refused at this point.
      if (!parsed.force && ReadMmbEntry(target.path, target.slot, &entry, &error) &&
          entry.HoldsDisc()) {
        return Refuse(options, parsed.image + " is in the way: the slot holds the disc \"" +
                                   VisibleBytes(entry.title) + "\" (--force replaces it)");
      }
    } else if (!IsMmbName(target.path) && RefuseInTheWay(options, parsed.image, parsed.force)) {
      return;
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
    // `open` is declared after `listing`, and `listing` is static. So the VerbImage refers to
    // storage that outlives every pass of the loop.
    VerbImage open(listing);  // one buffer for every image: loading rewrites the catalogues
    for (const std::string& image : parsed.names) {
      // A load that fails moves on to the next image instead of ending the verb.
      if (!LoadVerbImage(image, options, &open, true)) continue;
      // When no side has a readable catalogue, the image gets neither a heading nor a listing,
      // only the refusal exit code. A single-sided image needs just side 0 to be invalid.
      if (open.invalid[0] && (open.sides == 1 || open.invalid[1])) {
        Refuse(options);
        continue;
      }
      if (several && !parsed.tsv) {
        // The test compares addresses, not text. So an image named twice on the command line still
        // gets the blank separator line before its second heading.
        out += (&image == &parsed.names.front() ? "" : "\n") + image + ":\n";
      }
      bool listed = false;
      for (int side = 0; side < open.sides; ++side) {
        // The blank disc loading put in place of an unreadable catalogue is no listing of it.
        if (open.invalid[side]) {
          Refuse(options);
          continue;
        }
        if (parsed.tsv) {
          for (const FileRow& r : ListedRows(*open.disc, side)) {
            if (several) out += image + '\t';
            out += std::to_string(side) + '\t' + r.name + '\t' + r.attr + '\t' + r.load + '\t' +
                   r.exec + '\t' + r.size + '\t' + r.sector + '\n';
          }
        } else {
          // A blank line goes between the listings of two sides of one image, but not before the
          // first.
          if (listed) out += '\n';
          out += CatalogueText(*open.disc, side);
          listed = true;
        }
      }
      // Output is written once per image, so the listings of earlier images appear even when a
      // later one fails.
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
    // Every name is checked first: a folder or an unreadable file stops the verb before
    // anything is written.
    for (const std::string& path : parsed.names) {
      // HostFileRefusal's text is non-empty exactly when the path cannot be added. That text
      // becomes the refusal line.
      if (std::string refusal = HostFileRefusal(path); !refusal.empty()) {
        return Refuse(options, refusal);
      }
    }
    // The lambda's bool tells ChangeVerbImage whether the disc was changed. Here that is whether
    // at least one file went in before any refusal.
    ChangeVerbImage(parsed.image, options, [&options](VerbImage& image, StderrNotifier& err) {
      for (const std::string& path : parsed.names) {
        // The loop stops at the first refusal. Files added before it remain in the disc, and
        // `modified` reports them.
        if (AddFile(*image.disc, options.side, path, err) == kRefused) {
          Refuse(options);
          break;
        }
      }
      // Loading left the flag clear, so it tells whether any file went in.
      return image.disc->modified;
    });
  });

  auto* extract = app.add_subcommand(
      "extract",
      "Write files and their .INF side files to DEST; a double-sided image without --side "
      "writes each side into its own folder, DEST/side0 and DEST/side1");
  extract->add_option("IMAGE", parsed.image)->required();
  extract->add_option("DEST", parsed.dest)->required();
  extract->add_option("NAME", parsed.names,
                      "Files to extract (all when none is given), e.g. LOAD, $.LOAD, :2.LOAD");
  extract->add_flag("--force", parsed.force, "Replace files already in DEST");
  extract->callback([&options] {
    VerbImage open;
    // A failed load ends the verb here, with nothing written.
    if (!LoadVerbImage(parsed.image, options, &open)) return;
    const Disc& disc = *open.disc;
    // A two-sided image with no --side splits the output per side. For example, "extract a.dsd
    // out" writes out/side0 and out/side1, while "--side 1 extract a.dsd out" writes side 1's
    // files straight into out.
    const bool per_side = open.sides == 2 && !options.side_given();
    std::vector<VerbFile> files;
    if (parsed.names.empty()) {
      for (int side = 0; side < open.sides; ++side) {
        // Without per-side folders, only the selected side is exported.
        if (!per_side && side != options.side) continue;
        // The blank disc put in place of an unreadable catalogue holds nothing of the disc's.
        if (open.invalid[side]) {
          Refuse(options);
          continue;
        }
        // Every catalogue entry up to FileCount is queued by index, with an empty name.
        for (int i = 0; i < FileCount(disc, side); ++i) files.push_back({side, i, ""});
      }
    } else {
      for (const std::string& name : parsed.names) {
        // Names FindVerbFile cannot resolve are dropped. The remaining files may come from either
        // side, since each carries its own side.
        if (auto file = FindVerbFile(open, name, options)) files.push_back(*file);
      }
    }
    auto folder_of = [per_side](int side) {
      return per_side ? (fs::path(parsed.dest) / ("side" + std::to_string(side))).string()
                      : parsed.dest;
    };
    // Every host name first, so that nothing is written when one is in the way.
    std::vector<ExportFolder> planned = {ExportFolder(folder_of(0)), ExportFolder(folder_of(1))};
    bool blocked = false;
    for (const VerbFile& file : files) {
      // The plan is indexed by each file's side. Both entries exist even for a single-sided image,
      // and both are the DEST path when per_side is false.
      ExportFolder& folder = planned[file.side];
      const std::string path =
          (fs::path(folder.path()) / folder.TakeHostName(EntryName(disc, file.side, file.index)))
              .string();
      for (const std::string& target : {path, path + ".INF"}) {
        // RefuseInTheWay is called before `||`, so every path in the way gets its own message
        // instead of only the first one.
        blocked = RefuseInTheWay(options, target, parsed.force) || blocked;
      }
    }
    if (blocked) return;
    std::error_code ec;
    // Errors from creating the folders are ignored here; a folder that cannot be made shows up as
    // a failed write below.
    fs::create_directories(parsed.dest, ec);
    // Fresh folders, so the writes take host names from the same starting state and in the same
    // file order as the plan that was checked.
    std::vector<ExportFolder> to = {ExportFolder(folder_of(0)), ExportFolder(folder_of(1))};
    for (const VerbFile& file : files) {
      fs::create_directories(to[file.side].path(), ec);
      std::string error;
      const FileRow row = MakeRow(DecodeEntry(disc, file.side, file.index));
      // An empty result from WriteEntry means that file failed. The verb refuses but goes on
      // writing the remaining files.
      if (WriteEntry(disc, file.side, row, to[file.side], &error).empty()) {
        Refuse(options, "Cannot write " + VisibleBytes(row.name) + " : " + error);
      }
    }
  });

  auto* del = app.add_subcommand("delete", "Delete files");
  del->add_option("IMAGE", parsed.image)->required();
  del->add_option("NAME", parsed.names, kNamesHelp)->required();
  del->add_flag("--protect-locked", parsed.protect_locked,
                "Refuse to delete locked files (the Delete Locked Files option off)");
  del->callback([&options] {
    ChangeVerbImage(parsed.image, options, [&options](VerbImage& image, StderrNotifier& err) {
      for (const std::string& name : parsed.names) {
        const std::optional<VerbFile> file = FindVerbFile(image, name, options);
        // An unresolved name is skipped. A refused delete sets exit 1 but does not stop the later
        // names.
        if (!file) continue;
        // Locked files may be deleted unless --protect-locked is given, so the flag is passed
        // negated.
        if (DeleteFile(*image.disc, file->side, file->name, !parsed.protect_locked, err) ==
            kRefused) {
          Refuse(options);
        }
      }
      return image.disc->modified;
    });
  });

  auto* ren = app.add_subcommand("rename", "Rename a file");
  ren->add_option("IMAGE", parsed.image)->required();
  ren->add_option("OLD", parsed.old_name, kNameHelp)->required();
  ren->add_option("NEW", parsed.new_name, "The new name (in $ without a directory)")->required();
  ren->add_flag("--protect-locked", parsed.protect_locked,
                "Refuse to rename locked files (the Delete Locked Files option off)");
  ren->callback([&options] {
    // An empty new name is no rename at all, as when an edited label is left blank.
    if (parsed.new_name.find_first_not_of(' ') == std::string::npos) {
      return Refuse(options, "rename: NEW is empty", kExitUsage);
    }
    ChangeVerbImage(parsed.image, options, [&options](VerbImage& image, StderrNotifier& err) {
      const std::optional<VerbFile> file = FindVerbFile(image, parsed.old_name, options);
      // Returning false reports no change for a name that was not found.
      if (!file) return false;
      if (RenameFile(*image.disc, file->side, parsed.new_name, file->name, !parsed.protect_locked,
                     err) == kRefused) {
        Refuse(options);
        return false;
      }
      return true;
    });
  });

  // One body declares both lock and unlock. `locking` is captured by value because the loop
  // variable is gone by the time the callbacks run.
  for (bool locking : {true, false}) {
    auto* cmd =
        app.add_subcommand(locking ? "lock" : "unlock", locking ? "Lock files" : "Unlock files");
    cmd->add_option("IMAGE", parsed.image)->required();
    cmd->add_option("NAME", parsed.names, kNamesHelp)->required();
    cmd->callback([&options, locking] {
      ChangeVerbImage(parsed.image, options,
                      [&options, locking](VerbImage& image, StderrNotifier&) {
                        for (const std::string& name : parsed.names) {
                          const std::optional<VerbFile> file = FindVerbFile(image, name, options);
                          if (file)
                            (locking ? LockFile : UnlockFile)(*image.disc, file->side, file->name);
                        }
                        return image.disc->modified;
                      });
    });
  }

  auto* addr = app.add_subcommand(
      "addr",
      "Set a file's load and execution addresses, in hex as *INFO shows them: 1900, &1900 and "
      "0x1900 are one address; at most 18 bits (3FFFF), or FF0000-FFFFFF for the I/O "
      "processor");
  addr->add_option("IMAGE", parsed.image)->required();
  addr->add_option("NAME", parsed.old_name, kNameHelp)->required();
  addr->add_option("LOAD", parsed.load, "Load address, e.g. &1900")->required();
  addr->add_option("EXEC", parsed.exec, "Execution address, e.g. &8023")->required();
  addr->callback([&options] {
    // The address texts are checked before the image is opened, so a bad one changes nothing.
    // PrintMessage puts "Error: " in front because that title is not the program's own.
    if (auto problem = CheckAddressTexts(parsed.load, parsed.exec)) {
      PrintMessage(*problem, "Error");
      return Refuse(options);
    }
    ChangeVerbImage(parsed.image, options, [&options](VerbImage& image, StderrNotifier&) {
      const std::optional<VerbFile> file = FindVerbFile(image, parsed.old_name, options);
      if (!file) return false;
      SetAddresses(*image.disc, file->side, file->name, parsed.load, parsed.exec);
      return true;
    });
  });

  auto* title = app.add_subcommand("title", "Set the disc title (up to 12 characters)");
  title->add_option("IMAGE", parsed.image)->required();
  title->add_option("TEXT", parsed.text)->required();
  title->callback([&options] {
    ChangeVerbImage(parsed.image, options, [&options](VerbImage& image, StderrNotifier& err) {
      // A false result from SetTitle is a refusal, and the lambda then reports the disc as
      // unchanged.
      if (SetTitle(*image.disc, options.side, parsed.text, err)) return true;
      Refuse(options);
      return false;
    });
  });

  auto* boot = app.add_subcommand("boot", "Set the boot option: 0 Off, 1 Load, 2 Run, 3 Exec");
  boot->add_option("IMAGE", parsed.image)->required();
  // The Range check means only 0 to 3 reach SetBootOption from this verb.
  boot->add_option("OPTION", parsed.boot)->required()->check(CLI::Range(0, 3));
  boot->callback([&options] {
    ChangeVerbImage(parsed.image, options, [&options](VerbImage& image, StderrNotifier&) {
      SetBootOption(*image.disc, options.side, parsed.boot);
      return true;
    });
  });

  auto* compact = app.add_subcommand("compact", "Close the gaps between files");
  compact->add_option("IMAGE", parsed.image)->required();
  compact->callback([&options] {
    ChangeVerbImage(parsed.image, options, [&options](VerbImage& image, StderrNotifier& err) {
      CompactDrive(*image.disc, options.side, err);
      // A refused compaction leaves the disc as it was and says why.
      if (err.count == 0) return true;
      Refuse(options);
      return false;
    });
  });

  auto* split = app.add_subcommand(
      "split",
      "Split each .dsd image given, and every .dsd image of each folder given, into NAME_A.ssd "
      "and NAME_B.ssd in DESTDIR (Ctrl+C stops after the current file)");
  split->add_option("SOURCE", parsed.names, ".dsd image files and folders holding them")
      ->required()
      ->check(CLI::ExistingPath);
  split->add_option("DESTDIR", parsed.dest)->required()->check(CLI::ExistingDirectory);
  split->positionals_at_end();  // the last path is DESTDIR, however many sources come first
  split->callback([&options] {
    std::vector<std::string> paths;
    for (const std::string& source : parsed.names) {
      std::error_code ec;
      // A folder contributes every file ListDsdFiles finds in it. A file must carry a double-sided
      // name itself. Anything else stops the whole verb with exit 2 before any split begins.
      if (fs::is_directory(source, ec)) {
        for (const std::string& name : ListDsdFiles(source)) {
          paths.push_back((fs::path(source) / name).string());
        }
      } else if (IsDoubleSidedName(fs::path(source).filename().string())) {
        paths.push_back(source);
      } else {
        return Refuse(options, source + " is no .dsd image", kExitUsage);
      }
    }
    // One Disc buffer is used for every image split.
    auto disc = std::make_unique<Disc>();
    bool abort = false;
    StderrNotifier err;
    {
      // With kEveryPress no press reaches the default action, so Ctrl+C only sets the stop request
      // while the watch lives.
      InterruptWatch interrupts(InterruptWatch::kEveryPress);
      SplitProgress progress;
      progress.starting = [](int i, int count, const std::string& name) {
        std::cerr << "Splitting File " << i << " of " << count << " (" << name << ")\n";
      };
      // After each file, any press counted so far sets `abort`, which SplitDsdFiles receives by
      // reference.
      progress.finished = [&abort, &interrupts](int, int) { abort = interrupts.presses() > 0; };
      SplitDsdFiles(*disc, paths, parsed.dest, options.interleaved(), abort, progress, err);
    }
    // A message through the notifier or an interrupted run ends with exit 1.
    if (err.count > 0 || abort) Refuse(options);
  });
}

// Runs during static initialization, before main, which calls each registered function once it has
// built the app.
const bool registered = RegisterVerbs(AddVerbs);

}  // namespace
}  // namespace sectorium::cli
