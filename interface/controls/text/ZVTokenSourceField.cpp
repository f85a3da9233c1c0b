/*
 * Builds the token field from painted chips and a frameless line edit held in a flow layout, with
 * the input always as the layout's last item. Typing goes through inputEdited, which splits off
 * the text before the last comma and asks the owner's completion function for names. Return,
 * leaving the field and a chosen completion go through tokenizeInput or addTokens. Each change the
 * user makes to tokens_ ends in userDidEdit, which marks the field as modified, rebuilds every
 * chip through applyStyle and emits tokensEdited. setSource and setObjectValue set provenance and
 * value from outside without marking an edit.
 */
#include "interface/controls/text/ZVTokenSourceField.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QListView>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStringListModel>
#include <QTimer>

#include "interface/controls/text/FlowLayout.h"
#include "interface/controls/text/ZVTextField.h"

namespace zt::ui {

// Drops characters of the Unicode control category, which includes tab, line feed and carriage
// return. It also drops the line and paragraph separators, which are not in that category. For
// example "a\tb" gives "ab"; other characters keep their order.
QString stripControlCharacters(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control) continue;
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) continue;
        out.append(c);
    }
    return out;
}

// One token: its text and a small cross that removes it. Takes no focus, so
// clicking it keeps the typing in the input.
class TokenChip final : public QWidget {
public:
    // The style is fixed when the chip is made, so a change of style is shown by rebuilding all
    // chips in rebuildChips, not by updating this one.
    TokenChip(const QString& text, ZVTokenSourceField::TokenStyle style, std::function<void(TokenChip*)> remove,
              QWidget* parent)
        : QWidget(parent), text_(text), style_(style), remove_(std::move(remove)) {
        setFocusPolicy(Qt::NoFocus);
        setObjectName("token");
        setToolTip(plainToolTip(text));
        setCursor(Qt::ArrowCursor);
    }
    const QString& text() const { return text_; }

    QSize sizeHint() const override {
        const QFontMetrics m(font());
        // The width is the text plus three paddings (left, between the text and the cross, right),
        // the cross and 2. With a 13-pixel font height the cross is max(6, 13/3 = 4) = 6.
        return QSize(m.horizontalAdvance(text_) + kPad * 3 + crossSide() + 2, lineHeight(m));
    }
    // The font height plus six pixels. fitInput gives the input the same height, so the input
    // lines up with the chips.
    static int lineHeight(const QFontMetrics& metrics) { return metrics.height() + 6; }

protected:
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        // A font inherited from the field, such as bold switched in applyStyle, changes the size
        // hint, so the layout must measure the chip again.
        if (event->type() == QEvent::FontChange) updateGeometry();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::Text);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Chips for user values are filled with the text colour at 15% opacity and outlined in the
        // text colour. All other chips get only an outline in the palette's mid colour.
        if (style_ == ZVTokenSourceField::TokenStyle::squared) {
            QColor fill = ink;
            fill.setAlphaF(0.15);
            p.setBrush(fill);
            p.setPen(QPen(ink, 1));
        } else {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(palette().color(QPalette::Mid), 1));
        }
        p.drawRoundedRect(box, 3, 3);
        p.setPen(ink);
        const QRect textRect = rect().adjusted(kPad, 0, -(kPad * 2 + crossSide()), 0);
        // Text longer than the room left of the cross ends in an ellipsis instead of running under
        // the cross.
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(text_, Qt::ElideRight, textRect.width()));
        const QRectF cross = crossRect();
        p.setPen(QPen(palette().color(QPalette::PlaceholderText), 1.2));
        p.drawLine(cross.topLeft(), cross.bottomRight());
        p.drawLine(cross.topRight(), cross.bottomLeft());
    }

    void mousePressEvent(QMouseEvent* event) override {
        // The hit area is the cross grown by 3 pixels each way, so a 6-pixel cross takes clicks
        // over 12 by 12. The callback rebuilds the chips, which only schedules this chip for
        // deletion, so the chip still exists when the callback returns.
        if (event->button() == Qt::LeftButton && crossRect().adjusted(-3, -3, 3, 3).contains(event->position()) && remove_) {
            remove_(this);
            return;
        }
        QWidget::mousePressEvent(event);
    }

