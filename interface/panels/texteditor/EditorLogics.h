#pragma once
// The four list editors: each shows one list of the data state as text, one
// entry a line, and turns the edited text back into user actions.
#include <memory>
#include <string>
#include <vector>

#include "AppLogic/Store/Subscription.h"
#include "interface/app/PanelEnvironment.h"
#include "interface/controls/base/QueuedDraw.h"
#include "interface/panels/texteditor/TextEditorLogic.h"
#include "tagging/places/Place.h"

class QWidget;

namespace zt::ui {

// What the editors share: the panel, the environment and the subscription.
class ListEditorLogic : public TextEditorLogic {
public:
    ListEditorLogic(PanelEnvironment& env, TextEditor& editor) : env_(env), textEditor_(editor) {}
    void switchChanged(bool) override {}
    void importFile() override {}
    // People, relationships and GEDCOM names share one line reader.
    std::size_t entryCount(const std::string& text) const override;

protected:
    // Each appearance starts from nothing: an empty held list and a fresh
    // subscription, so the state fills the cleared text again.
    // A state arriving while the editor sends (Return, Save) is drawn after
    // that key or click, not inside it.
    // Every state also tells the panel whether the list's file was refused.
    void subscribe(std::function<void(const DataState&)> onState);
    // The list file the editor shows.
    virtual std::string listFileName() const = 0;
    PanelEnvironment& env_;
    TextEditor& textEditor_;
    std::function<void(const DataState&)> onState_;
    QueuedDraw<DataState> draw_{[this](const DataState& state) {
        if (onState_) onState_(state);
    }};
    DisposeBag disposeBag_;
};

class PlacesEditorLogic final : public ListEditorLogic {
public:
    using ListEditorLogic::ListEditorLogic;
    void save(const std::optional<std::string>& text) override;
    void update(const std::optional<std::string>& text) override;
    void setup() override;
    std::size_t entryCount(const std::string& text) const override;

private:
    std::string listFileName() const override;
    std::vector<PlaceRef> places_;
};

class PeopleEditorLogic final : public ListEditorLogic {
public:
    using ListEditorLogic::ListEditorLogic;
    void save(const std::optional<std::string>& text) override;
    void update(const std::optional<std::string>& text) override;
    void setup() override;
    void switchChanged(bool isOn) override;

private:
    std::string listFileName() const override;
    std::vector<std::string> people_;
};

class RelationshipsEditorLogic final : public ListEditorLogic {
public:
    using ListEditorLogic::ListEditorLogic;
    void save(const std::optional<std::string>& text) override;
    void update(const std::optional<std::string>& text) override;
    void setup() override;

private:
    std::string listFileName() const override;
    std::vector<std::string> relationships_;
};

class GedcomEditorLogic final : public ListEditorLogic {
public:
    // `dialogParent` hosts the file dialog (the panel's widget).
    GedcomEditorLogic(PanelEnvironment& env, TextEditor& editor, QWidget* dialogParent)
        : ListEditorLogic(env, editor), dialogParent_(dialogParent) {}
    void save(const std::optional<std::string>& text) override;
    void update(const std::optional<std::string>& text) override;
    void setup() override;
    void importFile() override;
    // Reads the chosen file and shows its names; nothing is dispatched.
    void parseGedcomFile(const std::string& path);

private:
    std::string listFileName() const override;
    QWidget* dialogParent_;
    std::vector<std::string> people_;
};

// One entry a line, each followed by a line feed.
std::string linesText(const std::vector<std::string>& entries);

}  // namespace zt::ui
