/*
 * A compact tagging panel: the user types a sentence, Return or Recognize sends it to be parsed,
 * and the store's answer fills three value labels and three pop-ups of recent values. A store
 * subscription skips states whose active data and settings equal the last ones seen and posts the
 * rest to be drawn after the current event. showDescribedText uses the queue of sent texts so that
 * answers to earlier sends do not overwrite what was typed since. Clicking a label or picking a
 * pop-up row sends a reuse choice, and Apply asks for the parsed description to be applied.
 */
#include "interface/panels/languagetagging/LanguageTaggingPanel.h"

#include <algorithm>
#include <utility>

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "interface/controls/base/Colors.h"
#include "interface/panels/languagetagging/ImageOperations.h"

namespace zt::ui {

void TaggingTextView::keyPressEvent(QKeyEvent* event) {
    // Only a bare Return or Enter sends the text; with any modifier held, the key falls through to
    // the edit, so Shift+Return still breaks the line.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier))) {
        if (onReturn) onReturn();
        event->accept();  // no line break
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ValueLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A click counts only when the left button is released inside the label, so dragging out of it
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) onClick(value);
}

LanguageTaggingPanel::LanguageTaggingPanel(PanelEnvironment& env, QWidget* parent) : QWidget(parent), env_(env) {
    setObjectName("languageTagging");

    // One chevron is drawn and tinted twice: fillPopup gives blue to a pop-up with more than one
    // item and gray otherwise.
    const QImage chevron = chevronBottom(16);
    blueChevron_ = tinted(chevron, namedColor("MainTextBlue", QColor(Qt::blue)));
    grayChevron_ = tinted(chevron, namedColor("MainTextDark", QColor(Qt::gray)));

    taggingTextView_ = new TaggingTextView(this);
    taggingTextView_->setObjectName("taggingTextView");
    QFont textFont = taggingTextView_->font();
    textFont.setPointSize(24);
    taggingTextView_->setFont(textFont);
    taggingTextView_->setPlaceholderText(tr("Who, where, when…"));
    // At least one line of the 24-point font plus padding.
    taggingTextView_->setMinimumHeight(QFontMetrics(textFont).height() + 12);
    taggingTextView_->onReturn = [this] { post([this] { sendForRecognition(); }); };

    recognizeButton_ = new QPushButton(tr("Recognize"), this);
    recognizeButton_->setObjectName("recognizeButton");
    applyButton_ = new QPushButton(tr("Apply"), this);
    applyButton_->setObjectName("applyButton");

    auto makeField = [this](TaggingValue value, const char* name) {
        auto* label = new ValueLabel(value, this);
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText);  // recognised text is never markup
        label->setMinimumWidth(80);
        label->setMinimumHeight(label->fontMetrics().height() + 6);
        label->setFrameShape(QFrame::StyledPanel);
        label->setCursor(Qt::PointingHandCursor);
        label->setToolTip(tr("Click to use the recognised value"));
        label->onClick = [this](TaggingValue v) { clickLabel(v); };
        return label;
    };
    dateField_ = makeField(TaggingValue::date, "dateField");
    locationField_ = makeField(TaggingValue::place, "locationField");
    peopleField_ = makeField(TaggingValue::people, "peopleField");

    auto makePopup = [this](TaggingValue value, const char* name) {
        auto* popup = new QComboBox(this);
        popup->setObjectName(name);
        popup->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        popup->setMinimumContentsLength(8);
        // `activated` is emitted only for a user's choice, so the programmatic fills in fillPopup
        // do not send reuse choices.
        connect(popup, &QComboBox::activated, this, [this, value](int index) { updateValue(value, index); });
        return popup;
    };
    popupDates_ = makePopup(TaggingValue::date, "popupDates");
    popupLocations_ = makePopup(TaggingValue::place, "popupLocations");
    popupPeople_ = makePopup(TaggingValue::people, "popupPeople");

    // Compact enough for the bottom of the gallery: the sentence on top, then
    // each value with its recent-values pop-up side by side, the buttons last.
    auto* values = new QHBoxLayout;
    for (auto [field, popup] : {std::pair{dateField_, popupDates_}, std::pair{locationField_, popupLocations_},
                                std::pair{peopleField_, popupPeople_}}) {
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(popup);
        column->addWidget(field);
        values->addLayout(column, 1);
    }
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(2);
    buttons->addWidget(recognizeButton_);
    buttons->addWidget(applyButton_);
    values->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);
    layout->addWidget(taggingTextView_, 1);
    layout->addLayout(values);

    connect(recognizeButton_, &QPushButton::clicked, this, [this] { recognizeDidClick(); });
    connect(applyButton_, &QPushButton::clicked, this, [this] { applyDidClick(); });

    // Drawn once from no data so the pop-ups, labels and buttons have a defined state before any
    // store state arrives.
    clearInput();
    render(nullptr, nullptr, 0);
    if (env_.dataStore) {
        disposeBag_ << env_.dataStore->subscribe([this](const DataState& state) {
            // Only a change in the active data or the settings redraws; any other store change is
            // ignored here.
            if (state.active == drawnActive_ && state.settings == drawnSettings_) return;
            drawnActive_ = state.active;
            drawnSettings_ = state.settings;
            // Only the three values the drawing needs are copied into the posted work.
            DescribeDataRef describe = state.active->describe;
            RecentTagsRef recent = state.settings->recentTags;
            const std::size_t selected = state.active->galleryItems.size();
            post([this, describe, recent, selected] {
                describe_ = describe;
                render(describe, recent, selected);
            });
        });
    }
}

