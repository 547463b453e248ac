// Program entry: the splash window, the main window and the event loop.
#pragma once

#include <QString>
#include <QStringList>

namespace sectorium {

// The image argument: the arguments after the program's name as one text, the way the
// command line holds it (frmMain::Load removes quotes around it).
QString CommandLineText(const QStringList& arguments);

// Keeps handling window events for `milliseconds` of elapsed time.
void HandleEventsFor(int milliseconds);

int RunSectorium(int argc, char** argv);

}  // namespace sectorium
