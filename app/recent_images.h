// Disc > Open Recent: the last images opened or saved, newest first, kept in the settings.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "app/settings.h"
#include "ui/ui.h"

class QMenu;

namespace sectorium {

class RecentImages : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxImages = 8;

  // Fills `menu` from the settings each time it is about to show.
  RecentImages(Settings& settings, ui::Ui& ui, QMenu* menu);

  QStringList Paths() const;
  // Puts the image first, once, dropping the oldest beyond eight.
  void Add(const QString& path);
  void Remove(const QString& path);
  // Rebuilds the menu's items: "&1 path" ... "&8 path", disabled "(Empty)" when there are none.
  void FillMenu();
  // An image chosen from the menu: one that is gone is dropped from the list with a message.
  void Choose(const QString& path);

 signals:
  // The user chose an image that is there to open.
  void Chosen(const QString& path);

 private:
  Settings& settings_;
  ui::Ui& ui_;
  QMenu* menu_;
};

}  // namespace sectorium
