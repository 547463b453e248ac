#include "serial/data_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace sectorium::serial {

std::string DataFilePath(const std::string& name) {
  const QString file = QString::fromStdString(name);
  if (QCoreApplication::instance() != nullptr) {
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(file);
    if (QFileInfo::exists(beside)) return beside.toStdString();
  }
  return QDir(QStringLiteral(SECTORIUM_DATA_DIR)).filePath(file).toStdString();
}

}  // namespace sectorium::serial
