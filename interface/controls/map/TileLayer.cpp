/*
 * Fetches raster tiles from a configured URL template and draws them over the base map. paint
 * lists the tiles a camera shows, asks request to queue the missing ones and draws those already
 * held in memory; request feeds start through startWaiting with at most kMaxTilesInFlight in
 * flight, and finished decodes each answer, stores it and emits tileFinished so the map repaints.
 * Answers are read into a TileAnswer in bounded pieces, redirects are followed only to the same
 * scheme, host and port, and only decoded tiles are written to the disk cache. A failed tile is
 * not asked for again until retrySeconds_ have passed.
 */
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

// Once this many tiles are held, the whole table is emptied before the next insert.
constexpr int kMemoryTiles = 512;
constexpr qint64 kDiskCacheBytes = 200LL * 1024 * 1024;
constexpr int kMaxRedirects = 3;

QString defaultCacheFolder() {
    return QString::fromStdString((Paths::cacheHome() / "ZarvoTag" / "MapTiles").string());
}

// Sent as the User-Agent of every request, with name and version read from the bundle or from
// fallbacks.
QByteArray userAgent() {
    const auto name = mainBundle().string("CFBundleName").value_or("ZarvoTag");
    const auto version = mainBundle().string("CFBundleShortVersionString").value_or("1.0");
    return QByteArray::fromStdString(name + "/" + version + " (desktop photo tagger; map tiles)");
}

}  // namespace

