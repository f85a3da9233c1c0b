#include "interface/panels/texteditor/TextEditorPanel.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTextBlock>
#include <QTextCursor>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "interface/controls/base/Buttons.h"
#include "interface/panels/texteditor/EditorLogics.h"

namespace zt::ui {

void ListTextView::keyPressEvent(QKeyEvent* event) {
    const bool newline = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!newline || !onNewline) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // The break goes in before the list is sent: the store answers at once and
    // may rewrite the whole text, and a break put in after that would land
    // wherever the old cursor offset falls in the new text.
    const QString before = toPlainText();
    const QTextBlock line = document()->findBlock(textCursor().selectionStart());
    const QString upToLine = before.left(line.position() + line.length() - 1);
    QPlainTextEdit::keyPressEvent(event);
    onNewline(before.toStdString(), upToLine.toStdString());
}

TextEditorPanel::TextEditorPanel(PanelEnvironment& env, QWidget* parent) : QWidget(parent), env_(env) {
    setObjectName("textEditor");
    descriptionTitle_ = new QLabel(this);
    descriptionTitle_->setObjectName("descriptionTitle");
    QFont titleFont = descriptionTitle_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    descriptionTitle_->setFont(titleFont);

    refusalLine_ = new QLabel(this);
    refusalLine_->setObjectName("refusalLine");
    refusalLine_->setTextFormat(Qt::PlainText);
    refusalLine_->hide();

    textEditor_ = new ListTextView(this);
    textEditor_->setObjectName("textEditorView");
    textEditor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    textEditor_->onNewline = [this](const std::string& text, const std::string& upToLine) {
        if (!logic_) return;
        pendingReturn_ = PendingReturn{QString::fromStdString(text), textEditor_->toPlainText(), upToLine,
                                       textEditor_->textCursor().block().length() == 1};
        logic_->update(text);
    };

    reloadButton_ = new QPushButton(tr("Help"), this);
    reloadButton_->setObjectName("reloadButton");
    importButton_ = new QPushButton(tr("Import GEDCOM File…"), this);
    importButton_->setObjectName("importButton");
    saveButton_ = new QPushButton(tr("Save"), this);
    saveButton_->setObjectName("saveButton");
    saveButton_->setDefault(false);
    // An on/off setting: the button stays down while it is on.
    switchButton_ = new ZVButton(this);
    switchButton_->setCheckable(true);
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
    layout->addWidget(refusalLine_);
    layout->addWidget(textEditor_, 1);
    layout->addLayout(buttons);

    connect(saveButton_, &QPushButton::clicked, this, [this] { saveDidClick(); });
    connect(reloadButton_, &QPushButton::clicked, this, [this] { reloadDidClick(); });
    connect(importButton_, &QPushButton::clicked, this, [this] { importDidClick(); });
    connect(switchButton_, &QPushButton::clicked, this, [this](bool checked) { switchDidClick(checked); });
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
    ++textGeneration_;  // a long text still being laid out is not wanted now
    pendingReturn_.reset();
    setLoading(false);
    textEditor_->setPlainText(QString());
    importRefusal_.reset();
    showRefusalLine();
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
    switchButton_->setTitle(QString::fromStdString(title));
    switchButton_->show();
}

void TextEditorPanel::setText(const std::string& text) {
    const QString value = QString::fromStdString(text);
    const QString current = textEditor_->toPlainText();
    // The list sent at Return, back as the writer's text.
    auto pending = std::exchange(pendingReturn_, std::nullopt);
    if (value == current) return;
    const quint64 generation = ++textGeneration_;
    const int position = textEditor_->textCursor().position();
    if (value.size() < kLargeText) {
        setLoading(false);
        textEditor_->setPlainText(value);
        showAnswer(current, position, pending);
        return;
    }
    // Filling a text document takes microseconds a line: a long list is laid
    // into a document of its own on a worker, which the view then takes over.
    // Typing goes on meanwhile after a Return, and is kept when it comes.
    setLoading(true, pending.has_value());
    QPointer<TextEditorPanel> panel(this);
    QThread* main = thread();
    const QFont font = textEditor_->document()->defaultFont();
    QThreadPool::globalInstance()->start([panel, main, font, value, generation, pending] {
        auto* document = new QTextDocument;
        document->setDefaultFont(font);
        document->setDocumentLayout(new QPlainTextDocumentLayout(document));
        document->setPlainText(value);
        document->moveToThread(main);
        // The panel is asked after only on the main thread, where it dies.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [panel, document, generation, pending] {
                if (!panel || panel->textGeneration_ != generation) {
                    delete document;
                    return;
                }
                panel->takeDocument(document, pending);
            },
            Qt::QueuedConnection);
    });
}

