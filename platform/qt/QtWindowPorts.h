#pragma once
// The window system as the interface reducer sees it, on Qt widgets. The
// windows themselves come from makers the program supplies, so this layer
// knows nothing of their contents.
#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "AppLogic/Interface/WindowPorts.h"

namespace zt {

// One top-level widget. Dismissing hides it and deletes it later, so a window
// replaced while one of its own handlers runs is never deleted under it.
class QtWindowController final : public WindowController {
public:
    explicit QtWindowController(QWidget* window) : window_(window) {}
    ~QtWindowController() override;

    bool hasWindow() const override { return !window_.isNull(); }
    void orderOutWindow() override;
    void dismiss() override;
    void showWindow() override;
    void makeWindowKeyAndOrderFront() override;

    QWidget* window() const { return window_.data(); }

private:
    QPointer<QWidget> window_;
    bool dismissed_ = false;
};

// The shared preview window: made on first use, shown and hidden, never
// closed through its own close button (the window refuses that itself).
class QtPreviewPanel final : public PreviewPanel {
public:
    QtPreviewPanel(QWidget* window, std::function<void()> reload) : window_(window), reload_(std::move(reload)) {}
    ~QtPreviewPanel() override;

    bool isVisible() const override { return window_ && window_->isVisible(); }
    void makeKeyAndOrderFront() override;
    void reloadData() override;
    void orderOut() override;
    // Hides the window; it stays made for the next preview.
    void close() override;

    QWidget* window() const { return window_.data(); }

private:
    QPointer<QWidget> window_;
    std::function<void()> reload_;
};

struct QtWindowMakers {
    // The splash window of that size, placed on the main screen; null
    // without a screen.
    std::function<QWidget*(Size size)> splash;
    // A new main window.
    std::function<QWidget*()> main;
    // The preview window and what reloads its contents.
    struct Preview {
        QWidget* window = nullptr;
        std::function<void()> reload;
    };
    std::function<Preview()> preview;
};

class QtWindowPorts final : public WindowPorts {
public:
    explicit QtWindowPorts(QtWindowMakers makers) : makers_(std::move(makers)) {}

    std::shared_ptr<WindowController> makeSplashController(Size size) override;
    std::shared_ptr<WindowController> loadMainController() override;
    void activateApplication() override;
    bool previewPanelExists() const override { return static_cast<bool>(preview_); }
    PreviewPanel* sharedPreviewPanel() override;

private:
    QtWindowMakers makers_;
    std::unique_ptr<QtPreviewPanel> preview_;
};

}  // namespace zt
