/*
 * Builds the splash, main and preview windows, whose closes are routed through the store or the
 * `onClose` hook rather than simply closing. The main window restores its saved outer frame in two
 * stages. It sets the size and position before showing. After showing, `fitFrame` pulls the window
 * back to the wanted frame whenever it moves or resizes, until the settle timer ends. Only after
 * that are moves and resizes saved, once 400 ms have passed without another.
 */
#include "interface/app/Windows.h"

#include <cmath>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QToolBar>
#include <QVBoxLayout>

#include "interface/app/Menus.h"
#include "interface/app/SplitControllers.h"

namespace zt::ui {

QPoint splashOrigin(const QRect& v, QSize size) {
    const int maxX = v.x() + v.width();
    const int maxY = v.y() + v.height();
    // Half of what the window leaves below each maximum edge. On a frame (0,0,1920,1080), a
    // 600×400 splash goes to (660,340); floor keeps odd remainders and negatives rounding down.
    return QPoint(static_cast<int>(std::floor((maxX - size.width()) / 2.0)),
                  static_cast<int>(std::floor((maxY - size.height()) / 2.0)));
}

SplashWindow::SplashWindow(PanelEnvironment& env, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), env_(env) {
    setObjectName("splashWindow");
    setWindowTitle(QStringLiteral("ZarvoTag"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(48, 48, 48, 40);
    layout->addStretch(2);
    auto* icon = new QLabel(this);
    icon->setObjectName("splashIcon");
    icon->setPixmap(QIcon(QStringLiteral(":/zarvotag/icon.png")).pixmap(128, 128));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("ZarvoTag"), this);
    title->setObjectName("splashTitle");
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 3);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* tagline = new QLabel(tr("Describe, date and place your photographs, inside the files themselves."), this);
    tagline->setObjectName("splashTagline");
    tagline->setAlignment(Qt::AlignCenter);
    tagline->setWordWrap(true);
    layout->addWidget(tagline);
    layout->addStretch(3);
    auto* start = new QPushButton(tr("Get Started"), this);
    start->setObjectName("splashStart");
    start->setDefault(true);
    start->setMinimumWidth(160);
    layout->addWidget(start, 0, Qt::AlignCenter);
    connect(start, &QPushButton::clicked, this, [this] { backMain(); });
}

SplashWindow* SplashWindow::make(PanelEnvironment& env, QSize size) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen no window is made and the caller gets null.
    if (!screen) return nullptr;
    auto* window = new SplashWindow(env);
    window->setFixedSize(size);
    window->move(splashOrigin(screen->availableGeometry(), size));
    return window;
}

void SplashWindow::backMain() {
    if (env_.interfaceStore) env_.interfaceStore->dispatch(InterfaceAction::displayMainScreen{});
    if (env_.trackEvent) env_.trackEvent("Splash-CloseSplash");
}

void SplashWindow::closeEvent(QCloseEvent* event) {
    // Refusing the close keeps the splash up; `backMain` asks the store for the main screen
    // instead.
    event->ignore();
    backMain();
}

void SplashWindow::mousePressEvent(QMouseEvent* event) {
    // The offset between the cursor and the frame's top-left corner, so dragging keeps the cursor
    // over the same spot of the splash.
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void SplashWindow::mouseMoveEvent(QMouseEvent* event) {
    // The splash moves by dragging its background.
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - dragOffset_);
    QWidget::mouseMoveEvent(event);
}

MainWindowController::MainWindowController(PanelFactory& factory, std::shared_ptr<QSettings> settings, QWidget* parent)
    : QMainWindow(parent), settings_(std::move(settings)) {
    setObjectName("mainWindow");
    setWindowTitle(QStringLiteral("ZarvoTag"));
    // A default QSettings uses the organization and application names set in `main`.
    if (!settings_) settings_ = std::make_shared<QSettings>();
    setCentralWidget(new ContentTriadSplitController(factory, this));
    // The toolbar exists only when the factory returns a widget for it.
    if (QWidget* buttons = factory.makeToolbar(nullptr)) {
        QToolBar* bar = addToolBar(QStringLiteral("Toolbar"));
        bar->setObjectName("toolbar");
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->toggleViewAction()->setEnabled(false);  // the scene buttons stay reachable
        bar->addWidget(buttons);
    }
    installMenus(*this, factory.environment());
    // exit(), not quit(): quit() asks every window to close first, and the preview
    // window refuses, which would keep the program running.
    onClose = [] { QCoreApplication::exit(0); };
    saveTimer_.setSingleShot(true);
    // Moves and resizes restart this timer, so the frame is saved 400 ms after the last one.
    saveTimer_.setInterval(400);
    connect(&saveTimer_, &QTimer::timeout, this, [this] { saveFrame(); });
    settleTimer_.setSingleShot(true);
    settleTimer_.setInterval(1500);
    // When settling ends, the frame is fitted one last time and the wanted frame is dropped, so
    // from then on moves and resizes count as the user's and are saved.
    connect(&settleTimer_, &QTimer::timeout, this, [this] {
        fitFrame();
        wantedFrame_.reset();
    });
    restoreFrame();
}

