#include "display/headless/ScriptedTargets.h"

namespace kit::display::headless {

PickingTarget::Drop PickingTarget::DropOn(DragSession& session)
{
    Drop drop;
    for (const std::string& type : fWanted) {
        if (session.Offers(type)) {
            drop.type = type;
            drop.status = session.Convert(type, drop.bytes);
            break;
        }
    }
    fDrops.push_back(drop);
    return drop;
}

DirectSaveTarget::Drop DirectSaveTarget::DropOn(DragSession& session, const std::string& name)
{
    std::string fileName = name.empty() ? session.SuggestedName() : name;
    std::string folder = fFolder.size() > 1 && fFolder.back() == '/' ? fFolder.substr(0, fFolder.size() - 1) : fFolder;
    return DropWithUri(session, FileUriFromPath(folder + "/" + fileName));
}

DirectSaveTarget::Drop DirectSaveTarget::DropWithUri(DragSession& session, const std::string& uri)
{
    Drop drop;
    drop.suggestedName = session.SuggestedName();
    drop.uri = uri;
    drop.answer = session.DirectSave(uri, &drop.savedPath);
    fDrops.push_back(drop);
    return drop;
}

} // namespace kit::display::headless
