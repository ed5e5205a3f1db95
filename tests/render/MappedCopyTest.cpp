// Copies out of a mapped file that another program cuts short: the copy fails instead of the
// process, and faults elsewhere still end it as before.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "render/MappedCopy.h"

using kit::render::CopyFromMapping;

namespace {

class MappedFile {
public:
    explicit MappedFile(size_t bytes) : fBytes(bytes)
    {
        char path[] = "/tmp/glyphwise-mapped-XXXXXX";
        fFd = mkstemp(path);
        unlink(path);
        std::vector<char> data(bytes, 'x');
        EXPECT_EQ(write(fFd, data.data(), bytes), ssize_t(bytes));
        fMap = static_cast<const char*>(mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fFd, 0));
        EXPECT_NE(fMap, MAP_FAILED);
    }
    ~MappedFile()
    {
        munmap(const_cast<char*>(fMap), fBytes);
        close(fFd);
    }
    void CutTo(off_t bytes) { ASSERT_EQ(ftruncate(fFd, bytes), 0); }
    const char* Map() const { return fMap; }

private:
    size_t fBytes;
    int fFd = -1;
    const char* fMap = nullptr;
};

} // namespace

TEST(MappedCopyTest, ACopyPastTheNewEndFailsAndTheProcessGoesOn)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    MappedFile file(4 * page);
    std::vector<char> out(4 * page);
    ASSERT_TRUE(CopyFromMapping(out.data(), file.Map(), 4 * page));
    file.CutTo(off_t(page));
    // Within what is left, copies go on; what reaches past it fails, again and again.
    EXPECT_TRUE(CopyFromMapping(out.data(), file.Map(), page));
    for (int i = 0; i < 3; i++)
        EXPECT_FALSE(CopyFromMapping(out.data(), file.Map() + page, 2 * page));
    EXPECT_FALSE(CopyFromMapping(out.data(), file.Map() + page / 2, page));
    EXPECT_TRUE(CopyFromMapping(out.data(), file.Map() + 8, 16));
}

TEST(MappedCopyDeathTest, AFaultOutsideACopyStillEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    EXPECT_EXIT(
        {
            MappedFile file(2 * page);
            char byte;
            CopyFromMapping(&byte, file.Map(), 1);   // installs the handler
            file.CutTo(0);
            volatile char read = file.Map()[page];
            (void)read;
            exit(0);
        },
        [](int status) {
            // Killed by SIGBUS, or by a sanitizer's runtime that reports the fault and then
            // exits or aborts (as the suite's ASAN_OPTIONS ask).
            return (WIFSIGNALED(status) && (WTERMSIG(status) == SIGBUS || WTERMSIG(status) == SIGABRT))
                || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
        },
        "");
}
