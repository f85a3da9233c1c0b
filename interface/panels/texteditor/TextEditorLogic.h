#pragma once
// The one plain-text editor panel and the logics that give it a meaning
// (custom places, people, relationships, GEDCOM names).
#include <cstddef>
#include <optional>
#include <string>

namespace zt::ui {

class TextEditorLogic;

// The panel as a logic sees it.
class TextEditor {
public:
    virtual ~TextEditor() = default;
    virtual TextEditorLogic* logic() const = 0;
    virtual void showSwitch(const std::string& title, bool isOn) = 0;
    virtual void setText(const std::string& text) = 0;
    virtual std::string text() const = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual void showImportButton() = 0;
    // Why the list file was not loaded (the editor then neither edits nor
    // saves it); none when it was.
    virtual void showRefusal(const std::optional<std::string>& line) = 0;
    // A state has been drawn: it answered every Return sent before it, so a
    // text set later answers none of them.
    virtual void answerDrawn() = 0;
    // Why the last import brought nothing in (the text stays as it was and
    // can still be edited and saved); none takes the line away.
    virtual void showImportRefusal(const std::optional<std::string>& line) = 0;
};

class TextEditorLogic {
public:
    virtual ~TextEditorLogic() = default;
    virtual void save(const std::optional<std::string>& text) = 0;
    virtual void update(const std::optional<std::string>& text) = 0;
    virtual void setup() = 0;
    virtual void switchChanged(bool isOn) = 0;
    virtual void importFile() = 0;
    // How many list entries the text gives (lines the list keeps): the panel
    // finds the line after the one just finished in the rewritten text by it.
    virtual std::size_t entryCount(const std::string& text) const = 0;
};

}  // namespace zt::ui
