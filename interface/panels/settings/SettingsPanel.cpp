/*
 * Builds the settings panel, fills its switches once from the store and turns clicks into user
 * actions. Clicks on the switches only record events; their values are sent when Save is clicked.
 * Save sends the image types, the backup-copy and rename settings, then decides whether editing
 * can finish or a backup folder must be set up first. A move/copy choice is sent as soon as it is
 * clicked. Problems with the backup folder appear in a red label that each save clears first.
 */
#include "interface/panels/settings/SettingsPanel.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "AppLogic/User/HelpPages.h"
#include "folders/tree/FolderItem.h"
#include "interface/controls/base/Buttons.h"
#include "platform/base/FileManager.h"
#include "platform/base/PrintLine.h"

namespace zt::ui {

namespace fs = std::filesystem;

namespace {

// One on/off setting: the program's switch with its caption beside it. The
// switch is checkable, and its knob follows its checked state.
QAbstractButton* addSwitch(const QString& text, const char* objectName, QWidget* parent, QBoxLayout* layout,
                           QWidget* trailing = nullptr) {
    auto* row = new QHBoxLayout;
    auto* button = new ZVSwitcherButton(parent);
    button->setObjectName(objectName);
    button->setCheckable(true);
    button->setAccessibleName(text);
    // Both clicks and setChecked emit toggled, so the knob follows the checked state whichever of
    // them changes it.
    QObject::connect(button, &QAbstractButton::toggled, button, [button](bool on) { button->setSelected(on); });
    auto* caption = new QLabel(text, parent);
    caption->setBuddy(button);
    row->addWidget(button);
    row->addWidget(caption);
    row->addStretch(1);
    // The trailing widget sits after the stretch, at the row's far end.
    if (trailing) row->addWidget(trailing);
    layout->addLayout(row);
    return button;
}

// One of a pair that exclude each other.
QAbstractButton* addChoice(const QString& text, const char* objectName, QWidget* parent, QBoxLayout* layout) {
    auto* button = new QRadioButton(text, parent);
    button->setObjectName(objectName);
    layout->addWidget(button);
    return button;
}

// The move/copy pair of the drop application: tag 1 means move.
constexpr int kMoveTag = 1;
// These are the ids in the drop button group; dropMoveDidClick compares the clicked button's id
// with kMoveTag.
constexpr int kDontMoveTag = 0;

// Makes the backups folder and hands it over; the text to show when it cannot be used.
std::optional<QString> useBackupsFolder(const fs::path& folder, const std::function<void(const UserAction&)>& perform,
                                        const std::function<void()>& beforeUpdate) {
    // The folder is created when needed and then checked. On failure the message is returned and
    // nothing runs, not even beforeUpdate, so in the default-folder path editing does not finish
    // and the panel stays open. On success beforeUpdate runs before the update action is sent.
    const fs::path backups = backupsFolderIn(folder);
    createDirectoryIfNeeded(backups);
    auto item = validFolderItem(backups);
    if (!item) {
        return QObject::tr("Backup copies are on, but the backup folder %1 cannot be used. "
                           "Check that it can be written, or switch backup copies off.")
            .arg(QString::fromStdString(backups.string()));
    }
    if (beforeUpdate) beforeUpdate();
    if (perform) perform(UserAction::settings{SettingsUserAction::updateBackupFolder{item}});
    return std::nullopt;
}

}  // namespace

fs::path backupsFolderIn(const fs::path& folder) {
    // Normalising is purely lexical. A trailing separator leaves an empty file name, so the parent
    // is taken: "/home/u/Docs/" becomes "/home/u/Docs".
    fs::path normal = folder.lexically_normal();
    if (normal.has_filename() == false && normal.has_parent_path()) normal = normal.parent_path();
    // A path already ending in the fixed two-level sub-folder comes back as it is, so feeding a
    // result back in returns it unchanged. Any other path gets the sub-folder appended.
    if (normal.filename() == "Backups" && normal.parent_path().filename() == "ZarvoTag") return normal;
    return normal / "ZarvoTag" / "Backups";
}

ImageTypeSelection selectedImageTypes(bool dng, bool tiff, bool png, bool jpg, bool heic) {
    ImageTypeSelection selection;
    const struct {
        bool on;
        ImageType type;
        const char* event;
    } switches[] = {
        {dng, ImageType::dng, "Settings-FileTypes-DNG-On"},
        {tiff, ImageType::tiff, "Settings-FileTypes-TIFF-On"},
        {png, ImageType::png, "Settings-FileTypes-PNG-On"},
        {jpg, ImageType::jpg, nullptr},
        {heic, ImageType::heic, nullptr},
    };
    // The table fixes the output order, and JPG and HEIC carry no event. For example, TIFF and JPG
    // on gives types [TIFF, JPG] and one event, TIFF's.
    for (const auto& s : switches) {
        if (!s.on) continue;
        selection.types.push_back(s.type);
        if (s.event) selection.events.push_back(s.event);
    }
    return selection;
}

SettingsPanel::SettingsPanel(PanelEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
    setObjectName("settingsPanel");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);

