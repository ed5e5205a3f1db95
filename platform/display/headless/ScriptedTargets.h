// Other programs, scripted, for drags on the headless screen: what a drop target on another
// program's window would do with the drag session once the pointer is over it. The XDND side
// of a real screen asks the same session the same questions.
#pragma once

#include <string>
#include <vector>

#include "display/DragSession.h"

namespace kit::display::headless {

// A target that takes the first of its own types (its preference order, not the drag's) that
// the drag offers, asks for that type's data and records what came.
class PickingTarget {
public:
    struct Drop {
        status_t status = B_ERROR;
        std::string type;    // the type picked; empty when none matched
        std::string bytes;   // the data received
    };

    explicit PickingTarget(std::vector<std::string> wanted) : fWanted(std::move(wanted)) {}
    Drop DropOn(DragSession& session);
    // The same through the display loop's messages with replies, as a backend asks; waits for
    // the answer on the calling thread (never the display thread).
    Drop DropOn(BackendHost& host, const std::shared_ptr<DragSession>& session);
    const std::vector<Drop>& Drops() const { return fDrops; }

private:
    std::vector<std::string> fWanted;
    std::vector<Drop> fDrops;
};

// A file manager that speaks direct save: it reads the suggested name, names a folder and a file
// (the suggested name unless the script gives one, or a whole URI of the script's own) and
// records the answer.
class DirectSaveTarget {
public:
    struct Drop {
        DirectSaveAnswer answer = DirectSaveAnswer::Error;
        std::string suggestedName;   // what the drag proposed
        std::string uri;             // what the target sent back
        std::string savedPath;       // where the file went, on success
    };

    explicit DirectSaveTarget(std::string folder) : fFolder(std::move(folder)) {}
    Drop DropOn(DragSession& session, const std::string& name = std::string());
    Drop DropWithUri(DragSession& session, const std::string& uri);
    // Through the display loop's messages with replies, as PickingTarget's.
    Drop DropOn(BackendHost& host, const std::shared_ptr<DragSession>& session,
        const std::string& name = std::string());
    const std::vector<Drop>& Drops() const { return fDrops; }

private:
    std::string UriFor(const DragSession& session, const std::string& name) const;

    std::string fFolder;
    std::vector<Drop> fDrops;
};

} // namespace kit::display::headless
