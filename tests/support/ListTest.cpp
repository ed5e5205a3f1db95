/*
 * Checks that BList keeps pointers in the order they were added and finds them by address.
 */
#include <List.h>

#include <gtest/gtest.h>

TEST(ListTest, GrowsPastItsBlockAndKeepsOrder)
{
    // Five items outgrow the block of two.
    BList list(2);
    int values[5];
    for (int& v : values)
        EXPECT_TRUE(list.AddItem(&v));
    ASSERT_EQ(list.CountItems(), 5);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(list.ItemAt(i), &values[i]);
    EXPECT_EQ(list.ItemAt(5), nullptr);
    EXPECT_EQ(list.ItemAt(-1), nullptr);
}

TEST(ListTest, RemoveItemTakesTheSamePointerOnly)
{
    BList list;
    int a = 1, b = 1;
    list.AddItem(&a);
    list.AddItem(&b);
    list.AddItem(&a);
    // Equal in value to a and b, but at another address.
    int other = 1;
    EXPECT_FALSE(list.RemoveItem(&other));
    EXPECT_TRUE(list.RemoveItem(&a));
    ASSERT_EQ(list.CountItems(), 2);
    // Only the first &a went.
    EXPECT_EQ(list.ItemAt(0), &b);
    EXPECT_EQ(list.ItemAt(1), &a);
}
