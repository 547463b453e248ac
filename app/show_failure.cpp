/*
 * Shows failures as an OK-only message box with the program's title and an exclamation icon; the
 * two-part form joins them with a colon.
 */
#include "app/show_failure.h"

#include "core/disc.h"

namespace sectorium {

void ShowFailure(ui::Ui& ui, const std::string& text) {
  ui.Message(text, std::string(kAppTitle), ui::Buttons::kOk, ui::Icon::kExclamation);
}

void ShowFailure(ui::Ui& ui, const std::string& what, const std::string& reason) {
  ShowFailure(ui, what + ": " + reason);
}

}  // namespace sectorium
