#pragma once
// Free-text tagging: the user types one sentence about the selected photos;
// the recognised date, place and people are shown beside the recently used
// values, and applying hands them to the selected images.
#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

#include "AppLogic/Store/Subscription.h"
#include "interface/app/PanelEnvironment.h"
#include "interface/panels/languagetagging/TaggingRender.h"

class QComboBox;
class QPushButton;

namespace zt::ui {

// The sentence field: Return asks for recognition instead of a line break.
class TaggingTextView final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TaggingTextView(QWidget* parent = nullptr) : QPlainTextEdit(parent) {}
    std::function<void()> onReturn;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A value label that reports clicks.
class ValueLabel final : public QLabel {
    Q_OBJECT
public:
    ValueLabel(TaggingValue value, QWidget* parent) : QLabel(parent), value(value) {}
    const TaggingValue value;
    std::function<void(TaggingValue)> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class LanguageTaggingPanel final : public QWidget {
    Q_OBJECT
public:
    explicit LanguageTaggingPanel(PanelEnvironment& env, QWidget* parent = nullptr);

    TaggingTextView* textView() const { return taggingTextView_; }

private:
    void render(const DescribeDataRef& describe, const RecentTagsRef& recent, std::size_t selectedCount);
    void showDescribedText(const DescribeDataRef& describe, const QString& text);
    void sendForRecognition();
    void clearInput();
    void recognizeDidClick();
    void applyDidClick();
    void clickLabel(TaggingValue value);
    void updateValue(TaggingValue value, int itemIndex);
    void sendReused(TaggingValue value, std::optional<int> index);
    void post(std::function<void()> work);
    void fillPopup(QComboBox* popup, const std::vector<std::string>& items);

    PanelEnvironment& env_;
    DisposeBag disposeBag_;
    DescribeDataRef describe_;
    // The recognition result whose text the box was last given, and the texts
    // sent for recognition since, oldest first.
    DescribeDataRef drawnDescribe_;
    QString describedText_;
    std::deque<QString> sentTexts_;
    ActiveDataRef drawnActive_;
    SettingsDataRef drawnSettings_;
    std::vector<int> placeIndexes_;
    ValueLabel* dateField_;
    ValueLabel* locationField_;
    ValueLabel* peopleField_;
    QComboBox* popupDates_;
    QComboBox* popupLocations_;
    QComboBox* popupPeople_;
    QPushButton* recognizeButton_;
    QPushButton* applyButton_;
    TaggingTextView* taggingTextView_;
    QImage blueChevron_;
    QImage grayChevron_;
};

}  // namespace zt::ui
