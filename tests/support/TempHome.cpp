/*
 * Builds the home with mkdtemp, which fills in the X characters in place, so homes that exist at
 * once get separate folders; the destructor unsets QUILLON_HOME whatever it held before.
 */
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace test {

TempHome::TempHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quillon-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary home");
    root = pattern;
    setenv("QUILLON_HOME", root.c_str(), 1);
}

TempHome::~TempHome()
{
    unsetenv("QUILLON_HOME");
    // Taking an error code keeps remove_all from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

} // namespace test
