#pragma once
// The rules of the folders sidebar, apart from its widgets: the sort a click
// asks for, the colours of a row, who gets a row menu, what a drag carries
// and which file events mean the sibling's settings changed.
#include <QColor>
#include <QMimeData>
#include <Qt>

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "folders/tree/FolderItem.h"
#include "interface/controls/base/Colors.h"
#include "folders/watcher/FileEvent.h"

namespace zt::ui {


// The sort a click (or a key) on a folder sorted by `current` asks for:
// Alt (or Meta, for desktops that keep Alt+click for moving windows) sorts by
// capture date, Ctrl by file name, the same modifier again switches sorting
// off, no modifier keeps the folder's sort. None when both kinds are held:
// the click is refused with the confirmation sound.
std::optional<FolderSort> activationSort(FolderSort current, Qt::KeyboardModifiers modifiers);

// How a folder's row is drawn. An invalid colour leaves the triangle in the
// view's own text colour.
struct FolderRowStyle {
    QColor background;
    QColor title;
    QColor closedTriangle;
    QColor openTriangle;
};
// Colours of the rows a folder list starts from (the template row).
struct FolderRowColors {
    static QColor selected();
    static QColor root();
    static QColor nested();
    static QColor pinnedRoot();
    static QColor separator();
};
FolderRowStyle folderRowStyle(const FolderItem& item, bool disabled, int level);

// Only user-added roots stored in the database get the row menu.
bool canShowMenu(const FolderItem& item);

// The first dragged path, when it is a local file or folder; none for a drag
// without URLs or whose first URL is not local.
std::optional<std::filesystem::path> firstDraggedPath(const QMimeData& data);

// The answer to a folder dragged onto the sidebar: Link when the source
// offers it, else Copy; none when it offers neither. Never Move: a source
// may delete what it moved, and the sidebar only remembers the folder.
std::optional<Qt::DropAction> folderDropAction(Qt::DropActions offered);

// Whether a batch of events under the sibling's folders means its settings
// file was written or replaced (closed after writing, moved into place) or
// removed (deleted or moved away, and absent now). Events while the file is
// still being written do not count, so a half-written file is never read.
bool settingsFileChanged(const std::vector<FileEvent>& events,
                         const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace zt::ui
