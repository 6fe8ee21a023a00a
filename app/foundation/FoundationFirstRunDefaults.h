#pragma once

#include "kit/foundation/Value.h"

namespace kit {
class UserDefaults;
}

// The first-start defaults that the shared foundation reads: the GUI theme 3, the export quality 2
// and the file-name template that names a new document after its folder. The root controller
// writes them on the first start along with its own. Thread: any.
void writeFoundationFirstRunDefaults(kit::UserDefaults& defaults);

// The file-name template of a new installation: the name of the document's folder.
kit::Value defaultFileNameTemplate();