QImage decodeTile(const QByteArray& bytes, const QUrl& from) {
    // Bodies over kMaxTileBytes are refused before any parsing.
    if (bytes.size() > kMaxTileBytes) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Only the header is read here: a tile of the wrong size is never decoded.
    const QSize size = reader.size();
    if (size != QSize(256, 256) && size != QSize(512, 512)) {
        // An unreadable header gives an invalid size and fails silently; only a readable wrong
        // size is logged, with user info and query taken out of the address.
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
    // The placeholders are set to 0 only to check that the result parses as an http or https URL
    // with a host.
    const QUrl url(QString(urlTemplate).replace("{z}", "0").replace("{x}", "0").replace("{y}", "0"));
    return url.isValid() && (url.scheme() == "https" || url.scheme() == "http") && !url.host().isEmpty();
}

std::optional<QString> tileUrl(const QString& urlTemplate, const TileKey& key) {
    if (!isUsableTileTemplate(urlTemplate)) return std::nullopt;
    QString url = urlTemplate;
    // Each occurrence of a placeholder is replaced; example: key z 3, x 5, y 2 turns a path ending
    // in {z}/{x}/{y}.png into 3/5/2.png.
    url.replace("{z}", QString::number(key.z)).replace("{x}", QString::number(key.x)).replace("{y}", QString::number(key.y));
    return url;
}

QString configuredTileTemplate() {
    const auto value = mainBundle().string("MapTileURLTemplate");
    // A missing or empty setting means no tiles and no log line; a setting that is present but
    // unusable is logged.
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
    // Tiles come from the zoom rounded to the nearest level; example: at zoom 2.6 the level 3
    // tiles are drawn scaled down.
    const int z = std::clamp(static_cast<int>(std::lround(camera.zoom)), 0, maxZoom);
    const int n = 1 << z;
    const QRectF world = camera.visibleWorld(view);
    // x is not clamped: indices below 0 or above n - 1 stand for copies of the world and are
    // wrapped below.
    const int x0 = static_cast<int>(std::floor(world.left() * n));
    const int x1 = static_cast<int>(std::floor(world.right() * n));
    // y is clamped, because the world does not repeat vertically.
    const int y0 = std::max(0, static_cast<int>(std::floor(world.top() * n)));
    const int y1 = std::min(n - 1, static_cast<int>(std::floor(world.bottom() * n)));
    for (int y = y0; y <= y1; ++y) {
        // x - x0 < n lists at most n columns, so a view wider than the world asks for each tile
        // once; example: with n 4, x = -1 wraps to 3.
        for (int x = x0; x <= x1 && x - x0 < n; ++x) keys.push_back({z, ((x % n) + n) % n, y});
    }
    return keys;
}

TileLayer::TileLayer(QString urlTemplate, QString cacheFolder, QObject* parent)
    : QObject(parent),
      template_(std::move(urlTemplate)),
      cacheFolder_(cacheFolder.isEmpty() ? defaultCacheFolder() : std::move(cacheFolder)),
      network_(new QNetworkAccessManager(this)) {
    // The disk cache is a child of the network manager and becomes its cache; its folder is
    // created first.
    auto* cache = new QNetworkDiskCache(network_);
    QDir().mkpath(cacheFolder_);
    cache->setCacheDirectory(cacheFolder_);
    cache->setMaximumCacheSize(kDiskCacheBytes);
    network_->setCache(cache);
}

TileLayer::~TileLayer() = default;

// One answer as it arrives: what was taken out of the reply so far.
struct TileAnswer {
    // Bytes read so far; emptied once the tile is decoded or the answer is dropped.
    QByteArray body;
    // Set once the answer passes kMaxTileBytes, after which reads are skipped.
    bool tooLarge = false;
};

void TileLayer::request(const std::vector<TileKey>& keys) {
    if (!isUsableTileTemplate(template_)) return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The queue is rebuilt from the latest keys, so tiles of an earlier view that have not started
    // are forgotten, while those already loading finish.
    waiting_.clear();
    for (const auto& key : keys) {
        if (tiles_.contains(key) || loading_.contains(key)) continue;
        if (std::find(waiting_.begin(), waiting_.end(), key) != waiting_.end()) continue;
        if (auto it = failed_.find(key); it != failed_.end()) {
            // A failure younger than retrySeconds_ is skipped; an older one is erased and the tile
            // is asked for again.
            if (it->secsTo(now) < retrySeconds_) continue;
            failed_.erase(it);
        }
        waiting_.push_back(key);
    }
    startWaiting();
}

void TileLayer::startWaiting() {
    // Starts queued tiles in order until kMaxTilesInFlight are loading; finished calls it again
    // each time a slot frees.
    while (loading_.size() < kMaxTilesInFlight && !waiting_.empty()) {
        const TileKey key = waiting_.front();
        waiting_.erase(waiting_.begin());
        start(key);
    }
}

namespace {

// Drops an answer past the bound, once, with a line; nothing of it is kept.
void dropTooLarge(QNetworkReply* reply, TileAnswer& answer) {
    if (answer.tooLarge) return;
    answer.tooLarge = true;
    // The partial body is freed at once.
    answer.body = QByteArray();
    printLine("Map tiles: an answer over " + std::to_string(kMaxTileBytes >> 20) + " MiB was dropped: " +
              reply->url().adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toString().toStdString());
    // Aborting ends the reply with an error, so finished records the tile as failed.
    reply->abort();
}

// Moves what the reply holds into the answer, never past the bound by more
// than a byte; an answer past it is dropped.
void take(QNetworkReply* reply, TileAnswer& answer) {
    if (answer.tooLarge) return;
    // Reads at most the room left plus one byte, which is enough to see the bound passed without
    // holding more; example: with 10 bytes of room it reads up to 11, and at 11 it drops the
    // answer.
    answer.body += reply->read(kMaxTileBytes + 1 - answer.body.size());
    if (answer.body.size() > kMaxTileBytes) dropTooLarge(reply, answer);
}

}  // namespace

void TileLayer::start(const TileKey& key) {
    // tileUrl cannot be empty here, because request checked the same template before anything was
    // queued.
    const QUrl asked(*tileUrl(template_, key));
    QNetworkRequest request{asked};
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    // PreferCache lets a stored tile be served without asking the server.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    // Nothing is written to the cache while it arrives: only a tile that was
    // drawn is stored, once it is whole (see keep).
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Each redirect is checked: only to the same scheme, host and port.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    // A reply that transfers nothing for 20 seconds is aborted and the tile fails.
    request.setTransferTimeout(20000);
    loading_.insert(key);
    ++requestsMade_;
    QNetworkReply* reply = network_->get(request);
    // The network thread stops reading the connection once this much waits
    // for the layer, so a server that never stops cannot fill memory while
    // the main thread is busy; the layer takes the body as it comes.
    reply->setReadBufferSize(kTileReadBufferBytes);
    // Shared by the handlers below and kept alive by their connections to the reply.
    auto answer = std::make_shared<TileAnswer>();
    connect(reply, &QNetworkReply::redirected, this, [reply, asked](const QUrl& target) {
        // Ports are compared as written, with an unspecified port read as -1 on both sides.
        if (target.scheme() == asked.scheme() && target.host() == asked.host() && target.port(-1) == asked.port(-1)) {
            // Under UserVerifiedRedirectPolicy a redirect is followed only once redirectAllowed is
            // emitted.
            emit reply->redirectAllowed();
            return;
        }
        printLine("Map tiles: a redirect to another address was not followed: " +
                  target.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toString().toStdString());
        reply->abort();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, answer] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A declared Content-Length over the bound drops the answer before any body is read.
        if (length.isValid() && length.toLongLong() > kMaxTileBytes) dropTooLarge(reply, *answer);
    });
    // Each readyRead drains the reply, so the read buffer never stays full.
    connect(reply, &QNetworkReply::readyRead, this, [reply, answer] { take(reply, *answer); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, key, answer] { finished(reply, key, answer); });
}

