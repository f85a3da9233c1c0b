#pragma once
// The callout under a map's pin: a name for the place and a button to apply
// it. While the pin's place is being looked up, both are disabled.
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <optional>
#include <string>

namespace zt::ui {

class LocationCalloutPanelDelegate {
public:
    virtual ~LocationCalloutPanelDelegate() = default;
    virtual void didApply(const std::string& name) = 0;
};

class LocationCalloutPanel final : public QWidget {
    Q_OBJECT
public:
    explicit LocationCalloutPanel(QWidget* parent = nullptr);

    const std::optional<std::string>& locationTitle() const { return locationTitle_; }
    void setLocationTitle(std::optional<std::string> title);
    LocationCalloutPanelDelegate* delegate = nullptr;  // not owned
    bool geocoding = false;

    QLineEdit* textField() const { return textField_; }
    QPushButton* applyButton() const { return applyButton_; }

    void didClickApply();
    // The text field and the apply button are enabled exactly when not geocoding.
    void updateGeocodingState();

private:
    std::optional<std::string> locationTitle_;
    QLineEdit* textField_;
    QPushButton* applyButton_;
};

}  // namespace zt::ui
