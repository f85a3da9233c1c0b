#pragma once
// What the interface reducer and the user-intent interpreter ask of the window
// system. The interface implements these; tests record the calls.
#include <memory>
#include <string>

#include "AppLogic/Actions/Payloads.h"
#include "AppLogic/Settings/Settings.h"

namespace zt {

class WindowController {
public:
    virtual ~WindowController() = default;
    virtual bool hasWindow() const = 0;
    virtual void orderOutWindow() = 0;  // hide its window
    virtual void dismiss() = 0;
    virtual void showWindow() = 0;
    virtual void makeWindowKeyAndOrderFront() = 0;
};

// A controller with no window: the state before the splash screen.
class PlainWindowController final : public WindowController {
public:
    bool hasWindow() const override { return false; }
    void orderOutWindow() override {}
    void dismiss() override {}
    void showWindow() override {}
    void makeWindowKeyAndOrderFront() override {}
};

class PreviewPanel {
public:
    virtual ~PreviewPanel() = default;
    virtual bool isVisible() const = 0;
    virtual void makeKeyAndOrderFront() = 0;
    virtual void reloadData() = 0;
    virtual void orderOut() = 0;
    virtual void close() = 0;
};

class WindowPorts {
public:
    virtual ~WindowPorts() = default;
    // The splash window of the given size on the main screen; none without a
    // main screen or without its view.
    virtual std::shared_ptr<WindowController> makeSplashController(Size size) = 0;
    // A freshly loaded main window controller; none when it cannot be loaded.
    virtual std::shared_ptr<WindowController> loadMainController() = 0;
    // Brings the program to the front.
    virtual void activateApplication() = 0;
    // Whether the shared preview panel has been made.
    virtual bool previewPanelExists() const = 0;
    // The shared preview panel, made on first use; none when it cannot be.
    virtual PreviewPanel* sharedPreviewPanel() = 0;
};

// The desktop: the file manager and the default applications.
class Workspace {
public:
    virtual ~Workspace() = default;
    // Shows the file or folder selected in the file manager.
    virtual void revealInFileManager(const FileUrl& url) = 0;
    // Opens a web page, or a file with its default application.
    virtual void openUrl(const std::string& url) = 0;
};

}  // namespace zt
