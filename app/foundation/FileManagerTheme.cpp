/*
 * Copies the GUI theme number from the user defaults into the shared FMSDCont, where a stored 0
 * gives way to its default.
 */
#include "app/foundation/FileManagerTheme.h"

#include "app/foundation/FMSDCont.h"
#include "kit/foundation/UserDefaults.h"

void setFileManagerGUITheme()
{
    auto& library = FMSDCont::shared();
    const auto stored = kit::UserDefaults::standard()->integerForKey("gui_theme");
    library.setGUITheme(stored != 0 ? static_cast<int>(stored) : library.defaultGUITheme());
}
