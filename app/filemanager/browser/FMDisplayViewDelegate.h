#pragma once

#include <cstdint>

// What the display and sort panel reports to the file manager screen: the display type (0 grid,
// 1 list), the sort key (0 the catalogue's order, 1 title, 2 modified date) and the direction (0
// ascending, 1 descending); animated for a display change, not for an order change.
// Thread: main.
class FMDisplayViewDelegate {
public:
    virtual ~FMDisplayViewDelegate() = default;
    virtual void changeDisplayTo(std::int32_t displayType, std::int32_t orderBy, std::int32_t direction, bool animated)
        = 0;
};
