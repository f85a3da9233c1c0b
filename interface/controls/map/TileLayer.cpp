#include "interface/controls/map/TileLayer.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "platform/base/Bundle.h"
#include "platform/base/Paths.h"
#include "platform/base/PrintLine.h"

namespace zt::ui {
namespace {

constexpr int kMemoryTiles = 512;
constexpr qint64 kDiskCacheBytes = 200LL * 1024 * 1024;
constexpr int kMaxRedirects = 3;

QString defaultCacheFolder() {
    return QString::fromStdString((Paths::cacheHome() / "ZarvoTag" / "MapTiles").string());
}

QByteArray userAgent() {
    const auto name = mainBundle().string("CFBundleName").value_or("ZarvoTag");
    const auto version = mainBundle().string("CFBundleShortVersionString").value_or("1.0");
    return QByteArray::fromStdString(name + "/" + version + " (desktop photo tagger; map tiles)");
}

}  // namespace

QImage decodeTile(const QByteArray& bytes, const QUrl& from) {
    if (bytes.size() > kMaxTileBytes) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Only the header is read here: a tile of the wrong size is never decoded.
    const QSize size = reader.size();
    if (size != QSize(256, 256) && size != QSize(512, 512)) {
        if (size.isValid())
            printLine("Map tiles: a tile of " + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                      " pixels was dropped (256 or 512 square only): " +
                      from.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toString().toStdString());
        return {};
    }
    return reader.read();
}

bool isUsableTileTemplate(const QString& urlTemplate) {
    if (!urlTemplate.contains("{z}") || !urlTemplate.contains("{x}") || !urlTemplate.contains("{y}")) return false;
    const QUrl url(QString(urlTemplate).replace("{z}", "0").replace("{x}", "0").replace("{y}", "0"));
    return url.isValid() && (url.scheme() == "https" || url.scheme() == "http") && !url.host().isEmpty();
}

std::optional<QString> tileUrl(const QString& urlTemplate, const TileKey& key) {
    if (!isUsableTileTemplate(urlTemplate)) return std::nullopt;
    QString url = urlTemplate;
    url.replace("{z}", QString::number(key.z)).replace("{x}", QString::number(key.x)).replace("{y}", QString::number(key.y));
    return url;
}

QString configuredTileTemplate() {
    const auto value = mainBundle().string("MapTileURLTemplate");
    if (!value || value->empty()) return {};
    const QString text = QString::fromStdString(*value).trimmed();
    if (!isUsableTileTemplate(text)) {
        printLine("Map tiles: the configured URL template is not an http(s) address with {z}, {x} and {y}; "
                  "only the offline map is shown");
        return {};
    }
    return text;
}

std::vector<TileKey> visibleTiles(const MapCamera& camera, QSizeF view, int maxZoom) {
    std::vector<TileKey> keys;
    const int z = std::clamp(static_cast<int>(std::lround(camera.zoom)), 0, maxZoom);
    const int n = 1 << z;
    const QRectF world = camera.visibleWorld(view);
    const int x0 = static_cast<int>(std::floor(world.left() * n));
    const int x1 = static_cast<int>(std::floor(world.right() * n));
    const int y0 = std::max(0, static_cast<int>(std::floor(world.top() * n)));
    const int y1 = std::min(n - 1, static_cast<int>(std::floor(world.bottom() * n)));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1 && x - x0 < n; ++x) keys.push_back({z, ((x % n) + n) % n, y});
    }
    return keys;
}

TileLayer::TileLayer(QString urlTemplate, QString cacheFolder, QObject* parent)
    : QObject(parent),
      template_(std::move(urlTemplate)),
      cacheFolder_(cacheFolder.isEmpty() ? defaultCacheFolder() : std::move(cacheFolder)),
      network_(new QNetworkAccessManager(this)) {
    auto* cache = new QNetworkDiskCache(network_);
    QDir().mkpath(cacheFolder_);
    cache->setCacheDirectory(cacheFolder_);
    cache->setMaximumCacheSize(kDiskCacheBytes);
    network_->setCache(cache);
}

