// One way for every window to report a failure: the program's title, the exclamation icon,
// and "what: reason".
#pragma once

#include <string>

#include "ui/ui.h"

namespace sectorium {

void ShowFailure(ui::Ui& ui, const std::string& text);
// "Cannot save X" and the reason: "Cannot save X: reason".
void ShowFailure(ui::Ui& ui, const std::string& what, const std::string& reason);

}  // namespace sectorium
