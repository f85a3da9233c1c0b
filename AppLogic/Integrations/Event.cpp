/*
 * Turns the printed description of an action into a few short strings and sends one analytics
 * event for each action. analyticsParts makes the strings, and each track method picks parts 0 to
 * 2 by position, using an empty string for a missing part. Only the interface event reads a
 * number, from its third part.
 */
#include "AppLogic/Integrations/Event.h"

#include "AppLogic/Actions/ActionPrinter.h"
#include "platform/base/Numbers.h"
#include "platform/base/PrintLine.h"

namespace zt {
namespace {

// Separators that sit next to each other or at either end give no piece: split at '(', the text
// "a((b(" gives ["a", "b"], and an empty text gives an empty list.
std::vector<std::string_view> splitDroppingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find(separator, start);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        if (stop > start) pieces.push_back(text.substr(start, stop - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return pieces;
}

std::string listText(const std::vector<std::string>& parts) {
    std::string text = "[";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += ", ";
        text += '"';
        for (char c : parts[i]) {
            // A quote or backslash gets a backslash in front of it, so the parts a and b"c print
            // as ["a", "b\"c"].
            if (c == '"' || c == '\\') text += '\\';
            text += c;
        }
        text += '"';
    }
    return text + "]";
}

std::string part(const std::vector<std::string>& parts, std::size_t index) {
    return index < parts.size() ? parts[index] : std::string();
}

}  // namespace

std::vector<std::string> Event::analyticsParts(std::string_view text) {
    std::vector<std::string> parts;
    // For example, "x.save(y.photo)" splits into "x.save" and "y.photo)", and their last dotted
    // parts give ["save", "photo"].
    for (std::string_view piece : splitDroppingEmpty(text, '(')) {
        const auto dotted = splitDroppingEmpty(piece, '.');
        if (dotted.empty()) continue;
        std::string last;
        for (char c : dotted.back()) {
            // Every ')' in the last part is dropped, not only a trailing one.
            if (c != ')') last += c;
        }
        parts.push_back(std::move(last));
    }
    printLine(listText(parts));
    return parts;
}

double Event::interfaceValue(std::string_view part) { return numbers::parseDouble(part).value_or(0.0); }

void Event::trackUserAction(const UserAction& action) {
    const auto parts = analyticsParts(describe(action));
    tracker_.trackEvent(part(parts, 0), part(parts, 1), part(parts, 2), AnalyticsValue(std::int64_t{0}));
}

void Event::trackInterfaceAction(const InterfaceAction& action) {
    const auto parts = analyticsParts(describe(action));
    tracker_.trackEvent("<Interface>", part(parts, 0), part(parts, 1), AnalyticsValue(interfaceValue(part(parts, 2))));
}

void Event::trackDataAction(const DataAction& action) {
    const auto parts = analyticsParts(describe(action));
    tracker_.trackEvent("<Data>", part(parts, 0), part(parts, 1), AnalyticsValue(std::int64_t{0}));
}

}  // namespace zt
