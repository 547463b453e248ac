// Host paths cross between Qt's QString and the core's byte strings in the file system's own
// encoding, so a name that is not valid UTF-8 still names the same file.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>

namespace sectorium {

inline std::string ToHost(const QString& path) { return QFile::encodeName(path).toStdString(); }
inline QString FromHost(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace sectorium