private:
    static constexpr int kPad = 5;
    // A third of the font height, but at least 6 pixels.
    int crossSide() const { return std::max(6, fontMetrics().height() / 3); }
    QRectF crossRect() const {
        const int side = crossSide();
        // Right-aligned inside the padding and centred vertically.
        return QRectF(width() - kPad - side, (height() - side) / 2.0, side, side);
    }

    QString text_;
    ZVTokenSourceField::TokenStyle style_;
    std::function<void(TokenChip*)> remove_;
};

// The typing part of the field. Pasting adds nothing: tokens come from typing
// and completion only.
class TokenInput final : public QLineEdit {
public:
    explicit TokenInput(QWidget* parent) : QLineEdit(parent) {
        setFrame(false);
        setAcceptDrops(false);
        setObjectName("tokenInput");
    }
    std::function<void()> onBackspaceWhenEmpty;
    std::function<void()> onReturn;
    std::function<void()> onLeave;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // The paste shortcut is consumed with no effect. The context menu below and the refused
        // drops in the constructor close the other ways in.
        if (event->matches(QKeySequence::Paste)) return;
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onReturn) {
            // A completion list open on Return is the completer's to handle.
            if (completer() && completer()->popup() && completer()->popup()->isVisible()) {
                QLineEdit::keyPressEvent(event);
                return;
            }
            onReturn();
            return;
        }
        // Only an empty input removes a chip; when there is text, Backspace edits the text as
        // usual.
        if (event->key() == Qt::Key_Backspace && text().isEmpty() && onBackspaceWhenEmpty) {
            onBackspaceWhenEmpty();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        std::unique_ptr<QMenu> menu(createStandardContextMenu());
        for (QAction* action : menu->actions()) {
            // The standard menu's paste entry is found by its object name and only disabled, so
            // the rest of the menu stays as it is.
            if (action->objectName() == QLatin1String("edit-paste")) action->setEnabled(false);
        }
        menu->exec(event->globalPos());
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        // When the focus goes to a popup (the completion list) or to another window, the typed
        // text stays untyped-out in the input; any other loss of focus turns it into tokens
        // through onLeave.
        if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
        if (onLeave) onLeave();
    }
};

// The frame accepts focus but hands it to the input through the focus proxy, so clicking or
// tabbing to the field puts the caret in the input.
ZVTokenSourceField::ZVTokenSourceField(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setFocusPolicy(Qt::StrongFocus);
    // The input is the only item added here and stays last: rebuildChips inserts chips before it
    // and removes everything but it.
    flow_ = new FlowLayout(this, 4);
    flow_->setContentsMargins(4, 3, 4, 3);
    input_ = new TokenInput(this);
    flow_->addWidget(input_);
    setFocusProxy(input_);

    completionModel_ = new QStringListModel(this);
    completer_ = new QCompleter(completionModel_, this);
    // Unfiltered mode shows whatever inputEdited puts into the model, because the owner's function
    // has already chosen the names for the typed text.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    // Rows of one height: the popup never measures them one by one.
    if (auto* rows = qobject_cast<QListView*>(completer_->popup())) rows->setUniformItemSizes(true);
    input_->setCompleter(completer_);
    // The completer writes the chosen text into the input after its signal;
    // turn it into a token once that is done.
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& text) {
                QTimer::singleShot(0, this, [this, text] {
                    input_->clear();
                    addTokens({text});
                });
            });

    connect(input_, &QLineEdit::textEdited, this, &ZVTokenSourceField::inputEdited);
    connect(input_, &QLineEdit::textChanged, this, [this] { fitInput(); });
    // Return and leaving both tokenize before editingEnded is emitted, so listeners see the final
    // tokens.
    input_->onReturn = [this] {
        tokenizeInput();
        emit editingEnded();
    };
    input_->onLeave = [this] {
        tokenizeInput();
        emit editingEnded();
    };
    input_->onBackspaceWhenEmpty = [this] {
        // Takes the same path as clicking the cross on the last chip.
        if (!tokens_.isEmpty()) removeToken(static_cast<int>(tokens_.size()) - 1);
    };
    // Brings the font and chips into line with the plain-squared start state. savedColor_ is still
    // invalid here, so the palette's text colour is left as it is.
    applyStyle(TokenStyle::plainSquared, false, savedColor_);
}

