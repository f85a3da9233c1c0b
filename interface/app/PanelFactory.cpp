/*
 * Maps each Panel to a widget through makers registered by scene identifier. It falls back to a
 * labelled placeholder when no maker is registered or a maker returns null. The four list editors
 * resolve to one shared identifier, so a single maker serves all of them and receives the Panel to
 * tell them apart. The full-screen map and the preview window follow the same pattern, each with
 * its own optional maker.
 */
#include "interface/app/PanelFactory.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "interface/app/Windows.h"

namespace zt::ui {

bool isListEditor(Panel panel) {
    return panel == Panel::placesEditor || panel == Panel::peopleEditor || panel == Panel::relationshipsEditor ||
           panel == Panel::gedcomEditor;
}

// Example: Panel::peopleEditor gives "textEditor", so its widget's objectName is textEditor while
// its panelCase property keeps the case name.
const char* sceneIdentifier(Panel panel) { return isListEditor(panel) ? "textEditor" : panelName(panel); }

void PanelFactory::add(const std::string& identifier, PanelMaker maker) { makers_[identifier] = std::move(maker); }

// Erasing the maker means makePanel then finds nothing and builds the placeholder instead.
void PanelFactory::placeholder(Panel panel) { makers_.erase(sceneIdentifier(panel)); }

QWidget* makePlaceholderPanel(Panel panel, QWidget* parent) {
    auto* widget = new QWidget(parent);
    // Panel::none gets an empty widget with no layout and no label.
    if (panel != Panel::none) {
        auto* layout = new QVBoxLayout(widget);
        auto* label = new QLabel(QString::fromUtf8(panelName(panel)), widget);
        label->setObjectName("placeholderLabel");
        label->setAlignment(Qt::AlignCenter);
        label->setEnabled(false);
        layout->addWidget(label);
    }
    return widget;
}

QWidget* PanelFactory::makePanel(Panel panel, QWidget* parent) {
    QWidget* widget = nullptr;
    if (auto it = makers_.find(sceneIdentifier(panel)); it != makers_.end()) widget = it->second(panel, env_, parent);
    // Covers both a missing maker and a maker that returns null, so the two lines below always
    // have a widget.
    if (!widget) widget = makePlaceholderPanel(panel, parent);
    widget->setObjectName(QString::fromUtf8(sceneIdentifier(panel)));
    widget->setProperty("panelCase", QString::fromUtf8(panelName(panel)));
    return widget;
}

QWidget* PanelFactory::makeFullScreenMap(const TopView::mapView& view, QWidget* parent, FullScreenMapDidClose didClose) {
    QWidget* widget = fullScreenMap_ ? fullScreenMap_(view, env_, parent, didClose) : nullptr;
    if (!widget) {
        widget = new QWidget(parent);
        widget->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(widget);
        auto* close = new QPushButton(QObject::tr("Close Map"), widget);
        close->setObjectName("fullScreenMapClose");
        layout->addStretch();
        layout->addWidget(close, 0, Qt::AlignCenter);
        layout->addStretch();
        QObject::connect(close, &QPushButton::clicked, widget, [didClose] {
            // The placeholder map reports a close with no place and an empty name.
            if (didClose) didClose(nullptr, std::string());
        });
    }
    widget->setObjectName("fullScreenMap");
    return widget;
}

// Without a registered content maker, the window is returned as constructed.
PreviewWindow* PanelFactory::makePreviewWindow() {
    auto* window = new PreviewWindow(env_);
    if (previewContent_) previewContent_(*window, env_);
    return window;
}

}  // namespace zt::ui
