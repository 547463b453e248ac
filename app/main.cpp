// Sectorium: Acorn DFS disc images on the desktop.
#include "app/startup.h"

int main(int argc, char** argv) { return sectorium::RunSectorium(argc, argv); }
