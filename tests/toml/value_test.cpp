// Values and tables a caller builds: member order, lookup, replacement and
// removal (also past the size where tables keep an index), and equality.
#include "toml/value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zt::toml {
namespace {

TEST(TomlValue, TablesKeepOrderAndFindKeysAtAnySize) {
    for (int size : {3, 8, 9, 200}) {
        SCOPED_TRACE(size);
        Table t;
        for (int k = 0; k < size; ++k)
            t.set("k" + std::to_string(k), std::int64_t{k});
        t.set("k1", "replaced");
        ASSERT_EQ(t.size(), static_cast<std::size_t>(size));
        EXPECT_EQ(t.members()[1].key, "k1");
        EXPECT_EQ(*t.find("k1")->as_string(), "replaced");
        EXPECT_TRUE(t.erase("k0"));
        EXPECT_FALSE(t.erase("k0"));
        EXPECT_EQ(t.find("k0"), nullptr);
        for (int k = 2; k < size; ++k)
            ASSERT_EQ(*t.find("k" + std::to_string(k))->as_integer(), k);
        EXPECT_EQ(t.members().front().key, "k1");
    }
}

TEST(TomlValue, EqualityIsByDecodedContent) {
    Table ab;
    ab.set("a", std::int64_t{1});
    ab.set("b", "x");
    Table ba(TableKind::Standard);
    ba.set("b", "x");
    ba.set("a", std::int64_t{1});
    EXPECT_TRUE(Value(ab) == Value(ba));  // order and kind do not matter
    ba.set("a", 1.0);
    EXPECT_FALSE(Value(ab) == Value(ba));  // an integer is not a float
    EXPECT_TRUE(Value(Array{Value(std::nan(""))}) == Value(Array{Value(std::nan(""))}));
    EXPECT_FALSE(Value(Array{Value(std::int64_t{1})}) == Value(Array{}));
    EXPECT_TRUE(Value(Date{2000, 1, 1}) == Value(Date{2000, 1, 1}));
    EXPECT_FALSE(Value(Date{2000, 1, 1}) == Value(LocalDateTime{{2000, 1, 1}, {}}));
}

TEST(TomlValue, CopiesAreDeep) {
    Table inner;
    inner.set("x", std::int64_t{1});
    Value original(Array{Value(inner)});
    Value copy = original;
    (*copy.as_array())[0].as_table()->set("x", std::int64_t{2});
    EXPECT_EQ(*(*original.as_array())[0].as_table()->find("x")->as_integer(), 1);
    EXPECT_EQ(*(*copy.as_array())[0].as_table()->find("x")->as_integer(), 2);
}

}  // namespace
}  // namespace zt::toml
