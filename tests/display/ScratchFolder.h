// A throwaway folder for one test, and reading back what landed in it.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace kit::display::testing {

// A fresh folder under /tmp, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder()
    {
        char pattern[] = "/tmp/glyphwise-scratch-XXXXXX";
        fPath = mkdtemp(pattern);
    }
    ~ScratchFolder()
    {
        std::string command = "rm -rf '" + fPath + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    const std::string& Path() const { return fPath; }
    std::string operator/(const std::string& name) const { return fPath + "/" + name; }

private:
    std::string fPath;
};

// The whole file, or "<missing>" when it cannot be opened.
inline std::string ReadFile(const std::string& path)
{
    std::string content;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return "<missing>";
    char buffer[256];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof(buffer))) > 0)
        content.append(buffer, static_cast<size_t>(got));
    close(fd);
    return content;
}

} // namespace kit::display::testing
