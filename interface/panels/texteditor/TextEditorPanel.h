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

class QLabel;
class QPushButton;
class QTextDocument;

namespace zt::ui {

class ZVButton;

// A plain text view that reports Return once the line break is in, with the
// whole text as it was before the break and that text up to the end of the
// line the Return finished.
class ListTextView final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ListTextView(QWidget* parent = nullptr) : QPlainTextEdit(parent) {}
    std::function<void(const std::string& text, const std::string& upToLine)> onNewline;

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
    void showRefusal(const std::optional<std::string>& line) override;
    void answerDrawn() override { pendingReturn_.reset(); }
    void showImportRefusal(const std::optional<std::string>& line) override;

    ListTextView* textView() const { return textEditor_; }
    // Texts of this many characters or more are laid out on a worker.
    static constexpr int kLargeText = 256 * 1024;
    // Whether a long text is still being laid out (the view is read-only meanwhile).
    bool isLoading() const { return loading_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void saveDidClick();
    void reloadDidClick();
    void importDidClick();
    void switchDidClick(bool checked);
    struct PendingReturn;
    void takeDocument(QTextDocument* document, const std::optional<PendingReturn>& pending);
    void showAnswer(const QString& before, int position, const std::optional<PendingReturn>& pending);
    void placeCursor(int position, const std::optional<PendingReturn>& pending);
    void setLoading(bool loading, bool editable = false);
    void showRefusalLine();

    PanelEnvironment& env_;
    std::unique_ptr<TextEditorLogic> logic_;
    ListTextView* textEditor_;
    QPushButton* reloadButton_;
    QPushButton* importButton_;
    QPushButton* saveButton_;
    QLabel* descriptionTitle_;
    QLabel* refusalLine_;
    ZVButton* switchButton_;

    // The Return whose list may come back as a rewritten text: the text sent
    // (before the break), the editor's text once the break went in, the text
    // up to the finished line, and whether the break opened an empty line.
    struct PendingReturn {
        QString sent;
        QString text;
        std::string upToLine;
        bool openedEmptyLine = false;
    };
    std::optional<PendingReturn> pendingReturn_;
    quint64 textGeneration_ = 0;  // the text last asked for; older ones are dropped
    bool loading_ = false;
    bool loadingLocks_ = false;  // the view is read-only until the long text is in
    bool refused_ = false;
    std::optional<QString> fileRefusal_;    // the list file was not loaded
    std::optional<QString> importRefusal_;  // the last import was refused
};

// The panel with the logic of the given editor case; none for other cases.
QWidget* makeTextEditorPanel(Panel panel, PanelEnvironment& env, QWidget* parent = nullptr);

}  // namespace zt::ui