void TileLayer::keep(QNetworkReply* reply, const QByteArray& body) {
    QAbstractNetworkCache* cache = network_->cache();
    // Lower-cased so the directives match whatever case the server used.
    const QByteArray control = reply->rawHeader("Cache-Control").toLower();
    if (!cache || control.contains("no-store")) return;
    QNetworkCacheMetaData meta;
    // Under the address asked for, where the next request looks (a redirect
    // on the same host included).
    meta.setUrl(reply->request().url());
    meta.setRawHeaders(reply->rawHeaderPairs());
    meta.setLastModified(reply->header(QNetworkRequest::LastModifiedHeader).toDateTime());
    // Example: "public, max-age=3600" yields 3600, read after the 8 characters of max-age= and up
    // to the next comma, so the entry expires in an hour.
    if (const qsizetype at = control.indexOf("max-age="); at >= 0) {
        bool ok = false;
        const qint64 seconds = control.mid(at + 8).split(',').front().trimmed().toLongLong(&ok);
        // A max-age that does not parse leaves the expiry unset, and Expires is not tried then.
        if (ok) meta.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(seconds));
    } else if (QByteArray expires = reply->rawHeader("Expires").trimmed(); !expires.isEmpty()) {
        // An HTTP date is always in GMT.
        if (expires.endsWith(" GMT")) expires = expires.chopped(4) + " +0000";
        meta.setExpirationDate(QDateTime::fromString(QString::fromLatin1(expires), Qt::RFC2822Date));
    }
    // The status code and reason phrase are stored with the entry beside its headers.
    meta.setAttributes({{QNetworkRequest::HttpStatusCodeAttribute,
                         reply->attribute(QNetworkRequest::HttpStatusCodeAttribute)},
                        {QNetworkRequest::HttpReasonPhraseAttribute,
                         reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute)}});
    meta.setSaveToDisk(true);
    QIODevice* device = cache->prepare(meta);
    // With no device from prepare, nothing is stored.
    if (!device) return;
    // A short write removes the partial entry and does not insert it.
    if (device->write(body) == body.size()) cache->insert(device);
    else cache->remove(meta.url());
}

void TileLayer::finished(QNetworkReply* reply, TileKey key, const std::shared_ptr<TileAnswer>& answer) {
    // Deleted later, because the reply is still emitting finished.
    reply->deleteLater();
    // Leaving loading_ first frees a slot for the startWaiting calls below.
    loading_.remove(key);
    QImage image;
    if (reply->error() == QNetworkReply::NoError) {
        // Reads whatever arrived after the last readyRead.
        take(reply, *answer);
        // reply->url() is the address after redirects and is used only in the log line.
        if (!answer->tooLarge) image = decodeTile(answer->body, reply->url());
    }
    if (image.isNull()) {
        // A tile the cache held that cannot be drawn is not kept either.
        QAbstractNetworkCache* cache = network_->cache();
        // A cached tile that fails to decode is removed, so the next request goes to the server.
        if (cache && reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool())
            cache->remove(reply->request().url());
        failed_.insert(key, QDateTime::currentDateTimeUtc());
        startWaiting();
        emit tileFinished(key.z, key.x, key.y, false);
        return;
    }
    // Only tiles from the network are written, since a tile read from the cache is already stored
    // there.
    if (!reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool()) keep(reply, answer->body);
    // The body is freed now, though the answer itself lives until the reply is deleted.
    answer->body = QByteArray();
    // Reaching kMemoryTiles empties the whole table; visible tiles are asked for again on the next
    // paint, and PreferCache lets the disk cache answer.
    if (tiles_.size() >= kMemoryTiles) tiles_.clear();
    // Converted once into premultiplied ARGB32, the format QPainter draws from most directly.
    tiles_.insert(key, image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    startWaiting();
    emit tileFinished(key.z, key.x, key.y, true);
}

TileLayer::Status TileLayer::status(const TileKey& key) const {
    if (tiles_.contains(key)) return Status::ready;
    // Queued and in-flight tiles both count as loading.
    if (loading_.contains(key) || std::find(waiting_.begin(), waiting_.end(), key) != waiting_.end())
        return Status::loading;
    if (failed_.contains(key)) return Status::failed;
    return Status::absent;
}

void TileLayer::paint(QPainter& painter, const MapCamera& camera, QSizeF view) {
    const auto keys = visibleTiles(camera, view);
    if (keys.empty()) return;
    // Painting also queues the missing tiles, so each repaint drives loading.
    request(keys);
    // All the keys share one zoom level, so it is taken from the first.
    const int z = keys.front().z;
    const double n = static_cast<double>(1 << z);
    const QRectF world = camera.visibleWorld(view);
    const double size = camera.worldSize();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Draw every copy of a tile the view shows (the world repeats sideways).
    for (const auto& key : keys) {
        const auto it = tiles_.constFind(key);
        // A tile not yet held leaves the base map showing through.
        if (it == tiles_.constEnd()) continue;
        // k runs over the copies of the world the view covers; example: a view spanning world x
        // -0.3 to 1.2 draws each tile at k = -1, 0 and 1.
        for (double k = std::floor(world.left()); k < world.right(); k += 1.0) {
            // A tile's left edge is its world x in copy k, measured from the camera centre, scaled
            // to pixels and moved to the view's middle.
            const QPointF topLeft((k + key.x / n - camera.center.x()) * size + view.width() / 2.0,
                                  (key.y / n - camera.center.y()) * size + view.height() / 2.0);
            const QRectF target(topLeft, QSizeF(size / n, size / n));
            // Copies that fall outside the view are skipped.
            if (target.intersects(QRectF(QPointF(0, 0), view))) painter.drawImage(target, *it);
        }
    }
    painter.restore();
}

}  // namespace zt::ui
