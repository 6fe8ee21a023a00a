#pragma once

#include <filesystem>

namespace test {

// A fresh folder for one test, set as $QUILLON_HOME while alive and removed afterwards.
class TempHome final {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& path() const { return root; }

private:
    std::filesystem::path root;
};

} // namespace test