void LanguageTaggingPanel::post(std::function<void()> work) {
    // After the current event; skipped when the panel is gone by then.
    QPointer<LanguageTaggingPanel> self(this);
    // The QPointer goes null when the panel is destroyed, so queued work is dropped instead of
    // touching a deleted panel.
    auto guarded = [self, work = std::move(work)] {
        if (self) work();
    };
    if (env_.mainQueue) {
        env_.mainQueue->post(std::move(guarded));
    } else {
        // Without a main queue, a zero-time single shot on this panel runs the work on a later
        // pass of the event loop.
        QTimer::singleShot(0, this, std::move(guarded));
    }
}

void LanguageTaggingPanel::clearInput() {
    taggingTextView_->setPlainText(QString());
    dateField_->clear();
    locationField_->clear();
    peopleField_->clear();
}

void LanguageTaggingPanel::fillPopup(QComboBox* popup, const std::vector<std::string>& items) {
    // Blocking signals keeps clear, addItem and setCurrentIndex from reporting index changes
    // during the fill.
    const QSignalBlocker guard(popup);
    popup->clear();
    for (const auto& item : items) popup->addItem(QString::fromStdString(item));
    const QImage& chevron = popup->count() > 1 ? blueChevron_ : grayChevron_;
    // Only the first, shown item carries the chevron.
    popup->setItemIcon(0, QIcon(QPixmap::fromImage(chevron)));
    popup->setCurrentIndex(0);
}

void LanguageTaggingPanel::render(const DescribeDataRef& describe, const RecentTagsRef& recent,
                                  std::size_t selectedCount) {
    // Null refs reach renderTagging as null pointers, as in the constructor's first render.
    const TaggingView view = renderTagging(describe.get(), recent.get(), selectedCount);
    fillPopup(popupPeople_, view.peopleItems);
    fillPopup(popupLocations_, view.placeItems);
    fillPopup(popupDates_, view.dateItems);
    // Kept for updateValue, which turns a pop-up row into a reuse index with it.
    placeIndexes_ = view.placeIndexes;
    recognizeButton_->setEnabled(view.buttonsEnabled);
    applyButton_->setEnabled(view.buttonsEnabled);

    // A result without text gives an empty string; showDescribedText decides whether the box takes
    // it.
    showDescribedText(describe, QString::fromStdString(view.text.value_or("")));
    dateField_->setText(QString::fromStdString(view.dateField));
    locationField_->setText(QString::fromStdString(view.locationField));
    peopleField_->setText(QString::fromStdString(view.peopleField));
}

