#pragma once
// The user's address book as the data store uses it: whether the program may
// read it, a request for access, and the full names of every contact.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zt {

// Raw values as the system stores them: 3 is authorized.
enum class ContactsAuthorizationStatus : int { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

class ContactsProvider {
public:
    virtual ~ContactsProvider() = default;

    virtual ContactsAuthorizationStatus authorizationStatus() = 0;
    // `completion` runs once, on any thread, with whether access was granted
    // and the error of a refusal, if any.
    virtual void requestAccess(std::function<void(bool granted, std::optional<std::string> error)> completion) = 0;
    // Full names, container by container in order; contacts without a name
    // are skipped. On a failure `error` is set and the names gathered so far
    // are returned.
    virtual std::vector<std::string> fetchNames(std::optional<std::string>& error) = 0;
};

}  // namespace zt
