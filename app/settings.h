// The per-user settings: one table of typed keys with their defaults, kept in the group
// "Settings" of a QSettings store as texts ("True"/"False", decimal numbers).
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QFont;
class QSettings;
class QWidget;

namespace sectorium {

template <typename T>
struct SettingKey {
  const char* name;
  T default_value;
};

// A list of paths, newest first; its default is the empty list.
struct PathList {};

namespace settings {
// Window positions and sizes are in twips.
inline constexpr SettingKey<int> kMainLeft{"MainLeft", 1000};
inline constexpr SettingKey<int> kMainTop{"MainTop", 1000};
inline constexpr SettingKey<int> kMainWidth{"MainWidth", 6500};
inline constexpr SettingKey<int> kMainHeight{"MainHeight", 6500};
// The last opened image; an empty default stands for the user's home folder.
inline constexpr SettingKey<const char*> kRoot{"Root", ""};
inline constexpr SettingKey<int> kComPort{"ComPort", 1};
// The device chosen from the Serial Port menu's adapters; empty while a Com number is used.
inline constexpr SettingKey<const char*> kComDevice{"ComDevice", ""};
inline constexpr SettingKey<bool> kDeleteLocked{"DeleteLocked", true};
inline constexpr SettingKey<bool> kAutoLoad{"AutoLoad", false};
inline constexpr SettingKey<bool> kPlayWave{"PlayWave", false};
inline constexpr SettingKey<bool> kInterleaved{"Interleaved", true};
// Options > Verify Discs Sent: each track sent is read back on the BBC and compared.
inline constexpr SettingKey<bool> kVerifySend{"VerifySend", true};
inline constexpr SettingKey<int> kViewLeft{"ViewLeft", 105};
inline constexpr SettingKey<int> kViewTop{"ViewTop", 105};
inline constexpr SettingKey<int> kViewWidth{"ViewWidth", 10770};
inline constexpr SettingKey<int> kViewHeight{"ViewHeight", 6750};
inline constexpr SettingKey<int> kTraceLeft{"TraceLeft", 9390};
inline constexpr SettingKey<int> kTraceTop{"TraceTop", 4470};
inline constexpr SettingKey<int> kTraceWidth{"TraceWidth", 4920};
inline constexpr SettingKey<int> kTraceHeight{"TraceHeight", 3735};
inline constexpr SettingKey<int> kRXLeft{"RXLeft", 8235};
inline constexpr SettingKey<int> kRXTop{"RXTop", 4005};
inline constexpr SettingKey<int> kCLILeft{"CLILeft", 9720};
inline constexpr SettingKey<int> kCLITop{"CLITop", 4170};
inline constexpr SettingKey<int> kCLIWidth{"CLIWidth", 5430};
inline constexpr SettingKey<int> kCLIHeight{"CLIHeight", 5250};
inline constexpr SettingKey<int> kTeletextLeft{"TeletextLeft", 84};
inline constexpr SettingKey<int> kTeletextTop{"TeletextTop", 84};
inline constexpr SettingKey<int> kModeLeft{"ModeLeft", 84};
inline constexpr SettingKey<int> kModeTop{"ModeTop", 84};
inline constexpr SettingKey<int> kHelpLeft{"HelpLeft", 1500};
inline constexpr SettingKey<int> kHelpTop{"HelpTop", 600};
inline constexpr SettingKey<int> kHelpWidth{"HelpWidth", 10500};
inline constexpr SettingKey<int> kHelpHeight{"HelpHeight", 9000};
// Disc > Open Recent.
inline constexpr SettingKey<PathList> kRecentImages{"RecentImages", {}};
}  // namespace settings

class Settings {
 public:
  // The user's own store: organisation and application "Sectorium".
  static std::unique_ptr<Settings> ForUser();
  // A store in an INI file, for tests and benchmarks.
  static std::unique_ptr<Settings> InFile(const QString& path);

  explicit Settings(std::unique_ptr<QSettings> store);
  ~Settings();

  // A key that is absent, or whose text does not convert, gives its default.
  int Get(const SettingKey<int>& key) const;
  bool Get(const SettingKey<bool>& key) const;
  QString Get(const SettingKey<const char*>& key) const;
  QStringList Get(const SettingKey<PathList>& key) const;
  void Set(const SettingKey<int>& key, int value);
  void Set(const SettingKey<bool>& key, bool value);
  void Set(const SettingKey<const char*>& key, const QString& value);
  void Set(const SettingKey<PathList>& key, const QStringList& value);
  // The stored text itself, or a null string when the key is absent.
  QString RawText(const char* name) const;
  void Sync();

 private:
  std::unique_ptr<QSettings> store_;
};

// Twips are 1/1440 inch; pixels follow the screen's logical resolution.
int TwipsToPixels(int twips, double dots_per_inch);
int PixelsToTwips(int pixels, double dots_per_inch);
// The logical resolution of the primary screen (96 when there is none).
double ScreenDpi();

// The layout's twips were made for the 8-point system font of their day, whose average letter
// was 6 by 13 pixels at 96 dots per inch. How much larger `font` is, by the larger of the two
// ratios; never below 1.
double FontScale(const QFont& font);
// A layout width in twips as pixels that show `needed` pixels of content: the twips as they
// are when they do; else grown by `font_scale`, and to `needed` when that is still too small.
int LayoutPixels(int twips, int needed, double dots_per_inch, double font_scale);

// Keeps a window's position (and size, when it has size keys) in twips. Stored values that
// would come back to the same pixels are written back unchanged, so positions do not creep
// by a rounding step on every run.
class WindowPlacement {
 public:
  WindowPlacement(Settings& settings, const SettingKey<int>& left, const SettingKey<int>& top);
  WindowPlacement(Settings& settings, const SettingKey<int>& left, const SettingKey<int>& top,
                  const SettingKey<int>& width, const SettingKey<int>& height);
  // Moves (and sizes) the window from the settings.
  void Restore(QWidget& window);
  // Writes the window's place, unless it is minimised.
  void Store(const QWidget& window);

 private:
  int ToTwips(int pixels, int loaded_twips) const;

  Settings& settings_;
  SettingKey<int> left_, top_, width_, height_;
  bool has_size_;
  int loaded_[4] = {0, 0, 0, 0};
};

}  // namespace sectorium
