#include "interface/panels/texteditor/TextEditorPanel.h"

#include <algorithm>
#include <utility>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTextCursor>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "interface/panels/texteditor/EditorLogics.h"

namespace zt::ui {

void ListTextView::keyPressEvent(QKeyEvent* event) {
    const bool newline = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (newline && onNewline) onNewline(toPlainText().toStdString());
    // The line break still goes in.
    QPlainTextEdit::keyPressEvent(event);
}

TextEditorPanel::TextEditorPanel(PanelEnvironment& env, QWidget* parent) : QWidget(parent), env_(env) {
    setObjectName("textEditor");
    descriptionTitle_ = new QLabel(this);
    descriptionTitle_->setObjectName("descriptionTitle");
    QFont titleFont = descriptionTitle_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    descriptionTitle_->setFont(titleFont);

    textEditor_ = new ListTextView(this);
    textEditor_->setObjectName("textEditorView");
    textEditor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    textEditor_->onNewline = [this](const std::string& text) {
        sentAtReturn_ = QString::fromStdString(text);
        if (logic_) logic_->update(text);
    };

    reloadButton_ = new QPushButton(tr("Help"), this);
    reloadButton_->setObjectName("reloadButton");
    importButton_ = new QPushButton(tr("Import GEDCOM File…"), this);
    importButton_->setObjectName("importButton");
    saveButton_ = new QPushButton(tr("Save"), this);
    saveButton_->setObjectName("saveButton");
    saveButton_->setDefault(false);
    // An on/off setting with its title beside it.
    switchButton_ = new QCheckBox(this);
    switchButton_->setObjectName("switchButton");
    switchButton_->hide();  // only the people editor shows it

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(reloadButton_);
    buttons->addWidget(importButton_);
    buttons->addStretch(1);
    buttons->addWidget(switchButton_);
    buttons->addWidget(saveButton_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(descriptionTitle_);
    layout->addWidget(textEditor_, 1);
    layout->addLayout(buttons);

    connect(saveButton_, &QPushButton::clicked, this, [this] { saveDidClick(); });
    connect(reloadButton_, &QPushButton::clicked, this, [this] { reloadDidClick(); });
    connect(importButton_, &QPushButton::clicked, this, [this] { importDidClick(); });
    connect(switchButton_, &QCheckBox::clicked, this, [this](bool checked) { switchDidClick(checked); });
}

TextEditorPanel::~TextEditorPanel() {
    // The logic's subscription may call back into the widgets: end it first.
    logic_.reset();
}

void TextEditorPanel::setLogic(std::unique_ptr<TextEditorLogic> logic) { logic_ = std::move(logic); }

void TextEditorPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;  // a window coming back from minimised is no new appearance
    importButton_->hide();
    textEditor_->setPlainText(QString());
    if (logic_) logic_->setup();
}

void TextEditorPanel::saveDidClick() {
    if (logic_) logic_->save(textEditor_->toPlainText().toStdString());
    env_.trackEvent("TextEditor-SavedData");
}

void TextEditorPanel::reloadDidClick() {
    env_.perform(UserAction::openUserManual{});
    env_.trackEvent("TextEditor-GetHelp");
}

void TextEditorPanel::importDidClick() {
    if (logic_) logic_->importFile();
}

void TextEditorPanel::switchDidClick(bool checked) {
    if (logic_) logic_->switchChanged(checked);
}

void TextEditorPanel::showSwitch(const std::string& title, bool isOn) {
    const QSignalBlocker guard(switchButton_);
    switchButton_->setChecked(isOn);
    switchButton_->setText(QString::fromStdString(title));
    switchButton_->show();
}

void TextEditorPanel::setText(const std::string& text) {
    // The list sent at Return comes back drawn after the key, its line break
    // already in: the text the user has is newer and stays as it is.
    const QString value = QString::fromStdString(text);
    const std::optional<QString> sent = std::exchange(sentAtReturn_, std::nullopt);
    if (value == textEditor_->toPlainText() || value == sent) return;
    // Otherwise the cursor stays where it was, or the next line would go in at the top.
    const int position = textEditor_->textCursor().position();
    textEditor_->setPlainText(value);
    QTextCursor cursor = textEditor_->textCursor();
    cursor.setPosition(std::min(position, static_cast<int>(value.size())));
    textEditor_->setTextCursor(cursor);
}

std::string TextEditorPanel::text() const { return textEditor_->toPlainText().toStdString(); }

void TextEditorPanel::setTitle(const std::string& title) { descriptionTitle_->setText(QString::fromStdString(title)); }

void TextEditorPanel::showImportButton() { importButton_->show(); }

QWidget* makeTextEditorPanel(Panel panel, PanelEnvironment& env, QWidget* parent) {
    auto* editor = new TextEditorPanel(env, parent);
    switch (panel) {
    case Panel::placesEditor:
        editor->setLogic(std::make_unique<PlacesEditorLogic>(env, *editor));
        break;
    case Panel::peopleEditor:
        editor->setLogic(std::make_unique<PeopleEditorLogic>(env, *editor));
        break;
    case Panel::relationshipsEditor:
        editor->setLogic(std::make_unique<RelationshipsEditorLogic>(env, *editor));
        break;
    case Panel::gedcomEditor:
        editor->setLogic(std::make_unique<GedcomEditorLogic>(env, *editor, editor));
        break;
    default:
        break;  // a bare editor, as the "textEditor" scene itself
    }
    return editor;
}

}  // namespace zt::ui