MainWindowController::~MainWindowController() {
    // A save still waiting on the timer is written before the window goes.
    if (saveTimer_.isActive()) saveFrame();
}

void MainWindowController::restoreFrame() {
    QRect frame = settings_->value(kMainWindowFrameKey).toRect();
    if (!frame.isValid()) {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return;
        const QRect whole = screen->geometry();
        // With nothing saved, the frame is 0.6 of the primary screen's full geometry at its
        // top-left. A 1920×1080 screen gives 1152×648 at (0,0).
        frame = QRect(whole.topLeft(), QSize(static_cast<int>(0.6 * whole.width()), static_cast<int>(0.6 * whole.height())));
    }
    wantedFrame_ = frame;
    // While set, the move and resize events caused here neither fit nor save.
    restoring_ = true;
    // Its margins are not known before it is shown: the frame's size first.
    resize(frame.size());
    move(frame.topLeft());  // places the frame, title bar included
    restoring_ = false;
}

void MainWindowController::fitFrame() {
    if (!wantedFrame_ || !isVisible()) return;
    const QRect frame = *wantedFrame_;
    const QRect outer = frameGeometry();
    if (outer == frame) return;
    // The margins are the difference between the outer frame and the client area. The client is
    // shrunk by them, so a 1152×648 frame with a 30-pixel title bar gets a 1152×618 client area.
    const QMargins margins(geometry().left() - outer.left(), geometry().top() - outer.top(),
                           outer.right() - geometry().right(), outer.bottom() - geometry().bottom());
    restoring_ = true;
    resize(frame.size().shrunkBy(margins));
    move(frame.topLeft());
    restoring_ = false;
}

void MainWindowController::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only a show with a wanted frame, and no settle timer already running, starts settling; a
    // second show during settling restarts nothing.
    if (!wantedFrame_ || settleTimer_.isActive()) return;
    // A window manager frames the window some time after it is shown; moves
    // and resizes until then are its, not the user's.
    settleTimer_.start();
    fitFrame();
}

void MainWindowController::saveFrame() {
    saveTimer_.stop();
    // While it is being restored, the wanted frame is the one to keep.
    settings_->setValue(kMainWindowFrameKey, wantedFrame_ ? *wantedFrame_ : frameGeometry());
    settings_->sync();
}

void MainWindowController::closeEvent(QCloseEvent* event) {
    // A waiting save is flushed before `onClose` ends the program.
    if (saveTimer_.isActive()) saveFrame();
    event->accept();
    if (onClose) onClose();
}

void MainWindowController::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (restoring_ || !isVisible()) return;
    // During settling, any move or resize is pulled back to the wanted frame and nothing is saved.
    if (wantedFrame_) {
        fitFrame();
        return;
    }
    saveTimer_.start();
}

void MainWindowController::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (restoring_ || !isVisible()) return;
    if (wantedFrame_) {
        fitFrame();
        return;
    }
    saveTimer_.start();
}

PreviewWindow::PreviewWindow(PanelEnvironment& env, QWidget* parent) : QWidget(parent, Qt::Window), env_(env) {
    setObjectName("previewWindow");
    setWindowTitle(tr("Preview"));
    resize(800, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void PreviewWindow::setContent(QWidget* content) {
    // The earlier content is deleted later rather than at once, and the new content fills the
    // window through the layout.
    if (content_) content_->deleteLater();
    content_ = content;
    if (content) layout()->addWidget(content);
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    // Refused: the close becomes a preview close action, sent through `perform` when one is set.
    event->ignore();
    if (env_.perform) env_.perform(UserAction::preview{PreviewUserAction::close{}});
}

}  // namespace zt::ui
