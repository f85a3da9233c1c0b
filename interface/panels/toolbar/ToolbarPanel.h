#pragma once
// The strip of scene buttons at the top of the main window: each button asks
// for a scene (or toggles the sidebar); the panel shows which scene is active
// and whether the sidebar is shown. What is actually shown is the interface
// reducer's decision.
#include <QWidget>

#include <memory>
#include <vector>

#include "AppLogic/Store/Subscription.h"
#include "interface/app/PanelEnvironment.h"
#include "interface/controls/base/QueuedDraw.h"

class QAbstractButton;
class QToolButton;

namespace zt::ui {

// The scene button switched on for a scene; none for the gallery.
std::optional<ToolbarButton> toolbarButtonForScene(UIScene scene);
// The analytics event of a button's click.
const char* toolbarEventName(ToolbarButton button);

class ToolbarPanel final : public QWidget {
    Q_OBJECT
public:
    explicit ToolbarPanel(PanelEnvironment& environment, QWidget* parent = nullptr);
    ~ToolbarPanel() override;

    QAbstractButton* button(ToolbarButton which) const;
    // The five scene buttons, in the order relationships, people, tree, places, settings.
    const std::vector<QToolButton*>& buttons() const { return buttons_; }

private:
    void clicked(ToolbarButton which);
    void draw();

    PanelEnvironment& environment_;
    // The newest window state, recorded as it arrives; drawn after the click.
    std::shared_ptr<const WindowInterface> interface_;
    std::vector<QToolButton*> buttons_;
    QToolButton* sidebarButton_ = nullptr;
    QueuedDraw<std::shared_ptr<const WindowInterface>> draw_{[this](const auto&) { draw(); }};
    DisposeBag disposeBag_;
};

}  // namespace zt::ui