QLineEdit* ZVTokenSourceField::input() const { return input_; }

void ZVTokenSourceField::paintEvent(QPaintEvent* event) {
    // Painted here rather than filled by the widget system, which leaves the
    // field black when it is drawn through an opacity effect.
    QPainter(this).fillRect(rect(), palette().brush(QPalette::Base));
    QFrame::paintEvent(event);
}

void ZVTokenSourceField::setSavedColor(const QColor& color) {
    savedColor_ = color;
    // The colour is applied at once only while the field shows file values (outlined chips,
    // regular font). In any other state the new colour waits for the next setSource(file).
    if (savedColor_.isValid() && style_ == TokenStyle::plainSquared && !isBold()) applyStyle(style_, false, color);
}

QColor ZVTokenSourceField::textColor() const { return palette().color(QPalette::Text); }

// Bold is set on the frame's font, which the chips and the input inherit. The text colour changes
// only for a valid colour. All chips are then rebuilt, because each chip fixes its style when it
// is made.
void ZVTokenSourceField::applyStyle(TokenStyle style, bool bold, const QColor& color) {
    style_ = style;
    QFont f = font();
    f.setBold(bold);
    setFont(f);
    if (color.isValid()) {
        QPalette p = palette();
        p.setColor(QPalette::Text, color);
        setPalette(p);
    }
    rebuildChips();
}

// Any value other than file or user, including none, gives outlined chips in bold with the
// modified colour.
void ZVTokenSourceField::setSource(std::optional<DataSource> source) {
    if (source == DataSource::file) {
        applyStyle(TokenStyle::plainSquared, false, savedColor_);
    } else if (source == DataSource::user) {
        applyStyle(TokenStyle::squared, true, modifiedColor_);
    } else {
        applyStyle(TokenStyle::plainSquared, true, modifiedColor_);
    }
}

void ZVTokenSourceField::setTokens(const std::optional<std::vector<std::string>>& tokens, DataSource source) {
    setSource(source);
    setObjectValue(tokens);
}

std::optional<std::vector<std::string>> ZVTokenSourceField::objectValue() const {
    // hasValue_ tells none apart from an empty list. An empty vector set here comes back empty,
    // and nullopt comes back as nullopt until userDidEdit runs.
    if (!hasValue_) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(tokens_.size());
    for (const QString& token : tokens_) out.push_back(token.toStdString());
    return out;
}

void ZVTokenSourceField::setObjectValue(const std::optional<std::vector<std::string>>& tokens) {
    hasValue_ = tokens.has_value();
    // Setting the value from outside discards half-typed text and skips userDidEdit, so the style
    // and tokensEdited are left alone.
    tokens_.clear();
    if (tokens) {
        for (const std::string& token : *tokens) tokens_.append(QString::fromStdString(token));
    }
    input_->clear();
    rebuildChips();
}

void ZVTokenSourceField::userDidEdit() {
    // Any edit turns a none value into a list, even an empty one, and shows the field as modified
    // by the user.
    hasValue_ = true;
    applyStyle(TokenStyle::squared, true, modifiedColor_);
    emit tokensEdited();
}

ZVTokenSourceField::~ZVTokenSourceField() {
    // The input loses the focus while the children go: typed text must not
    // turn into chips in a layout that is half gone.
    input_->onLeave = nullptr;
    input_->onReturn = nullptr;
}

