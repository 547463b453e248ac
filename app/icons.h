// The program's icons, drawn in code so that nothing outside the executable is needed.
#pragma once

#include <QIcon>

namespace sectorium::icons {

QIcon New();          // a blank page with a folded corner
QIcon Open();         // an open folder
QIcon Save();         // a floppy disc
QIcon Book();         // the file lists' large icon
QIcon Leaf();         // the file lists' small icon
QIcon Application();  // a 5.25-inch disc, as in resources/sectorium.svg

}  // namespace sectorium::icons
