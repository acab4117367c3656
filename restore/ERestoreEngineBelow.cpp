// The directories a restore changes files below, each worked from its descriptor down
// without following links (DirectoryBelow): a directory of the destination swapped for
// a link while the run goes stops it, naming the link, instead of writing through it.
#include "restore/ERestoreEngine.h"

#include "host/utility/SpecialZAVPath.h"
#include "platform/DirectoryBelow.h"
#include "resources/resource.h"

namespace {

bool IsBelowOrIs(Chaine const& path, Chaine root) {
    root.RemoveTrailingSeparators();
    if (!path.StartsWithNoCase(root)) return false;
    return path.Length() == root.Length() || path[root.Length()] == '\\' || path[root.Length()] == '/' ||
           (root.Length() > 0 && root[root.Length() - 1] == '\\');
}

}  // namespace

void ERestoreEngine::ChooseWriteRoots(bool configuration) {
    CSingleLock lock(&belowLock, TRUE);
    writeRoots.RemoveAll();
    belowRoots.clear();
    linkMet.Empty();
    writeRoots.Add(data->DestinationPath());
    if (configuration)
        for (int special : {4, 10}) {
            Chaine const directory = SpecialZAVPath::Get(special, 0);
            if (!directory.IsEmpty()) writeRoots.Add(directory);
        }
    belowRoots.resize(static_cast<std::size_t>(writeRoots.GetSize()));
}

DirectoryBelow* ERestoreEngine::BelowFor(Chaine const& path) {
    CSingleLock lock(&belowLock, TRUE);
    // Outside a run (or after the destination changed) the destination alone.
    if (writeRoots.IsEmpty() || !writeRoots[0].EqualsNoCase(data->DestinationPath())) {
        writeRoots.RemoveAll();
        writeRoots.Add(data->DestinationPath());
        belowRoots.assign(1, nullptr);
    }
    // The longest root holding the path: a special directory inside the destination wins.
    int chosen = -1;
    for (int i = 0; i < writeRoots.GetSize(); ++i) {
        Chaine const& root = writeRoots[static_cast<std::size_t>(i)];
        if (IsBelowOrIs(path, root) &&
            (chosen < 0 || root.Length() > writeRoots[static_cast<std::size_t>(chosen)].Length()))
            chosen = i;
    }
    if (chosen < 0) return nullptr;
    std::shared_ptr<DirectoryBelow>& below = belowRoots[static_cast<std::size_t>(chosen)];
    if (!below || !below->IsOpen())
        below = std::make_shared<DirectoryBelow>(writeRoots[static_cast<std::size_t>(chosen)].c_str());
    return below->IsOpen() ? below.get() : nullptr;
}

bool ERestoreEngine::NoteLinkMet(DirectoryBelow& below) {
    if (GetLastError() != ERROR_CANT_RESOLVE_FILENAME) return false;
    CSingleLock lock(&belowLock, TRUE);
    if (linkMet.IsEmpty()) linkMet = Chaine(below.LinkMet().c_str());
    return true;
}

Chaine ERestoreEngine::LinkMetMessage() {
    CSingleLock lock(&belowLock, TRUE);
    return linkMet.IsEmpty() ? Chaine() : Chaine::FormatId(IDS_RESTORE_LINK_MET, linkMet);
}
