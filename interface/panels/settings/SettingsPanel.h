#pragma once
// The centre panel of the settings scene: switches for a backup copy before
// writing, for renaming written images by date, for the image types the
// gallery shows and for whether the sibling drop application moves or copies
// dropped files; a save button that applies them, a help button and a button
// that reveals the backups folder. The switches show the settings as they
// were when the panel was made; they change only through user actions.
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <optional>
#include <vector>

#include "interface/app/PanelEnvironment.h"

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;

namespace zt::ui {

// Where backup copies go inside a chosen folder: its "ZarvoTag/Backups/"
// sub-folder, or the folder itself when it already is one (so the default
// backup folder is never doubled).
std::filesystem::path backupsFolderIn(const std::filesystem::path& folder);

// The types whose switch is on, in the order DNG, TIFF, PNG, JPG, HEIC, and
// the events of the save for them (DNG, TIFF and PNG only).
struct ImageTypeSelection {
    std::vector<ImageType> types;
    std::vector<std::string> events;
};
ImageTypeSelection selectedImageTypes(bool dng, bool tiff, bool png, bool jpg, bool heic);

class SettingsPanel final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPanel(PanelEnvironment& environment, QWidget* parent = nullptr);

    QAbstractButton* makeCopyButton = nullptr;
    QAbstractButton* useDateFormatButton = nullptr;
    QAbstractButton* dngButton = nullptr;
    QAbstractButton* jpgButton = nullptr;
    QAbstractButton* pngButton = nullptr;
    QAbstractButton* tiffButton = nullptr;
    QAbstractButton* heicButton = nullptr;
    QAbstractButton* dropMoveButton = nullptr;
    QAbstractButton* dropDontMoveButton = nullptr;

    // What the panel tells the user about the backup folder; empty when all is well.
    QString backupMessage() const;

    void saveDidClick();
    void cancelDidClick();
    void showBackupsFolderDidClick();
    void dropMoveDidClick(QAbstractButton* sender);

private:
    void showBackupMessage(const QString& text);

    PanelEnvironment& environment_;
    QButtonGroup* dropGroup_ = nullptr;
    QLabel* backupMessage_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};

}  // namespace zt::ui