    auto* title = new QLabel(tr("Settings"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto* writing = new QGroupBox(tr("When saving metadata"), this);
    auto* writingLayout = new QVBoxLayout(writing);
    auto* showBackups = new QPushButton(tr("Show Backups Folder"), writing);
    showBackups->setObjectName("showBackupsFolderButton");
    makeCopyButton = addSwitch(tr("Make a backup copy of each image before writing to it"), "makeCopyButton", writing,
                               writingLayout, showBackups);
    useDateFormatButton =
        addSwitch(tr("Rename written images by their capture date"), "useDateFormatButton", writing, writingLayout);
    backupMessage_ = new QLabel(writing);
    backupMessage_->setObjectName("backupMessage");
    backupMessage_->setWordWrap(true);
    backupMessage_->setTextFormat(Qt::PlainText);  // names a folder of the user
    backupMessage_->setStyleSheet("color: #d04020;");
    backupMessage_->hide();
    writingLayout->addWidget(backupMessage_);
    layout->addWidget(writing);

    auto* types = new QGroupBox(tr("Image types shown in the gallery"), this);
    auto* typesLayout = new QHBoxLayout(types);
    dngButton = addSwitch(tr("DNG"), "dngButton", types, typesLayout);
    tiffButton = addSwitch(tr("TIFF"), "tiffButton", types, typesLayout);
    pngButton = addSwitch(tr("PNG"), "pngButton", types, typesLayout);
    jpgButton = addSwitch(tr("JPG"), "jpgButton", types, typesLayout);
    heicButton = addSwitch(tr("HEIC"), "heicButton", types, typesLayout);
    layout->addWidget(types);

    auto* drop = new QGroupBox(tr("Files dropped on ZarvoDrop"), this);
    auto* dropLayout = new QVBoxLayout(drop);
    dropMoveButton = addChoice(tr("Move them into the master folder"), "dropMoveButton", drop, dropLayout);
    dropDontMoveButton =
        addChoice(tr("Copy them into the master folder and keep the originals"), "dropDontMoveButton", drop, dropLayout);
    dropGroup_ = new QButtonGroup(this);
    dropGroup_->setExclusive(true);
    dropGroup_->addButton(dropMoveButton, kMoveTag);
    dropGroup_->addButton(dropDontMoveButton, kDontMoveTag);
    layout->addWidget(drop);

    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(tr("Help"), this);
    help->setObjectName("helpButton");
    saveButton_ = new QPushButton(tr("Save"), this);
    saveButton_->setObjectName("saveButton");
    saveButton_->setDefault(true);
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(saveButton_);
    layout->addLayout(buttons);

    // The settings as they are now, read once.
    if (environment_.dataStore) {
        // settings and imageFile are dereferenced without checks, so the store must provide both.
        // This runs before any clicked connection exists, and setChecked does not emit clicked
        // anyway, so this fill records no events.
        const auto& settings = *environment_.dataStore->state().settings;
        const auto& file = *settings.imageFile;
        auto has = [&](ImageType type) {
            return std::find(file.availableTypes.begin(), file.availableTypes.end(), type) != file.availableTypes.end();
        };
        makeCopyButton->setChecked(file.shouldMakeCopy);
        useDateFormatButton->setChecked(file.shouldUseDateFormat);
        dngButton->setChecked(has(ImageType::dng));
        tiffButton->setChecked(has(ImageType::tiff));
        pngButton->setChecked(has(ImageType::png));
        jpgButton->setChecked(has(ImageType::jpg));
        heicButton->setChecked(has(ImageType::heic));
        (settings.zarvoDropMove ? dropMoveButton : dropDontMoveButton)->setChecked(true);
    }

    auto track = [this](const char* event) {
        return [this, event] {
            if (environment_.trackEvent) environment_.trackEvent(event);
        };
    };
    connect(makeCopyButton, &QAbstractButton::clicked, this, track("Settings-MakeBackup"));
    connect(useDateFormatButton, &QAbstractButton::clicked, this, track("Settings-UseDateFormat"));
    // All five type switches record the same event.
    for (auto* button : {dngButton, tiffButton, pngButton, jpgButton, heicButton})
        connect(button, &QAbstractButton::clicked, this, track("Settings-SetFileTypes"));
    // Each choice is sent as soon as it is clicked, unlike the switches, which wait for Save.
    connect(dropGroup_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) { dropMoveDidClick(b); });
    connect(showBackups, &QPushButton::clicked, this, [this] { showBackupsFolderDidClick(); });
    // The Help button opens the user manual through cancelDidClick.
    connect(help, &QPushButton::clicked, this, [this] { cancelDidClick(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveDidClick(); });
}

QString SettingsPanel::backupMessage() const { return backupMessage_->text(); }

// Empty text hides the label, so no blank red line is left.
void SettingsPanel::showBackupMessage(const QString& text) {
    backupMessage_->setText(text);
    backupMessage_->setVisible(!text.isEmpty());
}

void SettingsPanel::saveDidClick() {
    // Everything after the first action is done with copies: a finished edit
    // may switch the scene, and this panel with it, away.
    const auto perform = environment_.perform;
    const auto trackEvent = environment_.trackEvent;
    DataStoreCore* dataStore = environment_.dataStore;
    const QPointer<SettingsPanel> self(this);
    // send and track capture the local copies by reference, so they are valid only during this
    // call; the dialog's handler captures perform by value instead.
    auto send = [&](const SettingsUserAction& action) {
        if (perform) perform(UserAction::settings{action});
    };
    auto track = [&](const std::string& event) {
        if (trackEvent) trackEvent(event);
    };

    const bool makeCopy = makeCopyButton->isChecked();
    const auto selection = selectedImageTypes(dngButton->isChecked(), tiffButton->isChecked(), pngButton->isChecked(),
                                              jpgButton->isChecked(), heicButton->isChecked());
    // Events are recorded before any action is sent.
    for (const auto& event : selection.events) track(event);
    // A warning from an earlier save is cleared first, so only a new failure shows.
    showBackupMessage({});
    send(SettingsUserAction::updateImageTypes{selection.types});
    send(SettingsUserAction::updateMakeCopy{makeCopy});
    send(SettingsUserAction::updateRenameUsingDateFormat{useDateFormatButton->isChecked()});

    // A backup folder is needed when copies are on and none can be used now.
    BackupFolderItemRef current = dataStore ? dataStore->state().settings->backupFolder : nullptr;
    // The store is read after the update actions, so its flag is used when there is a store;
    // without a store the switch's value counts. Copies off, or a current folder that grants
    // access, finishes editing at once.
    const bool copies = dataStore ? dataStore->state().settings->imageFile->shouldMakeCopy : makeCopy;
    const bool needed = copies && (!current || !current->requestAccess());
    if (!needed) {
        send(SettingsUserAction::finishEditing{});
        return;
    }

    // Here editing finishes before the dialog opens, so the panel may be gone when the user
    // chooses; the handler reaches it only through self.
    if (Settings::usersDirectoryMissing()) {
        // No user folders to put the default in: the user picks one.
        send(SettingsUserAction::finishEditing{});
        // The dialog's parent is the panel's window while the panel exists.
        auto* dialog = new QFileDialog(self ? self->window() : nullptr,
                                       tr("Open a folder where you want to store your image backups"));
        dialog->setObjectName("backupFolderDialog");
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        dialog->setDirectory(QString::fromStdString(Settings::Program::userHomeDirectory().string()));
        dialog->setLabelText(QFileDialog::Accept, tr("Choose"));
        dialog->setWindowModality(Qt::NonModal);
        // The non-modal dialog deletes itself when closed.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QFileDialog::accepted, dialog, [dialog, self, perform] {
            const QList<QUrl> urls = dialog->selectedUrls();
            // No selection, a non-local URL or a folder that fails validation ends the choice
            // silently.
            if (urls.isEmpty() || !urls.first().isLocalFile()) return;
            auto chosen = validFolderItem(fs::path(urls.first().toLocalFile().toStdString()));
            if (!chosen) return;
            // No beforeUpdate is given: editing already finished above.
            if (auto failure = useBackupsFolder(chosen->url(), perform, {})) {
                if (self) self->showBackupMessage(*failure);
                printLine(failure->toStdString());
            }
        });
        dialog->show();
        // The event is recorded when the dialog opens, before any folder is chosen.
        track("Settings-AppliedSettings");
        return;
    }

