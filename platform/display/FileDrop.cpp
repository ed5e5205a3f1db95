// A drop of files from another program (see FileDrop.h).
#include "display/FileDrop.h"

#include <AppDefs.h>
#include <Entry.h>
#include <Messenger.h>

#include "display/DirectSave.h"
#include "display/DragSession.h"

namespace kit::display {

std::vector<std::string> SplitUriList(std::string_view list)
{
    // Done before the split, as a NUL after the last line break would otherwise come out as a URI
    // of its own.
    while (!list.empty() && list.back() == '\0')
        list.remove_suffix(1);
    std::vector<std::string> uris;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        // A last line without a line break runs to the end of the list; start then becomes size +
        // 1, which ends the loop.
        if (end == std::string_view::npos)
            end = list.size();
        std::string_view line = list.substr(start, end - start);
        start = end + 1;
        // Comes before the blank test: an empty CRLF line is a lone CR here and would otherwise
        // pass as a URI.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;
        uris.emplace_back(line);
    }
    return uris;
}

BMessage FileDropMessage(std::string_view uriList)
{
    BMessage drop(B_SIMPLE_DATA);
    for (const std::string& uri : SplitUriList(uriList)) {
        FileUriTarget target;
        entry_ref ref;
        // The root folder is joined apart, so that name a gives /a, not //a.
        if (ParseFileUri(uri, target) == B_OK
            && get_ref_for_path((target.folder == "/" ? "/" + target.name : target.folder + "/" + target.name).c_str(),
                   &ref) == B_OK)
            drop.AddRef("refs", &ref);
        else
            drop.AddString("be:url", uri.c_str());
    }
    return drop;
}

DropEvent FileDropEvent(WindowId window, bigtime_t when, int32 x, int32 y, int32 screenX, int32 screenY,
    std::string_view uriList)
{
    // A session with nobody to answer: the drop is the message itself, as a drop of files is.
    auto session = std::make_shared<DragSession>(FileDropMessage(uriList), BMessenger());
    // The two zeros are hotX and hotY, the place in the drag image.
    return DropEvent{window, when, x, y, screenX, screenY, 0, 0, std::move(session)};
}

} // namespace kit::display