TileLayer::~TileLayer() = default;

TileLayer::Status TileLayer::status(const TileKey& key) const {
    if (tiles_.contains(key)) return Status::ready;
    if (loading_.contains(key)) return Status::loading;
    if (failed_.contains(key)) return Status::failed;
    return Status::absent;
}

void TileLayer::request(const std::vector<TileKey>& keys) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto& key : keys) {
        if (tiles_.contains(key) || loading_.contains(key)) continue;
        if (auto it = failed_.find(key); it != failed_.end()) {
            if (it->secsTo(now) < retrySeconds_) continue;
            failed_.erase(it);
        }
        const auto url = tileUrl(template_, key);
        if (!url) return;
        QNetworkRequest request{QUrl(*url)};
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        // Each redirect is checked: only to the same scheme, host and port.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setMaximumRedirectsAllowed(kMaxRedirects);
        request.setTransferTimeout(20000);
        loading_.insert(key);
        ++requestsMade_;
        QNetworkReply* reply = network_->get(request);
        const QUrl asked(*url);
        connect(reply, &QNetworkReply::redirected, this, [reply, asked](const QUrl& target) {
            if (target.scheme() == asked.scheme() && target.host() == asked.host() &&
                target.port(-1) == asked.port(-1)) {
                emit reply->redirectAllowed();
                return;
            }
            printLine("Map tiles: a redirect to another address was not followed: " +
                      target.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toString().toStdString());
            reply->abort();
        });
        // A body past the bound is dropped while it arrives, so it never fills
        // memory or the disk cache, whether its length was announced or not.
        connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
            if (received <= kMaxTileBytes && total <= kMaxTileBytes) return;
            if (reply->property("zt_tooLarge").toBool()) return;
            reply->setProperty("zt_tooLarge", true);
            printLine("Map tiles: an answer over " + std::to_string(kMaxTileBytes >> 20) + " MiB was dropped: " +
                      reply->url().adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toString().toStdString());
            reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply, key] { finished(reply, key); });
    }
}

void TileLayer::finished(QNetworkReply* reply, TileKey key) {
    reply->deleteLater();
    loading_.remove(key);
    QImage image;
    if (reply->error() == QNetworkReply::NoError) image = decodeTile(reply->read(kMaxTileBytes + 1), reply->url());
    if (image.isNull()) {
        failed_.insert(key, QDateTime::currentDateTimeUtc());
        emit tileFinished(key.z, key.x, key.y, false);
        return;
    }
    if (tiles_.size() >= kMemoryTiles) tiles_.clear();
    tiles_.insert(key, image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    emit tileFinished(key.z, key.x, key.y, true);
}

void TileLayer::paint(QPainter& painter, const MapCamera& camera, QSizeF view) {
    const auto keys = visibleTiles(camera, view);
    if (keys.empty()) return;
    request(keys);
    const int z = keys.front().z;
    const double n = static_cast<double>(1 << z);
    const QRectF world = camera.visibleWorld(view);
    const double size = camera.worldSize();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Draw every copy of a tile the view shows (the world repeats sideways).
    for (const auto& key : keys) {
        const auto it = tiles_.constFind(key);
        if (it == tiles_.constEnd()) continue;
        for (double k = std::floor(world.left()); k < world.right(); k += 1.0) {
            const QPointF topLeft((k + key.x / n - camera.center.x()) * size + view.width() / 2.0,
                                  (key.y / n - camera.center.y()) * size + view.height() / 2.0);
            const QRectF target(topLeft, QSizeF(size / n, size / n));
            if (target.intersects(QRectF(QPointF(0, 0), view))) painter.drawImage(target, *it);
        }
    }
    painter.restore();
}

}  // namespace zt::ui
