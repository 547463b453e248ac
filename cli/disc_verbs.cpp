// The disc verbs: new, cat, add, extract, delete, rename, lock, unlock, addr, title, boot,
// compact and split.
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/cli.h"
#include "core/blank_disc.h"
#include "core/catalogue.h"
#include "core/compact.h"
#include "core/file_ops.h"
#include "core/host_files.h"
#include "core/image_file.h"
#include "core/image_source.h"
#include "core/split.h"

namespace sectorium::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBootNames[] = {"Off", "Load", "Run", "Exec"};

// An image opened for a verb, with what its loading reported.
struct OpenDisc {
  OpenDisc() : owned(std::make_unique<Disc>()), disc(owned.get()) {}
  explicit OpenDisc(Disc& shared) : disc(&shared) {}
  std::unique_ptr<Disc> owned;
  Disc* disc;
  int sides = 0;
  bool had_messages = false;
};

// Loads the image; messages from loading (an invalid catalogue) go to stderr. A verb that
// changes the disc refuses such an image: saving it would replace the damaged side by the
// blank one that loading put in its place.
bool Load(const std::string& path, Options& options, bool will_change, OpenDisc* out,
          bool catalogues_only = false) {
  RecordingNotifier loading;
  bool read_only = false;
  if (!OpenImage(*out->disc, path, options, loading, &out->sides, &read_only, catalogues_only)) {
    options.exit_code = kExitRefused;
    return false;
  }
  StderrNotifier err;
  for (const auto& m : loading.messages) err.Show(m.text, m.title);
  out->had_messages = !loading.messages.empty();
  if (!CheckSide(options, out->sides)) {
    options.exit_code = kExitUsage;
    return false;
  }
  if (will_change && out->had_messages) {
    std::cerr << path << " was not changed\n";
    options.exit_code = kExitRefused;
    return false;
  }
  if (will_change && read_only) {
    const ImageSource source = ImageSource::Parse(path);
    MmbEntry entry;
    std::string error;
    ReadMmbEntry(source.path, source.slot, &entry, &error);
    std::cerr << path << ": " << ReadOnlySlotText(entry) << '\n';
    options.exit_code = kExitRefused;
    return false;
  }
  return true;
}

void Save(OpenDisc& open, const std::string& path, Options& options) {
  if (!SaveImage(*open.disc, path, options)) options.exit_code = kExitRefused;
}

bool Exists(const Disc& disc, int side, const std::string& name, Options& options) {
  if (FindEntry(disc, side, name) >= 0) return true;
  std::cerr << "File " << name << " Not Found\n";
  options.exit_code = kExitRefused;
  return false;
}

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

volatile std::sig_atomic_t interrupted = 0;
extern "C" void OnInterrupt(int) { interrupted = 1; }

