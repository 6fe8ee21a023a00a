/*
 * Pins equality and lookup for kit's variant value type, both across types and through nested
 * containers.
 */
#include "kit/foundation/Value.h"

#include <gtest/gtest.h>

TEST(Value, ComparesByTypeAndContent)
{
    // The entries hold much the same content in different types, so true, 1, 1.0 and "1" must all
    // count as unequal.
    const kit::Value values[] = {
        kit::Value(),
        kit::Value(true),
        kit::Value(1),
        kit::Value(1.0),
        kit::Value("1"),
        kit::Value(kit::Value::Data { 1 }),
        kit::Value(kit::Date { 1 }),
        kit::Value(kit::Value::Array { 1 }),
        kit::Value(kit::Value::Dictionary { { "1", 1 } }),
    };
    // Compares each pair in both orders and each value with itself.
    for (size_t i = 0; i < std::size(values); ++i) {
        for (size_t j = 0; j < std::size(values); ++j) {
            SCOPED_TRACE(std::to_string(i) + " vs " + std::to_string(j));
            EXPECT_EQ(values[i] == values[j], i == j);
        }
    }
}

TEST(Value, ComparesNestedContainersDeeply)
{
    // Builds a new tree on each call, so two results can be equal only by content.
    const auto make = [](std::int64_t leaf) {
        return kit::Value(kit::Value::Dictionary {
            { "list", kit::Value::Array { "a", kit::Value::Dictionary { { "n", leaf } } } },
            { "flag", false },
        });
    };
    EXPECT_EQ(make(1), make(1));
    EXPECT_NE(make(1), make(2));
    const auto value = make(5);
    ASSERT_NE(value.find("list"), nullptr);
    EXPECT_EQ(value.find("list")->array()->at(1).find("n")->numberValue(), 5);
    EXPECT_EQ(value.find("absent"), nullptr);
    // Lookup in a value that is no dictionary gives null, as does asking a string for its integer.
    EXPECT_EQ(kit::Value(3).find("list"), nullptr);
    EXPECT_EQ(kit::Value("x").integer(), nullptr);
    EXPECT_EQ(kit::Value(std::size_t { 7 }), kit::Value(7));
}
