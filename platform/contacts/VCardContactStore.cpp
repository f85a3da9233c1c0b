/*
 * Collects contact names from the .vcf files of a contacts folder. fetchNames lists the folder's
 * own card files and its direct sub-folders, reads the top-level files first and then each
 * sub-folder's files, each list in path order, and appends each card's full name. readNames hands
 * one file's text to readVCards, prints one line per broken card and drops cards that have no
 * name. Access depends on whether the folder is a directory the process may read and enter.
 * requestAccess answers that question on the store's queue, and the destructor waits on that
 * queue.
 */
#include "platform/contacts/VCardContactStore.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/base/FileManager.h"
#include "platform/base/Paths.h"
#include "platform/base/PrintLine.h"
#include "platform/contacts/VCard.h"

namespace fs = std::filesystem;

namespace zt {
namespace {

// Regular files, following symbolic links, whose extension is .vcf in any ASCII case, so
// "Card.VCF" counts. An entry whose type cannot be read is not a card.
bool isVCardFile(const fs::directory_entry& entry) {
    std::error_code ec;
    if (!entry.is_regular_file(ec)) return false;
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return extension == ".vcf";
}

// The folder's vCard files and (when asked) its sub-folders, each in name order.
std::optional<std::string> listFolder(const fs::path& folder, std::vector<fs::path>& files,
                                      std::vector<fs::path>* subfolders) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return "the contacts folder " + folder.string() + " cannot be read: " + ec.message();
    // An iteration error stops the walk and is reported below, even though some entries may
    // already have been collected.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code typeError;
        if (isVCardFile(*it)) {
            files.push_back(it->path());
        } else if (subfolders && it->is_directory(typeError)) {
            // Kept only when the caller asked for sub-folders. fetchNames passes nullptr when it
            // lists a sub-folder, so folders nested two levels down are never read.
            subfolders->push_back(it->path());
        }
    }
    if (ec) return "the contacts folder " + folder.string() + " cannot be read: " + ec.message();
    std::sort(files.begin(), files.end());
    if (subfolders) std::sort(subfolders->begin(), subfolders->end());
    return std::nullopt;
}

// Appends the names of one file's cards; none, or why the file cannot be read.
std::optional<std::string> readNames(const fs::path& file, std::vector<std::string>& names) {
    std::error_code ec;
    // A size that cannot be read is no reason to stop: the file is then still read as usual.
    if (const auto size = fs::file_size(file, ec); !ec && size > kMaxVCardFileBytes) {
        // The limit is printed in whole MB: 64 * 1024 * 1024 / (1024 * 1024) gives 64.
        printLine("Skipping the contact file " + file.string() + ": it holds more than " +
                  std::to_string(kMaxVCardFileBytes / (1024 * 1024)) + " MB");
        // An oversized file is skipped rather than treated as a failure, so the fetch goes on with
        // the next file.
        return std::nullopt;
    }
    auto text = readFile(file);
    if (!text) return "the contact file " + file.string() + " cannot be read";
    VCardReadResult read = readVCards(*text);
    for (const auto& problem : read.problems) {
        printLine("Skipping a broken contact card in " + file.string() + " at line " + std::to_string(problem.line) +
                  ": " + problem.reason);
    }
    for (const auto& contact : read.contacts) {
        // A card with neither FN nor a given or family name adds nothing.
        if (auto name = contact.fullName()) names.push_back(std::move(*name));
    }
    return std::nullopt;
}

}  // namespace

VCardContactStore::VCardContactStore(FolderProvider folder) : folder_(std::move(folder)) {}

VCardContactStore::~VCardContactStore() { queue_.waitUntilAllOperationsAreFinished(); }

fs::path VCardContactStore::folder() const { return folder_ ? folder_() : Paths::contactsFolder(); }

ContactsAuthorizationStatus VCardContactStore::authorizationStatus() {
    fs::path path = folder();
    std::error_code ec;
    // Read permission lets the folder be listed and execute permission lets its files be opened;
    // fetchNames needs both.
    if (fs::is_directory(path, ec) && ::access(path.c_str(), R_OK | X_OK) == 0) {
        return ContactsAuthorizationStatus::authorized;
    }
    return ContactsAuthorizationStatus::denied;
}

void VCardContactStore::requestAccess(std::function<void(bool, std::optional<std::string>)> completion) {
    // An empty completion could never be called, so nothing is queued.
    if (!completion) return;
    // The task captures this; the destructor waits on the queue before the store is destroyed.
    queue_.addOperation([this, completion = std::move(completion)](const Operation&) {
        if (authorizationStatus() == ContactsAuthorizationStatus::authorized) {
            completion(true, std::nullopt);
        } else {
            completion(false, "the contacts folder " + folder().string() + " cannot be read");
        }
    });
}

std::vector<std::string> VCardContactStore::fetchNames(std::optional<std::string>& error) {
    // Cleared first, so an error left from an earlier call cannot survive a fetch that succeeds.
    error.reset();
    std::vector<std::string> names;
    fs::path root = folder();
    std::vector<fs::path> files;
    std::vector<fs::path> subfolders;
    // The first failure ends the fetch: error is set, and the names gathered so far are still
    // returned.
    if ((error = listFolder(root, files, &subfolders))) return names;
    for (const auto& file : files) {
        if ((error = readNames(file, names))) return names;
    }
    for (const auto& subfolder : subfolders) {
        std::vector<fs::path> subfolderFiles;
        // A sub-folder is listed without its own sub-folders, so only one level below the root is
        // read.
        if ((error = listFolder(subfolder, subfolderFiles, nullptr))) return names;
        for (const auto& file : subfolderFiles) {
            if ((error = readNames(file, names))) return names;
        }
    }
    return names;
}

}  // namespace zt
