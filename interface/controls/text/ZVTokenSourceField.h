#pragma once
// A field of name tokens (the people of an image) that shows where its
// tokens come from, like ZVTextSourceField. Tokens are chips in a wrapping
// row followed by an input; a comma, Return or leaving the field turns the
// typed text into tokens, Backspace in the empty input removes the last one.
// The owner completes names and rewrites added tokens through two functions.
#include <QColor>
#include <QFrame>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "interface/controls/text/ZVTextSourceProtocol.h"

class QCompleter;
class QLineEdit;
class QStringListModel;

namespace zt::ui {

class FlowLayout;
class TokenChip;
class TokenInput;

// The text without control characters (line breaks, tabs): a name is one line.
QString stripControlCharacters(const QString& text);

class ZVTokenSourceField : public QFrame, public ZVTextSourceProtocol {
    Q_OBJECT
public:
    // Plain squared: outlined chips (values from the file); squared: filled
    // chips (values the user changed).
    enum class TokenStyle { squared = 3, plainSquared = 4 };

    // Completions for the text typed so far and the index the token would get.
    using CompletionsFunction = std::function<QStringList(const QString& substring, int tokenIndex)>;
    // The tokens to add in place of those about to be added at `index`.
    using ShouldAddFunction = std::function<QStringList(const QStringList& objects, int index)>;

    // Regular font, plain squared, an empty list of tokens.
    explicit ZVTokenSourceField(QWidget* parent = nullptr);
    ~ZVTokenSourceField() override;

    void setSavedColor(const QColor& color);
    void setModifiedColor(const QColor& color) { modifiedColor_ = color; }
    QColor savedColor() const { return savedColor_; }
    QColor modifiedColor() const { return modifiedColor_; }

    void setSource(std::optional<DataSource> source) override;
    // The provenance first, then the tokens (none clears the value).
    void setTokens(const std::optional<std::vector<std::string>>& tokens, DataSource source);

    // None only after the value was set to none and the user has not edited since.
    std::optional<std::vector<std::string>> objectValue() const;
    void setObjectValue(const std::optional<std::vector<std::string>>& tokens);
    QStringList tokenTexts() const { return tokens_; }

    TokenStyle tokenStyle() const { return style_; }
    QColor textColor() const;
    bool isBold() const { return font().bold(); }

    void setCompletionsFunction(CompletionsFunction function) { completions_ = std::move(function); }
    void setShouldAddFunction(ShouldAddFunction function) { shouldAdd_ = std::move(function); }

    QLineEdit* input() const;
    QCompleter* completer() const { return completer_; }

    // Turns the typed text into tokens, as a comma, Return or leaving does.
    void tokenizeInput();
    // Removes one token as the user does (a change the field shows as modified).
    void removeToken(int index);

signals:
    // The user changed the tokens or the typed text.
    void tokensEdited();
    // Return, or the focus left the field (not to its completion list).
    void editingEnded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void userDidEdit();
    void inputEdited(const QString& text);
    void addTokens(const QStringList& texts);
    void applyStyle(TokenStyle style, bool bold, const QColor& color);
    void rebuildChips();
    void fitInput();

    FlowLayout* flow_ = nullptr;
    TokenInput* input_ = nullptr;
    QCompleter* completer_ = nullptr;
    QStringListModel* completionModel_ = nullptr;
    QStringList tokens_;
    bool hasValue_ = true;
    TokenStyle style_ = TokenStyle::plainSquared;
    QColor savedColor_;
    QColor modifiedColor_;
    CompletionsFunction completions_;
    ShouldAddFunction shouldAdd_;
};

}  // namespace zt::ui
