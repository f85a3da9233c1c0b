#pragma once
// The plain-text editor that serves the four list editors; what the text
// means is up to the logic the factory attaches.
#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "interface/app/PanelEnvironment.h"
#include "interface/panels/texteditor/TextEditorLogic.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace zt::ui {

// A plain text view that reports Return with the text as it was before the
// line break goes in.
class ListTextView final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ListTextView(QWidget* parent = nullptr) : QPlainTextEdit(parent) {}
    std::function<void(const std::string&)> onNewline;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class TextEditorPanel final : public QWidget, public TextEditor {
    Q_OBJECT
public:
    explicit TextEditorPanel(PanelEnvironment& env, QWidget* parent = nullptr);
    ~TextEditorPanel() override;

    void setLogic(std::unique_ptr<TextEditorLogic> logic);

    // TextEditor
    TextEditorLogic* logic() const override { return logic_.get(); }
    void showSwitch(const std::string& title, bool isOn) override;
    void setText(const std::string& text) override;
    std::string text() const override;
    void setTitle(const std::string& title) override;
    void showImportButton() override;

    ListTextView* textView() const { return textEditor_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void saveDidClick();
    void reloadDidClick();
    void importDidClick();
    void switchDidClick(bool checked);

    PanelEnvironment& env_;
    std::unique_ptr<TextEditorLogic> logic_;
    ListTextView* textEditor_;
    QPushButton* reloadButton_;
    QPushButton* importButton_;
    QPushButton* saveButton_;
    QLabel* descriptionTitle_;
    QCheckBox* switchButton_;
    // The text sent at the last Return, before its line break went in.
    std::optional<QString> sentAtReturn_;
};

// The panel with the logic of the given editor case; none for other cases.
QWidget* makeTextEditorPanel(Panel panel, PanelEnvironment& env, QWidget* parent = nullptr);

}  // namespace zt::ui
