#include "render/Identifier16.h"

#include <gtest/gtest.h>

namespace {

TEST(Identifier16, CompareCopyReset)
{
    Identifier16 zero, other, id;
    EXPECT_TRUE(Equal16(zero, other));
    EXPECT_TRUE(zero.IsZero());
    id.words[3] = 0x01000000; // only the last byte differs
    EXPECT_TRUE(NotEqual16(id, zero));
    Identifier16 copy(id);
    EXPECT_TRUE(Equal16(copy, id));
    Identifier16& self = copy;
    copy = self;
    EXPECT_TRUE(Equal16(copy, id));
    copy.Reset();
    EXPECT_TRUE(copy.IsZero());
}

} // namespace
