#pragma once
// The desktop through Qt: pages and files open with the desktop's opener
// (never a shell line); a file is shown in the file manager over D-Bus, or
// its folder is opened when no file manager answers.
#include <functional>
#include <string>

#include "AppLogic/Interface/WindowPorts.h"

namespace zt {

class QtWorkspace final : public Workspace {
public:
    // `open` replaces the desktop's opener (tests record the calls).
    explicit QtWorkspace(std::function<bool(const std::string& url)> open = {});

    void revealInFileManager(const FileUrl& url) override;
    void openUrl(const std::string& url) override;

private:
    bool open(const std::string& url);
    std::function<bool(const std::string&)> open_;
};

// Whether a text is a URL the program may hand to the desktop: http, https,
// mailto, or a file URL.
bool isOpenableUrl(const std::string& url);

}  // namespace zt