void TextEditorPanel::takeDocument(QTextDocument* document, const std::optional<PendingReturn>& pending) {
    const QString before = textEditor_->toPlainText();
    const int position = textEditor_->textCursor().position();
    // The view deletes its first document itself; those it took are the panel's.
    QPointer<QTextDocument> old = textEditor_->document();
    document->setParent(textEditor_);
    textEditor_->setDocument(document);
    if (old && old->parent() == textEditor_) old->deleteLater();
    setLoading(false);
    showAnswer(before, position, pending);
}

namespace {

// How long the run of whole lines is that both texts begin with.
qsizetype wholeLinesInCommon(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype lines = 0;
    for (qsizetype i = 0; i < n && a[i] == b[i]; ++i) {
        if (a[i] == QLatin1Char('\n')) lines = i + 1;
    }
    return lines;
}

}  // namespace

void TextEditorPanel::showAnswer(const QString& before, int position, const std::optional<PendingReturn>& pending) {
    if (!pending || !logic_ || before == pending->text) {
        placeCursor(position, pending);
        return;
    }
    // Keys came in after the Return: the list answers the text sent then, so
    // it replaces only the whole lines that the sent text, the text at the
    // Return and the text now all begin with; the rest stays as typed.
    QString sent = pending->sent;
    if (!sent.isEmpty() && !sent.endsWith(QLatin1Char('\n'))) sent += QLatin1Char('\n');
    const qsizetype head =
        std::min(wholeLinesInCommon(sent, pending->text), wholeLinesInCommon(pending->text, before));
    const int entries = static_cast<int>(logic_->entryCount(before.left(head).toStdString()));
    QTextDocument* document = textEditor_->document();
    const QTextBlock next = document->findBlockByNumber(entries);
    QTextCursor tail(document);
    if (next.isValid()) tail.setPosition(next.position());
    else tail.movePosition(QTextCursor::End);
    const int start = tail.position();
    tail.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    tail.insertText(before.mid(head));
    QTextCursor cursor = textEditor_->textCursor();
    cursor.setPosition(position >= head ? start + position - static_cast<int>(head)
                                        : std::min(position, document->characterCount() - 1));
    textEditor_->setTextCursor(cursor);
}

void TextEditorPanel::placeCursor(int position, const std::optional<PendingReturn>& pending) {
    QTextCursor cursor = textEditor_->textCursor();
    if (pending && logic_) {
        // One line a kept entry: the next line starts after as many entries as
        // the text up to the finished line gives, whatever their new length.
        const int entries = static_cast<int>(logic_->entryCount(pending->upToLine));
        const QTextBlock next = textEditor_->document()->findBlockByNumber(entries);
        if (next.isValid()) {
            cursor.setPosition(next.position());
            // The empty line the Return opened before other entries stays, or
            // the next typing would join the entry after it.
            if (pending->openedEmptyLine && next.length() > 1) {
                cursor.insertText(QStringLiteral("\n"));
                cursor.movePosition(QTextCursor::PreviousCharacter);
            }
        } else {
            cursor.movePosition(QTextCursor::End);
        }
    } else {
        // Any other change keeps the cursor where it was, or typing would go
        // in at the top.
        cursor.setPosition(std::min(position, textEditor_->document()->characterCount() - 1));
    }
    textEditor_->setTextCursor(cursor);
}

void TextEditorPanel::setLoading(bool loading, bool editable) {
    loading_ = loading;
    // Nothing is typed into a text about to be replaced as a whole.
    loadingLocks_ = loading && !editable;
    textEditor_->setReadOnly(loadingLocks_ || refused_);
}

std::string TextEditorPanel::text() const { return textEditor_->toPlainText().toStdString(); }

void TextEditorPanel::setTitle(const std::string& title) { descriptionTitle_->setText(QString::fromStdString(title)); }

void TextEditorPanel::showImportButton() { importButton_->show(); }

void TextEditorPanel::showRefusal(const std::optional<std::string>& line) {
    fileRefusal_ = line ? std::optional(QString::fromStdString(*line)) : std::nullopt;
    showRefusalLine();
    // What is shown is not the file: saving it would write over the file.
    refused_ = line.has_value();
    textEditor_->setReadOnly(loadingLocks_ || refused_);
    saveButton_->setEnabled(!line);
    importButton_->setEnabled(!line);
}

void TextEditorPanel::showImportRefusal(const std::optional<std::string>& line) {
    importRefusal_ = line ? std::optional(QString::fromStdString(*line)) : std::nullopt;
    showRefusalLine();
}

void TextEditorPanel::showRefusalLine() {
    // A list file that was not loaded matters more than a refused import.
    const std::optional<QString>& line = fileRefusal_ ? fileRefusal_ : importRefusal_;
    refusalLine_->setText(line.value_or(QString()));
    refusalLine_->setVisible(line.has_value());
}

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
