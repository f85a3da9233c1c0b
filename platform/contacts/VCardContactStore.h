#pragma once
// The user's address book on this machine: the vCard files (.vcf) of the
// contacts folder, the folder a desktop address book keeps as a vCard
// directory. The folder's own files come first, then each sub-folder (an
// address book) in name order; files are read in name order.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppLogic/Data/ContactsProvider.h"
#include "platform/base/OperationQueue.h"

namespace zt {

// A card file larger than this is skipped with a line: a whole address book
// with photos stays far below it, and nothing else is read into memory whole.
inline constexpr std::uintmax_t kMaxVCardFileBytes = 64 * 1024 * 1024;

class VCardContactStore final : public ContactsProvider {
public:
    using FolderProvider = std::function<std::filesystem::path()>;

    // The folder is asked for at each call (Paths::contactsFolder by default).
    explicit VCardContactStore(FolderProvider folder = {});
    ~VCardContactStore() override;  // waits for an access answer in progress
    VCardContactStore(const VCardContactStore&) = delete;
    VCardContactStore& operator=(const VCardContactStore&) = delete;

    // Authorized when the folder can be listed and entered, denied otherwise.
    ContactsAuthorizationStatus authorizationStatus() override;
    // Answers at once, on a worker thread: granted when authorized; a refusal
    // carries the reason.
    void requestAccess(std::function<void(bool granted, std::optional<std::string> error)> completion) override;
    // A broken card is skipped with a printed line; a folder or file that
    // cannot be read ends the fetch with `error`.
    std::vector<std::string> fetchNames(std::optional<std::string>& error) override;

private:
    std::filesystem::path folder() const;

    FolderProvider folder_;
    OperationQueue queue_{"ContactsAccess", 1};
};

}  // namespace zt