void LanguageTaggingPanel::showDescribedText(const DescribeDataRef& describe, const QString& text) {
    // The box holds what the user typed; a state gives it a text only when its
    // recognition result is new, and never when that result answers text the
    // box sent: the box showed that text then, and what was typed after it stays.
    if (describe == drawnDescribe_) return;
    // Set before any return, so the same result is never considered twice; describedText_ keeps
    // the previous result's text for the same-sentence check below.
    drawnDescribe_ = describe;
    const QString described = std::exchange(describedText_, text);
    const auto sent = std::find(sentTexts_.begin(), sentTexts_.end(), text);
    if (sent != sentTexts_.end()) {
        // Answers come in order, so all sends up to and including this text are settled and
        // removed: with [a, b, c] sent, an answer to b leaves [c], and the box keeps what was
        // typed.
        sentTexts_.erase(sentTexts_.begin(), sent + 1);
        return;
    }
    if (!describe && !sentTexts_.empty()) {
        // Nothing recognised in the oldest text sent: the box empties only
        // when it still shows just that text and nothing else is awaited.
        const QString failed = sentTexts_.front();
        sentTexts_.pop_front();
        // With [a] sent and nothing recognised, the box takes the state's text only if it still
        // shows exactly a; if the user typed on, or b is also awaited, it is left alone.
        if (!sentTexts_.empty() || taggingTextView_->toPlainText() != failed) return;
    } else if (text == described) {
        return;  // new values for the same sentence
    }
    // Setting the same text again would move the cursor and clear the undo history for nothing.
    if (taggingTextView_->toPlainText() == text) return;
    // Blocked so listeners to the box's change signals do not see this programmatic change.
    const QSignalBlocker guard(taggingTextView_);
    taggingTextView_->setPlainText(text);
    // The cursor goes to the end so further typing continues the sentence.
    taggingTextView_->moveCursor(QTextCursor::End);
}

void LanguageTaggingPanel::sendForRecognition() {
    const QString text = taggingTextView_->toPlainText();
    // Answers come back in order; only the last few can still be awaited.
    if (sentTexts_.size() >= 16) sentTexts_.pop_front();
    sentTexts_.push_back(text);
    // The text is recorded before the action is performed; toStdString hands it over as UTF-8.
    env_.perform(UserAction::tagging{TaggingUserAction::parseDescription{text.toStdString()}});
}

void LanguageTaggingPanel::recognizeDidClick() {
    sendForRecognition();
    env_.trackEvent("NLT_Recognize");
}

void LanguageTaggingPanel::applyDidClick() {
    env_.perform(UserAction::tagging{TaggingUserAction::applyDescription{}});
    env_.trackEvent("NLT_ApplyRecognized");
}

// A label click sends -1 for its value instead of an index from a pop-up row.
void LanguageTaggingPanel::clickLabel(TaggingValue value) { sendReused(value, -1); }

void LanguageTaggingPanel::updateValue(TaggingValue value, int itemIndex) {
    // The row is mapped with the placeIndexes_ of the last render; when no index comes back,
    // nothing is sent.
    auto index = reusedIndexForChoice(value, itemIndex, placeIndexes_);
    if (!index) return;
    sendReused(value, index);
}

void LanguageTaggingPanel::sendReused(TaggingValue value, std::optional<int> index) {
    // Value-initialised, so only the chosen value's field is set and the other two keep their
    // defaults.
    TaggingUserAction::selectReusedDataForDescription select{};
    switch (value) {
    case TaggingValue::date: select.date = index; break;
    case TaggingValue::place: select.place = index; break;
    case TaggingValue::people: select.names = index; break;
    }
    env_.perform(UserAction::tagging{select});
}

}  // namespace zt::ui