void AddVerbs(CLI::App& app, Options& options) {
  // Every verb keeps its arguments here; the callbacks run after parsing.
  struct Args {
    std::string image, text, kind, dest, source, old_name, new_name, load, exec;
    std::vector<std::string> names;
    bool tsv = false;
    bool protect_locked = false;
    int boot = 0;
  };
  static Args a;

  auto* new_cmd = app.add_subcommand("new", "Create a blank disc image");
  new_cmd->add_option("IMAGE", a.image, "Image file to write")->required();
  std::string kinds;
  for (const auto& k : kBlankDiscKinds)
    kinds += (kinds.empty() ? "" : "|") + std::string(k.cli_name);
  new_cmd->add_option("KIND", a.kind, kinds)->required();
  new_cmd->callback([&options] {
    const BlankDiscKind* kind = FindBlankDiscKind(a.kind);
    if (kind == nullptr) {
      std::cerr << "Unknown kind " << a.kind << "\n";
      options.exit_code = kExitUsage;
      return;
    }
    // The image's name decides how it is written: a mismatch would drop the second side or
    // write an unformatted one.
    if (IsDoubleSidedName(a.image) != (kind->sides == 2)) {
      std::cerr << a.kind << " is a " << (kind->sides == 2 ? "double" : "single")
                << "-sided disc, but " << a.image << " is named as a "
                << (kind->sides == 2 ? "single" : "double") << "-sided image\n";
      options.exit_code = kExitUsage;
      return;
    }
    OpenDisc open;
    StderrNotifier err;
    MakeBlankDisc(*open.disc, *kind, err);
    options.side = 0;  // a new image is written whole, whatever side was named
    Save(open, a.image, options);
  });

  auto* cat = app.add_subcommand("cat", "List each side's catalogue of one or more images");
  cat->add_option("IMAGE", a.names)->required();
  cat->add_flag("--tsv", a.tsv,
                "One line per file: side, name, Attr, Load, Exec, Size, Sector (tab-separated; "
                "with several images the image path comes first)");
  cat->callback([&options] {
    options.side = 0;  // cat shows every side
    const bool several = a.names.size() > 1;
    std::string out;
    // Constant-initialized, so its buffer lies in zero pages the kernel maps only when
    // touched, and the listing touches just the catalogue pages: no start-up memset.
    static constinit Disc listing;
    OpenDisc open(listing);  // one buffer for every image: loading rewrites the catalogues
    for (const std::string& image : a.names) {
      if (!Load(image, options, false, &open, true)) continue;
      if (several && !a.tsv) out += (&image == &a.names.front() ? "" : "\n") + image + ":\n";
      for (int side = 0; side < open.sides; ++side) {
        if (a.tsv) {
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
  add->add_option("IMAGE", a.image)->required();
  add->add_option("HOSTFILE", a.names)->required();
  add->callback([&options] {
    OpenDisc open;
    if (!Load(a.image, options, true, &open)) return;
    StderrNotifier err;
    for (const std::string& path : a.names) {
      if (AddFile(*open.disc, options.side, path, err) == kRefused) {
        options.exit_code = kExitRefused;
        break;
      }
    }
    // Loading left the flag clear, so it tells whether any file went in.
    if (open.disc->modified) Save(open, a.image, options);
  });

  auto* extract = app.add_subcommand("extract", "Write files and their .INF side files to DEST");
  extract->add_option("IMAGE", a.image)->required();
  extract->add_option("DEST", a.dest)->required();
  extract->add_option("NAME", a.names, "Files to extract (all when none is given)");
  extract->callback([&options] {
    OpenDisc open;
    if (!Load(a.image, options, false, &open)) return;
    std::error_code ec;
    fs::create_directories(a.dest, ec);
    std::vector<int> indices;
    if (a.names.empty()) {
      for (int i = 0; i < FileCount(*open.disc, options.side); ++i) indices.push_back(i);
    } else {
      for (const std::string& name : a.names) {
        if (Exists(*open.disc, options.side, name, options))
          indices.push_back(FindEntry(*open.disc, options.side, name));
      }
    }
    ExportFolder to(a.dest);
    for (int i : indices) {
      std::string error;
      FileRow row = MakeRow(DecodeEntry(*open.disc, options.side, i));
      if (WriteEntry(*open.disc, options.side, row, to, &error).empty()) {
        std::cerr << "Cannot write " << row.name << " : " << error << '\n';
        options.exit_code = kExitRefused;
      }
    }
  });

  auto* del = app.add_subcommand("delete", "Delete files");
  del->add_option("IMAGE", a.image)->required();
  del->add_option("NAME", a.names)->required();
  del->add_flag("--protect-locked", a.protect_locked,
                "Refuse to delete locked files (the Delete Locked Files option off)");
  del->callback([&options] {
    OpenDisc open;
    if (!Load(a.image, options, true, &open)) return;
    StderrNotifier err;
    for (const std::string& name : a.names) {
      if (!Exists(*open.disc, options.side, name, options)) continue;
      if (DeleteFile(*open.disc, options.side, name, !a.protect_locked, err) == kRefused)
        options.exit_code = kExitRefused;
    }
    if (open.disc->modified) Save(open, a.image, options);
  });

  auto* ren = app.add_subcommand("rename", "Rename a file");
  ren->add_option("IMAGE", a.image)->required();
  ren->add_option("OLD", a.old_name)->required();
  ren->add_option("NEW", a.new_name)->required();
  ren->add_flag("--protect-locked", a.protect_locked,
                "Refuse to rename locked files (the Delete Locked Files option off)");
  ren->callback([&options] {
    // An empty new name is no rename at all, as when an edited label is left blank.
    if (a.new_name.find_first_not_of(' ') == std::string::npos) {
      std::cerr << "rename: NEW is empty\n";
      options.exit_code = kExitUsage;
      return;
    }
    OpenDisc open;
    if (!Load(a.image, options, true, &open)) return;
    if (!Exists(*open.disc, options.side, a.old_name, options)) return;
    StderrNotifier err;
    if (RenameFile(*open.disc, options.side, a.new_name, a.old_name, !a.protect_locked, err) ==
        kRefused) {
      options.exit_code = kExitRefused;
      return;
    }
    Save(open, a.image, options);
  });

  for (bool locking : {true, false}) {
    auto* cmd =
        app.add_subcommand(locking ? "lock" : "unlock", locking ? "Lock files" : "Unlock files");
    cmd->add_option("IMAGE", a.image)->required();
    cmd->add_option("NAME", a.names)->required();
    cmd->callback([&options, locking] {
      OpenDisc open;
      if (!Load(a.image, options, true, &open)) return;
      for (const std::string& name : a.names) {
        if (!Exists(*open.disc, options.side, name, options)) continue;
        if (locking)
          LockFile(*open.disc, options.side, name);
        else
          UnlockFile(*open.disc, options.side, name);
      }
      if (open.disc->modified) Save(open, a.image, options);
    });
  }

  auto* addr = app.add_subcommand("addr", "Set a file's load and execution addresses (hex)");
  addr->add_option("IMAGE", a.image)->required();
  addr->add_option("NAME", a.old_name)->required();
  addr->add_option("LOAD", a.load)->required();
  addr->add_option("EXEC", a.exec)->required();
  addr->callback([&options] {
    if (auto problem = CheckAddressTexts(a.load, a.exec)) {
      StderrNotifier err;
      err.Show(*problem, "Error");
      options.exit_code = kExitRefused;
      return;
    }
    OpenDisc open;
    if (!Load(a.image, options, true, &open)) return;
    if (!Exists(*open.disc, options.side, a.old_name, options)) return;
    SetAddresses(*open.disc, options.side, a.old_name, a.load, a.exec);
    Save(open, a.image, options);
  });

  auto* title = app.add_subcommand("title", "Set the disc title (up to 12 characters)");
  title->add_option("IMAGE", a.image)->required();
  title->add_option("TEXT", a.text)->required();
  title->callback([&options] {
    OpenDisc open;
    if (!Load(a.image, options, true, &open)) return;
    StderrNotifier err;
    if (!SetTitle(*open.disc, options.side, a.text, err)) {
      options.exit_code = kExitRefused;
      return;
    }
    Save(open, a.image, options);
  });

  auto* boot = app.add_subcommand("boot", "Set the boot option: 0 Off, 1 Load, 2 Run, 3 Exec");
  boot->add_option("IMAGE", a.image)->required();
  boot->add_option("OPTION", a.boot)->required()->check(CLI::Range(0, 3));
  boot->callback([&options] {
    OpenDisc open;
    if (!Load(a.image, options, true, &open)) return;
    SetBootOption(*open.disc, options.side, a.boot);
    Save(open, a.image, options);
  });

  auto* compact = app.add_subcommand("compact", "Close the gaps between files");
  compact->add_option("IMAGE", a.image)->required();
  compact->callback([&options] {
    OpenDisc open;
    if (!Load(a.image, options, true, &open)) return;
    StderrNotifier err;
    CompactDrive(*open.disc, options.side, err);
    // A refused compaction leaves the disc as it was and says why.
    if (err.count > 0) {
      options.exit_code = kExitRefused;
      return;
    }
    Save(open, a.image, options);
  });

  auto* split = app.add_subcommand(
      "split",
      "Split every .dsd image of SRCDIR into NAME_A.ssd and NAME_B.ssd in DESTDIR "
      "(Ctrl+C stops after the current file)");
  split->add_option("SRCDIR", a.source)->required()->check(CLI::ExistingDirectory);
  split->add_option("DESTDIR", a.dest)->required()->check(CLI::ExistingDirectory);
  split->callback([&options] {
    auto disc = std::make_unique<Disc>();
    bool abort = false;
    SplitProgress progress;
    progress.starting = [](int i, int count, const std::string& name) {
      std::cerr << "Splitting File " << i << " of " << count << " (" << name << ")\n";
    };
    progress.finished = [&abort](int, int) { abort = interrupted != 0; };
    auto previous = std::signal(SIGINT, OnInterrupt);
    StderrNotifier err;
    SplitFolder(*disc, a.source, a.dest, options.interleaved(), abort, progress, err);
    std::signal(SIGINT, previous);
    if (err.count > 0 || abort) options.exit_code = kExitRefused;
  });
}

const bool registered = RegisterVerbs(AddVerbs);

}  // namespace
}  // namespace sectorium::cli