    const auto defaultFolder = Settings::Program::defaultBackupFolder();
    std::optional<QString> failure;
    // Without a default folder, nothing is created and editing does not finish.
    if (!defaultFolder) {
        failure = tr("Backup copies are on, but there is no Documents folder to keep them in. "
                     "Switch backup copies off, or make a home folder for this user.");
    } else {
        // finishEditing is sent only through beforeUpdate, that is, only once the folder is
        // usable.
        failure = useBackupsFolder(*defaultFolder, perform, [&] { send(SettingsUserAction::finishEditing{}); });
    }
    track("Settings-AppliedSettings");
    // Staying in the settings, so the user sees why.
    if (failure && self) self->showBackupMessage(*failure);
}

// Opens the user manual through the interface store and records the help event; both steps are
// skipped when their hook is missing.
void SettingsPanel::cancelDidClick() {
    if (environment_.interfaceStore)
        environment_.interfaceStore->dispatch(InterfaceAction::app{AppAction::openUrl{HelpPages::userManual}});
    if (environment_.trackEvent) environment_.trackEvent("Settings-Help");
}

void SettingsPanel::showBackupsFolderDidClick() {
    if (environment_.perform) environment_.perform(UserAction::settings{SettingsUserAction::showBackupsFolderInFinder{}});
    if (environment_.trackEvent) environment_.trackEvent("Settings-ShowBackupFolder");
}

void SettingsPanel::dropMoveDidClick(QAbstractButton* sender) {
    // A null sender or a missing perform sends nothing.
    if (!sender || !environment_.perform) return;
    // Only the button with kMoveTag's id means move; the other one sends false.
    const bool move = dropGroup_->id(sender) == kMoveTag;
    environment_.perform(UserAction::settings{SettingsUserAction::updateDrop{move}});
}

}  // namespace zt::ui
