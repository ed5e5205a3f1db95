/*
 * Checks reading, writing and seeking in memory with BMallocIO and BMemoryIO, including short
 * reads.
 */
#include <DataIO.h>

#include <stdio.h>
#include <string.h>

#include <gtest/gtest.h>

TEST(DataIOTest, MallocIOWritesSeeksAndReadsBack)
{
    BMallocIO io;
    // Eleven bytes do not fit in blocks of 3, so the buffer must grow across several.
    io.SetBlockSize(3);
    ASSERT_EQ(io.Write("hello world", 11), 11);
    EXPECT_EQ(io.BufferLength(), 11u);
    EXPECT_EQ(memcmp(io.Buffer(), "hello world", 11), 0);

    EXPECT_EQ(io.Seek(6, SEEK_SET), 6);
    char buffer[16] = {};
    EXPECT_EQ(io.Read(buffer, sizeof(buffer)), 5);
    EXPECT_STREQ(buffer, "world");
    EXPECT_EQ(io.Read(buffer, sizeof(buffer)), 0);

    // Writing past the end fills the gap with zeros.
    EXPECT_EQ(io.WriteAt(13, "!", 1), 1);
    EXPECT_EQ(io.BufferLength(), 14u);
    EXPECT_EQ(static_cast<const char*>(io.Buffer())[11], '\0');
}

TEST(DataIOTest, ReadExactlyReportsAShortStream)
{
    const char data[] = "abc";
    BMemoryIO io(data, 3);
    char buffer[8];
    size_t got = 0;
    EXPECT_EQ(io.ReadExactly(buffer, 5, &got), B_IO_ERROR);
    // The count is filled in even on failure.
    EXPECT_EQ(got, 3u);
    // The stream was built on const data, so writing is refused.
    EXPECT_EQ(io.WriteAt(0, "x", 1), B_NOT_ALLOWED);
}
