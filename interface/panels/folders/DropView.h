#pragma once
// The root view of the folders sidebar: a folder dragged onto it from a file
// manager is added as a root of the folder tree. It acts only while it has a
// delegate (the folders panel sets itself).
#include <QPointer>
#include <QWidget>

#include <optional>

#include "interface/app/PanelEnvironment.h"

namespace zt::ui {

class DropView final : public QWidget {
    Q_OBJECT
public:
    explicit DropView(PanelEnvironment& environment, QWidget* parent = nullptr);

    void setDelegate(QObject* delegate) { delegate_ = delegate; }
    QObject* delegate() const { return delegate_; }
    // The folder of the last drop.
    const std::optional<FileUrl>& fileURL() const { return fileURL_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    PanelEnvironment& environment_;
    QPointer<QObject> delegate_;
    std::optional<FileUrl> fileURL_;
};

}  // namespace zt::ui
