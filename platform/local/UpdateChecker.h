#pragma once
// The update check the user asks for. The program is installed and updated
// through the system's packages, so the local checker asks no server: it tells
// the user so and shows the installed version.
#include <functional>
#include <string>

namespace zt {

class UpdateChecker {
public:
    virtual ~UpdateChecker() = default;
    virtual void checkForUpdates() = 0;
};

class LocalUpdateChecker final : public UpdateChecker {
public:
    // `show` puts the message before the user (a dialog of the interface).
    LocalUpdateChecker(std::string programName, std::string version, std::function<void(const std::string&)> show);

    void checkForUpdates() override;
    // "ZarvoTag 1.0.0 is installed. Updates come with your system's packages: ..."
    std::string message() const;

private:
    std::string programName_;
    std::string version_;
    std::function<void(const std::string&)> show_;
};

}  // namespace zt
