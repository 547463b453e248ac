#include "serial/sound.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSoundEffect>
#include <QThread>
#include <QUrl>

namespace sectorium::serial {

std::string DataFilePath(const std::string& name) {
  const QString file = QString::fromStdString(name);
  if (QCoreApplication::instance() != nullptr) {
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(file);
    if (QFileInfo::exists(beside)) return beside.toStdString();
  }
  return QDir(QStringLiteral(SECTORIUM_DATA_DIR)).filePath(file).toStdString();
}

bool PlayWaveFile(const std::string& path, bool synchronous) {
  const QString file = QString::fromStdString(path);
  if (QCoreApplication::instance() == nullptr || !QFileInfo(file).isFile()) return false;
  // One effect for the whole run: an asynchronous sound must outlive this call.
  static QSoundEffect* effect = nullptr;
  if (effect == nullptr) effect = new QSoundEffect(QCoreApplication::instance());
  effect->stop();
  effect->setSource(QUrl::fromLocalFile(file));
  effect->play();
  if (effect->status() == QSoundEffect::Error) return false;
  if (synchronous) {
    // Bounded, so a sound device that never reports the end cannot hang the program.
    constexpr int kLongestWaitMs = 10000;
    for (int waited = 0; waited < kLongestWaitMs; waited += 5) {
      QCoreApplication::processEvents();
      if (effect->status() == QSoundEffect::Error) return false;
      if (effect->status() == QSoundEffect::Ready && !effect->isPlaying()) break;
      QThread::msleep(5);
    }
  }
  return true;
}

}  // namespace sectorium::serial
