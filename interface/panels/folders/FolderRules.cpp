/*
 * Holds the sidebar's decisions as free functions that keep no state and need no widgets. It maps
 * a click's modifier keys to a sort, picks a row's colours from its pinned, master and sort state,
 * decides who gets the row menu, reads the first local path from a drag, chooses a drop action,
 * and scans file events for a change to the sibling's settings file. Each function works only on
 * its arguments and on colours looked up by name.
 */
#include "interface/panels/folders/FolderRules.h"

#include <sys/inotify.h>

#include <QUrl>

#include <string>
#include <utility>

#include "AppLogic/Settings/Settings.h"
#include "folders/tree/SiblingApplication.h"

namespace zt::ui {

namespace {

// The size test comes first, so the subtraction can never wrap below zero; an empty `end` always
// matches.
bool endsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// Alt and Meta both count as the date modifier. Example: a folder sorted by file name clicked with
// Ctrl asks for fileName again, which equals `current`, so none is returned and sorting switches
// off; with Alt it asks for exifDate.
std::optional<FolderSort> activationSort(FolderSort current, Qt::KeyboardModifiers modifiers) {
    const bool option = modifiers & (Qt::AltModifier | Qt::MetaModifier);
    const bool command = modifiers & Qt::ControlModifier;
    if (option && command) return std::nullopt;
    if (!option && !command) return current;
    const FolderSort requested = option ? FolderSort::exifDate : FolderSort::fileName;
    return requested == current ? FolderSort::none : requested;
}

QColor FolderRowColors::selected() { return QColor(0x2b, 0x4a, 0x6b); }
QColor FolderRowColors::root() { return QColor(0x33, 0x33, 0x33); }
QColor FolderRowColors::nested() { return QColor(0x26, 0x26, 0x26); }
QColor FolderRowColors::separator() { return QColor(0x1c, 0x1c, 0x1c); }
QColor FolderRowColors::pinnedRoot() { return QColor::fromRgbF(0.16f, 0.16f, 0.16f, 1.0f); }

// Pinned or plain colours are set first, and the sort switch then overwrites the triangles and the
// title, so a sorted folder's colours win over pinned ones. A plain row leaves its closed triangle
// invalid. A raw sort that does not parse is treated as no sort. Only the level picks between the
// nested and root backgrounds, so every row below a root uses the nested colour.
FolderRowStyle folderRowStyle(const FolderItem& item, bool disabled, int level) {
    const QColor blue = namedColor("MainTextBlue", Qt::blue);
    const QColor orange = namedColor("MainOrange", Qt::blue);
    const bool master = item.folderTypeInt == static_cast<std::int64_t>(FolderType::master);

    FolderRowStyle style;
    QColor rootColor = FolderRowColors::root();
    if (item.isPinned) {
        rootColor = FolderRowColors::pinnedRoot();
        style.closedTriangle = blue;
        style.openTriangle = master ? blue : orange;
        style.title = master ? blue : (disabled ? QColor(Qt::gray) : QColor(0xff, 0x95, 0x00));
    } else {
        style.openTriangle = orange;
        style.title = Qt::white;
    }
    style.background = level > 0 ? FolderRowColors::nested() : rootColor;

    switch (folderSortFromRaw(item.sorting).value_or(FolderSort::none)) {
    case FolderSort::none:
        break;
    case FolderSort::fileName:
        style.closedTriangle = namedColor("FolderSortedFileName", Qt::green);
        style.openTriangle = namedColor("FolderSortedFileName", Qt::red);
        style.title = namedColor("FolderSortedFileName", QColor(0xff, 0x95, 0x00));
        break;
    case FolderSort::exifDate:
        style.closedTriangle = style.openTriangle = style.title = namedColor("FolderSortedExif", Qt::green);
        break;
    }
    return style;
}

bool canShowMenu(const FolderItem& item) { return !item.isPinned && item.realmBacked; }

std::optional<std::filesystem::path> firstDraggedPath(const QMimeData& data) {
    if (!data.hasUrls()) return std::nullopt;
    const QList<QUrl> urls = data.urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return std::nullopt;
    const QString local = urls.first().toLocalFile();
    if (local.isEmpty()) return std::nullopt;
    return std::filesystem::path(local.toStdString());
}

// Events without a path or flag, and directory events, are skipped. The first matching event
// decides. A delete or a move away counts only while the file is absent at check time: a file
// removed and already back in place is not reported by that event.
bool settingsFileChanged(const std::vector<FileEvent>& events,
                         const std::function<bool(const std::filesystem::path&)>& exists) {
    for (const auto& event : events) {
        if (!event.eventPath || !event.eventFlag) continue;
        if (!endsWith(*event.eventPath, sibling::settingsFileName)) continue;
        const std::uint32_t flags = *event.eventFlag;
        if (flags & IN_ISDIR) continue;
        if (flags & (IN_CLOSE_WRITE | IN_MOVED_TO)) return true;
        if ((flags & (IN_DELETE | IN_MOVED_FROM)) && !exists(*event.eventPath)) return true;
    }
    return false;
}

// Link is tried before Copy, so a source offering both gets Link.
std::optional<Qt::DropAction> folderDropAction(Qt::DropActions offered) {
    if (offered.testFlag(Qt::LinkAction)) return Qt::LinkAction;
    if (offered.testFlag(Qt::CopyAction)) return Qt::CopyAction;
    return std::nullopt;
}

}  // namespace zt::ui
