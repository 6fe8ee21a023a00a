#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"

#include <cstdio>

int main()
{
    if (!kit::createHomeFolders()) {
        kit::logError("cannot create the home folder " + kit::homeFolder());
        return 1;
    }
    std::printf("Quillon home: %s\n", kit::homeFolder().c_str());
    return 0;
}
