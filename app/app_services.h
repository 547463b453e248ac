// What every window and command of the main window shares, handed down as one struct of
// references: the settings, the user, the notifier for core messages and the search state of
// the text windows.
#pragma once

#include "app/settings.h"
#include "core/disc.h"
#include "ui/ui.h"
#include "viewers/text_window.h"

namespace sectorium {

struct AppServices {
  Settings& settings;
  ui::Ui& ui;
  Notifier& notifier;
  // SearchText/FindConfirmed, shared by every text window.
  viewers::SearchState& search;
};

}  // namespace sectorium
