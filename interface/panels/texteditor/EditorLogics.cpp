#include "interface/panels/texteditor/EditorLogics.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>

#include <fstream>
#include <iterator>
#include <sstream>

#include "AppLogic/Settings/Settings.h"
#include "interface/panels/texteditor/Gedcom.h"
#include "platform/base/PrintLine.h"
#include "tagging/places/ListFiles.h"

namespace zt::ui {

std::string linesText(const std::vector<std::string>& entries) {
    std::string text;
    for (const auto& entry : entries) {
        text += entry;
        text += '\n';
    }
    return text;
}

void ListEditorLogic::subscribe(std::function<void(const DataState&)> onState) {
    disposeBag_.dispose();
    onState_ = std::move(onState);
    if (!env_.dataStore) return;
    // The panel owns this logic and ends the subscription with it.
    disposeBag_ << env_.dataStore->subscribe([this](const DataState& state) { draw_.receive(state); });
    draw_.drawNow();
}

namespace {

void performAll(PanelEnvironment& env, std::initializer_list<UserAction> actions) {
    for (const auto& action : actions) env.perform(action);
}

}  // namespace

// Places

void PlacesEditorLogic::save(const std::optional<std::string>& text) {
    performAll(env_, {UserAction::places{PlacesUserAction::updatePlaces{text}}, UserAction::places{PlacesUserAction::save{}},
                      UserAction::settings{SettingsUserAction::finishEditing{}}});
}

void PlacesEditorLogic::update(const std::optional<std::string>& text) {
    env_.perform(UserAction::places{PlacesUserAction::updatePlaces{text}});
}

void PlacesEditorLogic::setup() {
    places_.clear();
    textEditor_.setTitle("Custom Places List");
    env_.perform(UserAction::places{PlacesUserAction::reload{}});
    subscribe([this](const DataState& state) {
        const auto& places = state.places->places;
        if (placeListsEqual(places, places_)) return;
        places_ = places;
        textEditor_.setText(joinPlaces(places_));
    });
}

// People

void PeopleEditorLogic::save(const std::optional<std::string>& text) {
    performAll(env_, {UserAction::people{PeopleUserAction::updatePeople{text}},
                      UserAction::people{PeopleUserAction::savePeople{}},
                      UserAction::settings{SettingsUserAction::finishEditing{}}});
}

void PeopleEditorLogic::update(const std::optional<std::string>& text) {
    env_.perform(UserAction::people{PeopleUserAction::updatePeople{text}});
}

void PeopleEditorLogic::switchChanged(bool isOn) {
    env_.perform(UserAction::people{PeopleUserAction::makeContactsLookup{isOn}});
}

void PeopleEditorLogic::setup() {
    static const std::string switchTitle = "Enable Contacts Lookup";
    people_.clear();
    textEditor_.setTitle("People List");
    if (env_.dataStore) textEditor_.showSwitch(switchTitle, env_.dataStore->state().settings->contactsLookupEnabled);
    env_.perform(UserAction::people{PeopleUserAction::reloadPeople{}});
    subscribe([this](const DataState& state) {
        textEditor_.showSwitch(switchTitle, state.settings->contactsLookupEnabled);
        if (state.people->people == people_) return;
        people_ = state.people->people;
        textEditor_.setText(linesText(people_));
    });
}

// Relationships

void RelationshipsEditorLogic::save(const std::optional<std::string>& text) {
    performAll(env_, {UserAction::people{PeopleUserAction::updateRelationships{text}},
                      UserAction::people{PeopleUserAction::saveRelationships{}},
                      UserAction::settings{SettingsUserAction::finishEditing{}}});
}

void RelationshipsEditorLogic::update(const std::optional<std::string>& text) {
    env_.perform(UserAction::people{PeopleUserAction::updateRelationships{text}});
}

void RelationshipsEditorLogic::setup() {
    relationships_.clear();
    textEditor_.setTitle("Relationship Manager");
    env_.perform(UserAction::people{PeopleUserAction::reloadRelationships{}});
    subscribe([this](const DataState& state) {
        if (state.people->relationships == relationships_) return;
        relationships_ = state.people->relationships;
        textEditor_.setText(linesText(relationships_));
    });
}

// GEDCOM names

void GedcomEditorLogic::save(const std::optional<std::string>& text) {
    performAll(env_, {UserAction::people{PeopleUserAction::updateGedcomPeople{text}},
                      UserAction::people{PeopleUserAction::saveGedcomPeople{}},
                      UserAction::settings{SettingsUserAction::finishEditing{}}});
    env_.trackEvent("GEDCOM-Save");
}

void GedcomEditorLogic::update(const std::optional<std::string>& text) {
    env_.perform(UserAction::people{PeopleUserAction::updateGedcomPeople{text}});
    env_.trackEvent("GEDCOM-Update");
}

void GedcomEditorLogic::setup() {
    people_.clear();
    textEditor_.setTitle("GEDCOM Names");
    textEditor_.showImportButton();
    env_.perform(UserAction::people{PeopleUserAction::reloadPeople{}});
    subscribe([this](const DataState& state) {
        if (state.people->peopleGedcom == people_) return;
        people_ = state.people->peopleGedcom;
        textEditor_.setText(linesText(people_));
    });
}

void GedcomEditorLogic::importFile() {
    // Modeless: the user may keep working while the dialog is open.
    auto* dialog = new QFileDialog(dialogParent_, QStringLiteral("Select the GEDCOM file to import"),
                                   QString::fromStdString(Settings::Program::userHomeDirectory().string()),
                                   QStringLiteral("GEDCOM (*.ged *.GED)"));
    dialog->setObjectName("gedcomImportDialog");
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    QPointer<QWidget> panel = dialogParent_;
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [this, panel](const QStringList& files) {
        if (!panel || files.isEmpty()) return;
        parseGedcomFile(files.front().toStdString());
    });
    dialog->show();
    env_.trackEvent("GEDCOM-Import");
}

void GedcomEditorLogic::parseGedcomFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    if (!in) {
        printLine("GEDCOM: the file " + path + " could not be read");
    } else if (auto names = gedcomNames(bytes.str())) {
        textEditor_.setText(*names);
    } else {
        printLine("GEDCOM: the file " + path + " is not UTF-8 text");
    }
    env_.trackEvent("GEDCOM-Parse");
}

}  // namespace zt::ui
