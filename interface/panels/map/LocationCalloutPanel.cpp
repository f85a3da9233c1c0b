/*
 * Builds the callout shown under a map pin: a caption, a name field and a default Apply button, in
 * a column that stretches centre vertically. Both the Apply button and Return in the field call
 * didClickApply, which passes the field's text to the delegate unless a lookup is running. The
 * owner sets geocoding and then calls updateGeocodingState to enable or disable the controls.
 */
#include "interface/panels/map/LocationCalloutPanel.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zt::ui {

LocationCalloutPanel::LocationCalloutPanel(QWidget* parent)
    : QWidget(parent), textField_(new QLineEdit(this)), applyButton_(new QPushButton(tr("Apply"), this)) {
    setObjectName("locationCallout");
    auto* caption = new QLabel(tr("Name of this place"), this);
    caption->setObjectName("calloutCaption");
    caption->setStyleSheet("color: #555;");
    textField_->setObjectName("calloutTextField");
    textField_->setPlaceholderText(tr("Name"));
    applyButton_->setObjectName("calloutApplyButton");
    applyButton_->setDefault(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 4, 6, 4);
    column->addStretch(1);
    column->addWidget(caption);
    column->addWidget(textField_);
    column->addWidget(applyButton_, 0, Qt::AlignRight);
    column->addStretch(1);
    connect(applyButton_, &QPushButton::clicked, this, &LocationCalloutPanel::didClickApply);
    connect(textField_, &QLineEdit::returnPressed, this, &LocationCalloutPanel::didClickApply);
    // Matches the controls to the initial geocoding value of false.
    updateGeocodingState();
}

void LocationCalloutPanel::setLocationTitle(std::optional<std::string> title) {
    locationTitle_ = std::move(title);
    // Signals from the field are blocked, so setting the title is not seen as an edit; an absent
    // title empties the field.
    const QSignalBlocker blocker(textField_);
    textField_->setText(QString::fromStdString(locationTitle_.value_or("")));
}

void LocationCalloutPanel::didClickApply() {
    // geocoding is read directly, so applying is refused even before updateGeocodingState has run
    // after geocoding changed.
    if (geocoding) return;
    if (delegate) delegate->didApply(textField_->text().toStdString());
}

void LocationCalloutPanel::updateGeocodingState() {
    textField_->setEnabled(!geocoding);
    applyButton_->setEnabled(!geocoding);
}

}  // namespace zt::ui
