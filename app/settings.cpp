/*
 * Reads and writes typed settings through an owned QSettings store, each key under the "Settings"
 * group and kept as text, so an absent or unreadable entry falls back to the key's default. Free
 * functions convert between twips and screen pixels and grow layout sizes for fonts larger than
 * the layout assumed. WindowPlacement joins the two. Restore reads a window's twips, converts them
 * to pixels and remembers what it loaded. Store converts the window back to twips, but keeps any
 * loaded value that still maps to the same pixels.
 */
#include "app/settings.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace sectorium {

namespace {
// Every key is stored as "Settings/<name>", so all values share one group of the store.
constexpr const char* kGroup = "Settings";
// Used as both the organisation and the application name of the per-user store.
constexpr const char* kApplication = "Sectorium";
}  // namespace

std::unique_ptr<Settings> Settings::ForUser() {
  return std::make_unique<Settings>(std::make_unique<QSettings>(kApplication, kApplication));
}

std::unique_ptr<Settings> Settings::InFile(const QString& path) {
  return std::make_unique<Settings>(std::make_unique<QSettings>(path, QSettings::IniFormat));
}

Settings::Settings(std::unique_ptr<QSettings> store) : store_(std::move(store)) {}
// Flushes pending writes before the store is destroyed, so values set just before exit are kept.
Settings::~Settings() { store_->sync(); }

// An absent key gives an invalid QVariant and so a null string; the string Get uses this to tell
// "absent" from "present but empty".
QString Settings::RawText(const char* name) const {
  QVariant value = store_->value(QString(kGroup) + "/" + name);
  return value.isValid() ? value.toString() : QString();
}

int Settings::Get(const SettingKey<int>& key) const {
  QString text = RawText(key.name);
  bool ok = false;
  // Positions were written from single-precision numbers, so "1000.5" may be met.
  double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value) || std::fabs(value) > 1e9) return key.default_value;
  return static_cast<int>(std::lround(value));
}

// Only "True" or "False", in any letter case, is read; "1", "yes" or an absent key give the
// default.
bool Settings::Get(const SettingKey<bool>& key) const {
  QString text = RawText(key.name);
  if (text.compare("True", Qt::CaseInsensitive) == 0) return true;
  if (text.compare("False", Qt::CaseInsensitive) == 0) return false;
  return key.default_value;
}

QString Settings::Get(const SettingKey<const char*>& key) const {
  QString text = RawText(key.name);
  // A stored empty text stays empty; only an absent key gives the default.
  return text.isNull() ? QString(key.default_value) : text;
}

QStringList Settings::Get(const SettingKey<PathList>& key) const {
  // The store keeps a list as its own quoted text, so any character of a path survives.
  return store_->value(QString(kGroup) + "/" + key.name).toStringList();
}

void Settings::Set(const SettingKey<int>& key, int value) {
  // Written as decimal text so the int Get reads it back through the same parse.
  store_->setValue(QString(kGroup) + "/" + key.name, QString::number(value));
}

void Settings::Set(const SettingKey<bool>& key, bool value) {
  // The same two words the bool Get accepts.
  store_->setValue(QString(kGroup) + "/" + key.name, value ? "True" : "False");
}

void Settings::Set(const SettingKey<const char*>& key, const QString& value) {
  store_->setValue(QString(kGroup) + "/" + key.name, value);
}

void Settings::Set(const SettingKey<PathList>& key, const QStringList& value) {
  store_->setValue(QString(kGroup) + "/" + key.name, value);
}

void Settings::Sync() { store_->sync(); }

int TwipsToPixels(int twips, double dots_per_inch) {
  // A twip is 1/1440 inch: 6500 twips at 96 dpi are 6500 * 96 / 1440 = 433.3, rounded to 433
  // pixels.
  return static_cast<int>(std::lround(twips * dots_per_inch / 1440.0));
}

int PixelsToTwips(int pixels, double dots_per_inch) {
  // The inverse loses precision: 433 pixels at 96 dpi give 433 * 15 = 6495 twips, not the 6500
  // they came from.
  return static_cast<int>(std::lround(pixels * 1440.0 / dots_per_inch));
}

double ScreenDpi() {
  QScreen* screen = QGuiApplication::primaryScreen();
  // A missing screen or a non-positive resolution gives 96, so PixelsToTwips never divides by
  // zero.
  double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
  return dpi > 0 ? dpi : 96.0;
}

double FontScale(const QFont& font) {
  const QFontMetricsF metrics(font);
  const double screen_scale = ScreenDpi() / 96.0;
  const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // The average advance of the 52 letters stands for one letter's width.
  const double average = metrics.horizontalAdvance(letters) / letters.size();
  const double scale =
      std::max(average / (6.0 * screen_scale), metrics.height() / (13.0 * screen_scale));
  // Example at 96 dpi: an average of 7.2 and a height of 13 give max(1.2, 1.0) = 1.2. A non-finite
  // result falls back to 1.
  return std::isfinite(scale) ? std::max(1.0, scale) : 1.0;
}

int LayoutPixels(int twips, int needed, double dots_per_inch, double font_scale) {
  const int pixels = TwipsToPixels(twips, dots_per_inch);
  if (pixels >= needed) return pixels;
  // Example at 96 dpi, 1500 twips = 100 pixels: with needed 110 and scale 1.2 the result is 120;
  // with needed 130 it is 130.
  return std::max(static_cast<int>(std::lround(pixels * font_scale)), needed);
}

WindowPlacement::WindowPlacement(Settings& settings, const SettingKey<int>& left,
                                 const SettingKey<int>& top)
    : settings_(settings), left_(left), top_(top), width_(left), height_(top), has_size_(false) {}

WindowPlacement::WindowPlacement(Settings& settings, const SettingKey<int>& left,
                                 const SettingKey<int>& top, const SettingKey<int>& width,
                                 const SettingKey<int>& height)
    : settings_(settings),
      left_(left),
      top_(top),
      width_(width),
      height_(height),
      has_size_(true) {}

// Records the loaded twips for ToTwips. A stored size of zero or less still gives a window one
// pixel wide or high.
void WindowPlacement::Restore(QWidget& window) {
  double dpi = ScreenDpi();
  loaded_[0] = settings_.Get(left_);
  loaded_[1] = settings_.Get(top_);
  window.move(TwipsToPixels(loaded_[0], dpi), TwipsToPixels(loaded_[1], dpi));
  if (has_size_) {
    loaded_[2] = settings_.Get(width_);
    loaded_[3] = settings_.Get(height_);
    window.resize(std::max(1, TwipsToPixels(loaded_[2], dpi)),
                  std::max(1, TwipsToPixels(loaded_[3], dpi)));
  }
}

// Example at 96 dpi: a loaded 6500 shows as 433 pixels. An unmoved 433 writes 6500 back, not 6495;
// any other pixel count is converted afresh.
int WindowPlacement::ToTwips(int pixels, int loaded_twips) const {
  double dpi = ScreenDpi();
  if (TwipsToPixels(loaded_twips, dpi) == pixels) return loaded_twips;
  return PixelsToTwips(pixels, dpi);
}

void WindowPlacement::Store(const QWidget& window) {
  // A minimised window's geometry is not written, so the values from before it was minimised stay
  // stored.
  if (window.isMinimized()) return;
  settings_.Set(left_, ToTwips(window.x(), loaded_[0]));
  settings_.Set(top_, ToTwips(window.y(), loaded_[1]));
  if (has_size_) {
    settings_.Set(width_, ToTwips(window.width(), loaded_[2]));
    settings_.Set(height_, ToTwips(window.height(), loaded_[3]));
  }
}

}  // namespace sectorium
