#pragma once
// The program's three windows: the borderless splash, the main window with the
// split controllers and the menus, and the preview window.
#include <functional>
#include <memory>
#include <optional>

#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include "interface/app/PanelFactory.h"

class QSettings;

namespace zt::ui {

// The splash origin on a screen's visible frame (Qt coordinates): half of what
// is left by the window between the frame's maximum edges and 0.
QPoint splashOrigin(const QRect& visibleFrame, QSize size);

class SplashWindow final : public QWidget {
public:
    explicit SplashWindow(PanelEnvironment& env, QWidget* parent = nullptr);
    // Placed on the primary screen; null without a screen.
    static SplashWindow* make(PanelEnvironment& env, QSize size);

    // The splash's button: the main screen at once.
    void backMain();

protected:
    // The window's own close (Alt+F4) leads to the main window: the user is
    // never left with a running program and no window.
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    PanelEnvironment& env_;
    QPoint dragOffset_;
};

// Where the main window's frame is kept between runs.
inline constexpr const char* kMainWindowFrameKey = "ZarvoTagMainWindowExt";

class MainWindowController final : public QMainWindow {
public:
    // `settings` keeps the frame (the program's settings when null).
    MainWindowController(PanelFactory& factory, std::shared_ptr<QSettings> settings, QWidget* parent = nullptr);
    ~MainWindowController() override;

    // The saved frame, or 0.6 of the primary screen at its top-left corner.
    // The frame is the outer rectangle, title bar included: with a window
    // manager the window's own area is made smaller by its frame once that
    // is known; without one the two are the same.
    void restoreFrame();
    // Saves the frame now (moves and resizes save it after a short pause).
    void saveFrame();
    // The frame being restored, while the window manager may still change it.
    std::optional<QRect> frameBeingRestored() const { return wantedFrame_; }

    // What closing the window does: ends the program.
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Puts the frame where it is wanted, now that its margins may be known.
    void fitFrame();

    std::shared_ptr<QSettings> settings_;
    QTimer saveTimer_;
    // Until the window manager has framed the shown window (a short while).
    std::optional<QRect> wantedFrame_;
    QTimer settleTimer_;
    bool restoring_ = false;
};

class PreviewWindow final : public QWidget {
public:
    explicit PreviewWindow(PanelEnvironment& env, QWidget* parent = nullptr);

    // The preview's contents (the gallery fills it); replaces the earlier one.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // What reloads the contents for the current selection.
    std::function<void()> reload;

protected:
    // Refused: the preview closes when the store says so.
    void closeEvent(QCloseEvent* event) override;

private:
    PanelEnvironment& env_;
    QWidget* content_ = nullptr;
};

}  // namespace zt::ui
