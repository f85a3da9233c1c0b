/*
 * Builds the sidebar as a DropView that holds the outline and a bar with the add and fold buttons,
 * and acts as the outline's delegate. Store updates reach stateDidChange, which keeps only the
 * latest folders and active parts and posts one drawState to the main queue. drawState resets the
 * model when the list changed, reopens the roots that were open, and selects the active folder's
 * row when that row can be seen. The gestures and the outline delegate send user actions through
 * the environment's perform. A file watcher on the sibling's settings dispatches store actions
 * that add or remove the master folder root.
 */
#include "interface/panels/folders/FoldersPanel.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <system_error>

#include "folders/tree/ZDMasterFolderSettings.h"
#include "interface/panels/folders/DropView.h"
#include "interface/panels/folders/FolderModel.h"
#include "interface/panels/folders/FolderRules.h"

namespace zt::ui {

namespace {

// Auto-fill is needed for the Window colour to be painted behind the outline and the bar.
void applySidebarPalette(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, FolderRowColors::nested());
    palette.setColor(QPalette::Base, FolderRowColors::nested());
    palette.setColor(QPalette::Text, QColor(0xd0, 0xd0, 0xd0));
    palette.setColor(QPalette::WindowText, QColor(0xd0, 0xd0, 0xd0));
    palette.setColor(QPalette::ButtonText, QColor(0xd0, 0xd0, 0xd0));
    palette.setColor(QPalette::Button, FolderRowColors::root());
    palette.setColor(QPalette::Highlight, FolderRowColors::selected());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

}  // namespace

// The confirmation sound starts as the environment's and can be replaced later through
// setConfirmationSound.
FoldersPanel::FoldersPanel(PanelEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment), confirmationSound_(environment.playConfirmationSound) {
    setObjectName("foldersPanel");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    dropView_ = new DropView(environment_, this);
    dropView_->setObjectName("dropView");
    applySidebarPalette(dropView_);
    outer->addWidget(dropView_);

    auto* layout = new QVBoxLayout(dropView_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    foldersList_ = new ZVOutlineView(dropView_);
    foldersList_->setObjectName("foldersList");
    model_ = new FolderModel(this);
    foldersList_->setModel(model_);
    foldersList_->setOutlineDelegate(this);
    layout->addWidget(foldersList_, 1);

    auto* bar = new QWidget(dropView_);
    bar->setObjectName("foldersBar");
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 4, 6, 4);
    addButton_ = new QToolButton(bar);
    addButton_->setObjectName("addFolderButton");
    addButton_->setText(tr("+ Add Folder"));
    addButton_->setToolTip(tr("Add a folder to the sidebar"));
    addButton_->setAutoRaise(true);
    foldButton_ = new QToolButton(bar);
    foldButton_->setObjectName("foldButton");
    foldButton_->setText(tr("Fold All"));
    foldButton_->setToolTip(tr("Close every open folder"));
    foldButton_->setAutoRaise(true);
    // Hidden until a root is open; updateFoldButton shows it again.
    foldButton_->hide();
    barLayout->addWidget(addButton_);
    barLayout->addStretch(1);
    barLayout->addWidget(foldButton_);
    layout->addWidget(bar);

    rowMenu_ = new QMenu(this);
    rowMenu_->setObjectName("folderRowMenu");
    QAction* remove = rowMenu_->addAction(tr("Remove from Sidebar"));
    remove->setObjectName("deleteRootAction");
    // The action's data is set by ZVOutlineView::menuForPosition each time the menu opens, so the
    // handler reads the row that was clicked.
    connect(remove, &QAction::triggered, this, [this, remove] { deleteMenuItemDidClick(remove); });
    foldersList_->setRowMenu(rowMenu_);

    connect(addButton_, &QToolButton::clicked, this, [this] { addFolderDidClick(); });
    connect(foldButton_, &QToolButton::clicked, this, [this] { foldAllDidClick(); });
    // Opening or closing any row rechecks whether a root is still open.
    connect(foldersList_, &QTreeView::expanded, this, [this] { updateFoldButton(); });
    connect(foldersList_, &QTreeView::collapsed, this, [this] { updateFoldButton(); });

    if (environment_.dataStore) {
        // The subscription lives in disposeBag_ and is disposed first in the destructor.
        disposeBag_ << environment_.dataStore->subscribe([this](const DataState& state) { stateDidChange(state); });
    }
    dropView_->setDelegate(this);
    startSettingsWatcher();
}

FoldersPanel::~FoldersPanel() {
    // No state or file event reaches a half-destroyed panel.
    disposeBag_.dispose();
    dropSettingsWatcher_.reset();
}

// --- State

void FoldersPanel::stateDidChange(const DataState& state) {
    // Only the latest parts are kept. Several updates in one round of the store, three for
    // example, post a single draw, because drawPending_ stays set until drawState runs and draws
    // the last values.
    receivedFolders_ = state.folders;
    receivedActive_ = state.active;
    if (drawPending_) return;
    drawPending_ = true;
    // The QPointer drops the draw when the panel is destroyed before the queue runs it.
    auto draw = [self = QPointer<FoldersPanel>(this)] {
        if (self) self->drawState();
    };
    if (environment_.mainQueue) {
        environment_.mainQueue->post(draw);
    } else {
        QTimer::singleShot(0, this, draw);
    }
}

void FoldersPanel::drawState() {
    drawPending_ = false;
    // Open roots are read before setFolders, because the reset invalidates every index and
    // collapses every row.
    if (receivedFolders_ != model_->folders()) {
        // Roots that stay in the list stay open, as the user left them.
        std::vector<FolderItemRef> openRoots;
        for (int row = 0; row < model_->rowCount(); ++row) {
            const QModelIndex index = model_->index(row, 0);
            if (foldersList_->isExpanded(index)) openRoots.push_back(model_->itemAt(index));
        }
        model_->setFolders(receivedFolders_);
        // The reset closed every row. The setExpanded calls below emit expanded, which runs
        // updateFoldButton and shows the button again.
        foldButton_->hide();
        for (const auto& item : openRoots) {
            const QModelIndex index = model_->indexOf(*item);
            // Roots that are gone, or no longer at the top level, are not reopened.
            if (!index.isValid() || index.parent().isValid()) continue;
            // Listed now, so the active folder below can find its row.
            if (model_->canFetchMore(index)) model_->fetchMore(index);
            foldersList_->setExpanded(index, true);
        }
        // Cleared so the active folder is reselected on the new rows even when it is the same
        // object.
        drawnActive_ = nullptr;
    }
    if (receivedActive_ == drawnActive_) return;
    drawnActive_ = receivedActive_;
    if (!drawnActive_ || !drawnActive_->folder) return;

    // A folder inside a closed folder has no row and selects nothing.
    QModelIndex index = model_->indexOf(*drawnActive_->folder);
    // Any closed ancestor clears the index, and selectRow with an invalid index clears the
    // selection.
    for (QModelIndex parent = index.parent(); index.isValid() && parent.isValid(); parent = parent.parent()) {
        if (!foldersList_->isExpanded(parent)) index = QModelIndex();
    }
    // The activation may have changed a folder's sort, which changes its colours.
    model_->restyleAll();
    foldersList_->selectRow(index);
}

void FoldersPanel::updateFoldButton() {
    bool open = false;
    for (int row = 0; row < model_->rowCount() && !open; ++row)
        open = foldersList_->isExpanded(model_->index(row, 0));
    foldButton_->setVisible(open);
}

// --- Outline delegate

bool FoldersPanel::canShowMenu(ZVOutlineView&, const QModelIndex& index) {
    const auto item = model_->itemAt(index);
    return item && ui::canShowMenu(*item);
}

// Reactivating the selected row still goes through shouldSelectItem, so a modifier can change its
// sort. The result is ignored because the row is already selected.
void FoldersPanel::didClickSelectedRow(ZVOutlineView& view) {
    const QModelIndex selected = view.selectedRow();
    if (selected.isValid()) shouldSelectItem(view, selected);
}

// A disabled row is refused without a sound. Both modifiers together play the sound and refuse.
// Otherwise the folder is activated with the requested sort and the row may be selected. Example:
// a folder sorted by date, clicked with Alt, is activated with no sort.
bool FoldersPanel::shouldSelectItem(ZVOutlineView& view, const QModelIndex& index) {
    const auto item = model_->itemAt(index);
    if (!item || model_->isDisabled(*item)) return false;
    const FolderSort current = folderSortFromRaw(item->sorting).value_or(FolderSort::none);
    const auto sort = activationSort(current, view.eventModifiers());
    if (!sort) {
        if (confirmationSound_) confirmationSound_();
        return false;
    }
    if (environment_.perform) environment_.perform(UserAction::folder{FolderUserAction::activate{item, *sort}});
    return true;
}

// --- Gestures

void FoldersPanel::addFolderDidClick() {
    // In the home folder, as a file chooser opens, not the working directory.
    auto* dialog = new QFileDialog(window(), tr("Add a Folder"), QDir::homePath());
    dialog->setObjectName("addFolderDialog");
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Non-modal and deleted on close, so the panel stays usable while the dialog is open.
    dialog->setWindowModality(Qt::NonModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Copies of the callbacks are captured, so the handler does not reach environment_ through the
    // panel. The QPointer gates only the append; the event is tracked whenever a URL was chosen.
    auto perform = environment_.perform;
    auto trackEvent = environment_.trackEvent;
    // The dialog is the connection's context, so the connection goes with the dialog.
    connect(dialog, &QFileDialog::accepted, dialog, [dialog, self = QPointer<FoldersPanel>(this), perform, trackEvent] {
        const QList<QUrl> urls = dialog->selectedUrls();
        if (urls.isEmpty()) return;
        if (self && perform && urls.first().isLocalFile())
            perform(UserAction::folder{FolderUserAction::appendRoot{FileUrl(urls.first().toLocalFile().toStdString())}});
        if (trackEvent) trackEvent("SideBar-FolderAddedByClick");
    });
    dialog->show();
}

void FoldersPanel::foldAllDidClick() {
    foldersList_->collapseAll();
    // Hidden here directly, without waiting for the collapsed signal.
    foldButton_->hide();
    if (environment_.trackEvent) environment_.trackEvent("SideBar-FoldClick");
}

void FoldersPanel::deleteMenuItemDidClick(QAction* sender) {
    if (!sender) return;
    // An action without data gives a null item, and nothing is sent.
    const auto item = sender->data().value<FolderItemRef>();
    if (item && environment_.perform) environment_.perform(UserAction::folder{FolderUserAction::deleteRoot{item}});
}

// --- The sibling's settings

void FoldersPanel::startSettingsWatcher() {
    // Without a main queue no watcher is started, and settingsWatcher() returns null.
    if (!environment_.mainQueue) return;
    dropSettingsWatcher_ = std::make_unique<SwiftFSWatcher>(*environment_.mainQueue);
    dropSettingsWatcher_->setWatchingPaths(ZDMasterFolderSettingsExportProvider::dropSettingsWatchPaths());
    // The watcher is stopped before the panel goes, so `this` is alive in every call.
    dropSettingsWatcher_->watch([this](const std::vector<FileEvent>& events) { settingsFilesDidChange(events); });
}

void FoldersPanel::settingsFilesDidChange(const std::vector<FileEvent>& events) {
    // The error_code overload returns false on failure instead of throwing, so a path that cannot
    // be checked counts as absent.
    const bool changed = settingsFileChanged(events, [](const std::filesystem::path& path) {
        std::error_code ec;
        return std::filesystem::exists(path, ec);
    });
    if (!changed || !environment_.dataStore) return;
    DataStoreCore& store = *environment_.dataStore;
    // Settings naming a master folder append it. Otherwise the first master root in the store's
    // list is removed, and at most one root is removed for each batch.
    const auto settings = ZDMasterFolderSettingsExportProvider::loadSettings();
    if (settings && settings->masterFolder) {
        store.dispatch(DataAction::appendMasterFolder{*settings->masterFolder});
        return;
    }
    for (const auto& item : store.state().folders->items) {
        if (item && item->folderTypeInt == static_cast<std::int64_t>(FolderType::master)) {
            store.dispatch(DataAction::deleteRootFolder{item});
            return;
        }
    }
}

}  // namespace zt::ui