void ZVTokenSourceField::inputEdited(const QString& text) {
    // Suppose "Ann,Bo,Ca" is typed. The text before the last comma, "Ann,Bo", gives two tokens and
    // "Ca" stays in the input; ",," alone adds nothing, as empty pieces are skipped. setText does
    // not emit textEdited, so this does not re-enter.
    const int comma = text.lastIndexOf(QLatin1Char(','));
    if (comma >= 0) {
        // Every piece before the last comma is finished; the rest is still typed.
        const QStringList finished = text.left(comma).split(QLatin1Char(','), Qt::SkipEmptyParts);
        input_->setText(text.mid(comma + 1));
        addTokens(finished);
    }
    // Runs even without a comma, so every keystroke marks the field as modified and emits
    // tokensEdited.
    userDidEdit();
    const QString typed = input_->text();
    QStringList offered;
    // The index passed is the current count of tokens, which is the position the new token would
    // take.
    if (!typed.isEmpty() && completions_) offered = completions_(typed, static_cast<int>(tokens_.size()));
    completionModel_->setStringList(offered);
    if (offered.isEmpty()) {
        if (completer_->popup()) completer_->popup()->hide();
    } else {
        completer_->complete();
    }
}

void ZVTokenSourceField::tokenizeInput() {
    const QString typed = input_->text();
    // Whitespace-only text is thrown away. Anything else is split on commas, so "Ann,,Bo" gives
    // two tokens.
    if (typed.trimmed().isEmpty()) {
        input_->clear();
        return;
    }
    input_->clear();
    addTokens(typed.split(QLatin1Char(','), Qt::SkipEmptyParts));
}

void ZVTokenSourceField::addTokens(const QStringList& texts) {
    QStringList cleaned;
    for (const QString& text : texts) {
        const QString name = stripControlCharacters(text);
        // Pieces that are blank after stripping are dropped, but the rest keep their spaces: "
        // Ann" stays " Ann".
        if (!name.trimmed().isEmpty()) cleaned.append(name);
    }
    if (cleaned.isEmpty()) return;
    const int index = static_cast<int>(tokens_.size());
    // The owner's function may replace, reorder or drop the batch. Its result is stripped again,
    // since it can hold new text, and only empty results are skipped.
    const QStringList added = shouldAdd_ ? shouldAdd_(cleaned, index) : cleaned;
    for (const QString& text : added) {
        const QString name = stripControlCharacters(text);
        if (!name.isEmpty()) tokens_.append(name);
    }
    // Reached even when the owner's function returns nothing, so the field still turns modified.
    userDidEdit();
}

void ZVTokenSourceField::removeToken(int index) {
    // An index out of range is ignored without marking an edit.
    if (index < 0 || index >= tokens_.size()) return;
    tokens_.removeAt(index);
    userDidEdit();
    // The focus goes back to the input, since chips take none.
    input_->setFocus(Qt::OtherFocusReason);
}

void ZVTokenSourceField::fitInput() {
    // The input follows the last token on its line and needs only the room
    // of what is typed in it: the field takes another line when the tokens or
    // the typed name need one, never for an empty caret.
    const QString typed = input_->text();
    // An empty input asks for no width, so it can share the last chip's line. Text asks for its
    // advance plus one average character and 6 pixels, e.g. 40 + 7 + 6 = 53.
    flow_->setLastItemMinimumWidth(
        typed.isEmpty() ? 0 : input_->fontMetrics().horizontalAdvance(typed) + input_->fontMetrics().averageCharWidth() + 6);
    // As tall as a token, so the first token does not make the line taller.
    input_->setMinimumHeight(TokenChip::lineHeight(input_->fontMetrics()));
    updateGeometry();
}

void ZVTokenSourceField::rebuildChips() {
    // Takes every item but the last (the input) from the front. Chips are hidden now so they
    // vanish at once, and deleted later.
    while (flow_->count() > 1) {
        QLayoutItem* item = flow_->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Chips are deleted later, so a chip may remove itself from its own click.
    auto remove = [this](TokenChip* chip) {
        // Finds the chip by its position in the layout. That position equals its token index,
        // because chips are inserted in token order before the input.
        for (int k = 0; k < flow_->count() - 1; ++k) {
            if (flow_->itemAt(k)->widget() == chip) {
                removeToken(k);
                return;
            }
        }
    };
    for (int i = 0; i < tokens_.size(); ++i) {
        auto* chip = new TokenChip(tokens_.at(i), style_, remove, this);
        flow_->insertWidget(i, chip);
        chip->show();
    }
    // Refits the input's width and height after the chips change.
    fitInput();
}

}  // namespace zt::ui
