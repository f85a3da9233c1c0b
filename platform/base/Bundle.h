#pragma once
// The program's information dictionary (resources/Info.plist): name, version
// and configuration keys. Reading never stops the program.
#include <memory>
#include <optional>
#include <string>

namespace zt {

class Bundle {
public:
    virtual ~Bundle() = default;
    virtual std::optional<std::string> string(const std::string& key) const = 0;
    // A text inside a dictionary value: string("Google", "GeocoderApiKey").
    virtual std::optional<std::string> string(const std::string& dictionary, const std::string& key) const = 0;
};

// Fixed values (tests, and the fallback when the property list is missing).
class MapBundle final : public Bundle {
public:
    MapBundle() = default;
    void set(const std::string& key, const std::string& value);
    void set(const std::string& dictionary, const std::string& key, const std::string& value);
    std::optional<std::string> string(const std::string& key) const override;
    std::optional<std::string> string(const std::string& dictionary, const std::string& key) const override;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// The bundle the program uses; set once at start (by default the program's
// Info.plist, or built-in name and version when it cannot be read).
const Bundle& mainBundle();
void setMainBundle(std::shared_ptr<const Bundle> bundle);

}  // namespace zt
