/*
 * Opens links and reveals files on the desktop. Every link passes through isOpenableUrl before it
 * reaches either the injected opener or QDesktopServices. Revealing a file asks the FileManager1
 * D-Bus service asynchronously, and falls back to opening the containing folder.
 */
#include "platform/qt/QtWorkspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

#include "platform/base/PrintLine.h"

namespace zt {

bool isOpenableUrl(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isRelative()) return false;
    const QString scheme = parsed.scheme().toLower();
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "file";
}

QtWorkspace::QtWorkspace(std::function<bool(const std::string&)> open) : open_(std::move(open)) {}

bool QtWorkspace::open(const std::string& url) {
    if (!isOpenableUrl(url)) {
        printLine("Workspace: refused to open a link that is not a web page or a file");
        return false;
    }
    if (open_) return open_(url);
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

void QtWorkspace::openUrl(const std::string& url) {
    if (!open(url)) printLine("Workspace: could not open " + url);
}

void QtWorkspace::revealInFileManager(const FileUrl& url) {
    // The fallback target is the parent folder; for example, /a/b/c.txt gives the file URL of
    // /a/b.
    const std::string folder = fileUrlText(url.has_parent_path() ? url.parent_path() : url);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With an injected opener, D-Bus is never used, so calls stay observable.
    if (open_ || !bus.isConnected()) {
        open(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    // ShowItems takes a list of item URLs and a startup id, which is sent empty here.
    call << QStringList{QString::fromStdString(fileUrlText(url))} << QString();
    // The call waits at most 5000 ms. The watcher deletes itself once it has finished.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [this, folder](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<> reply = *w;
        // Any error, including a timeout or a missing FileManager1 service, opens the folder
        // instead.
        if (reply.isError()) open(folder);
        w->deleteLater();
    });
}

}  // namespace zt
