#pragma once
// The left sidebar of every scene: the folder tree with the pinned entries
// first. A click (or a key) on a folder activates it for the gallery, with a
// modifier choosing how its images are sorted; the panel also adds a root
// folder through a folder dialog or a drop, removes a root through its row
// menu, folds the tree, and follows the sibling sorting application's
// settings file so the master folder entry comes and goes with it.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "AppLogic/Store/Subscription.h"
#include "folders/watcher/SwiftFSWatcher.h"
#include "interface/app/PanelEnvironment.h"
#include "interface/panels/folders/ZVOutlineView.h"

class QAction;
class QMenu;
class QToolButton;

namespace zt::ui {

class DropView;
class FolderModel;

class FoldersPanel final : public QWidget, private ZVOutlineViewDelegate {
    Q_OBJECT
public:
    explicit FoldersPanel(PanelEnvironment& environment, QWidget* parent = nullptr);
    ~FoldersPanel() override;

    // The sound refused clicks play (both sort modifiers at once).
    void setConfirmationSound(std::function<void()> play) { confirmationSound_ = std::move(play); }

    ZVOutlineView* foldersList() const { return foldersList_; }
    FolderModel* folderModel() const { return model_; }
    DropView* dropView() const { return dropView_; }
    QMenu* rowMenu() const { return rowMenu_; }
    SwiftFSWatcher* settingsWatcher() const { return dropSettingsWatcher_.get(); }

    // The gestures, as the buttons and the row menu call them.
    void addFolderDidClick();
    void foldAllDidClick();
    void deleteMenuItemDidClick(QAction* sender);
    // The watcher's handler: a batch of events under the sibling's folders.
    void settingsFilesDidChange(const std::vector<FileEvent>& events);

private:
    bool canShowMenu(ZVOutlineView& view, const QModelIndex& index) override;
    void didClickSelectedRow(ZVOutlineView& view) override;
    bool shouldSelectItem(ZVOutlineView& view, const QModelIndex& index) override;

    void stateDidChange(const DataState& state);
    void drawState();
    void updateFoldButton();
    void startSettingsWatcher();

    PanelEnvironment& environment_;
    DisposeBag disposeBag_;
    // The parts last received, drawn on the main queue after the store's round.
    FoldersDataRef receivedFolders_;
    ActiveDataRef receivedActive_;
    ActiveDataRef drawnActive_;
    bool drawPending_ = false;

    DropView* dropView_ = nullptr;
    ZVOutlineView* foldersList_ = nullptr;
    FolderModel* model_ = nullptr;
    QToolButton* addButton_ = nullptr;
    QToolButton* foldButton_ = nullptr;
    QMenu* rowMenu_ = nullptr;
    std::unique_ptr<SwiftFSWatcher> dropSettingsWatcher_;
    std::function<void()> confirmationSound_;
};

}  // namespace zt::ui
