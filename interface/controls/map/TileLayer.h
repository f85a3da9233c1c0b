#pragma once
// Raster tiles from a tile server the user configured, drawn over the base
// map. Nothing is fetched without a URL template. Tiles are kept in memory and
// in a disk cache; a tile that fails (an error answer, a dropped connection,
// data that is not an image) is not drawn, so the base map shows through, and
// is asked for again only after a while.
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/controls/map/GeoMath.h"

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

namespace zt::ui {

struct TileKey {
    int z = 0;
    int x = 0;
    int y = 0;
    friend bool operator==(const TileKey&, const TileKey&) = default;
};
inline size_t qHash(const TileKey& k, size_t seed = 0) { return ::qHash(k.z * 1000003LL + k.x * 7919LL + k.y, seed); }

// A tile answer over this is dropped while it downloads.
constexpr qint64 kMaxTileBytes = 1024 * 1024;
// What the network layer may hold of one answer before the layer takes it:
// past it the connection is no longer read. With the cap on requests in
// flight, all answers together hold at most kMaxTilesInFlight times
// (kMaxTileBytes + kTileReadBufferBytes), however many tiles the view asks for.
constexpr qint64 kTileReadBufferBytes = 64 * 1024;
constexpr int kMaxTilesInFlight = 6;

// The tile image of an answer body: none when the body is over the bound, not
// an image, or not 256 or 512 pixels square (told by its header, before any
// decoding; with a line for the last).
QImage decodeTile(const QByteArray& bytes, const QUrl& from);

// "{z}", "{x}" and "{y}" filled in; none unless the template is an http or
// https address holding all three.
std::optional<QString> tileUrl(const QString& urlTemplate, const TileKey& key);
bool isUsableTileTemplate(const QString& urlTemplate);
// The template from the program's configuration ("MapTileURLTemplate" in its
// information dictionary); empty by default.
QString configuredTileTemplate();
// The tiles a camera shows, at the integer zoom nearest to its own (x wrapped).
std::vector<TileKey> visibleTiles(const MapCamera& camera, QSizeF view, int maxZoom = 19);

struct TileAnswer;

class TileLayer final : public QObject {
    Q_OBJECT
public:
    enum class Status { absent, loading, ready, failed };

    // `cacheFolder` empty: $XDG_CACHE_HOME/ZarvoTag/MapTiles.
    explicit TileLayer(QString urlTemplate, QString cacheFolder = {}, QObject* parent = nullptr);
    ~TileLayer() override;

    const QString& urlTemplate() const { return template_; }
    QString cacheFolder() const { return cacheFolder_; }
    // Seconds before a failed tile is asked for again.
    void setRetryAfterSeconds(int seconds) { retrySeconds_ = seconds; }

    // Asks for the tiles not yet held or loading. Past the cap in flight the
    // rest wait (as loading); a later call replaces those still waiting, so
    // only what the view shows last is fetched.
    void request(const std::vector<TileKey>& keys);
    Status status(const TileKey& key) const;
    QImage tile(const TileKey& key) const { return tiles_.value(key); }
    int requestsMade() const { return requestsMade_; }
    int requestsInFlight() const { return static_cast<int>(loading_.size()); }

    // Draws the tiles held for what the camera shows; asks for the others.
    void paint(QPainter& painter, const MapCamera& camera, QSizeF view);

signals:
    void tileFinished(int z, int x, int y, bool ok);

private:
    void start(const TileKey& key);
    void startWaiting();
    // Stores a tile that was drawn in the disk cache, whole.
    void keep(QNetworkReply* reply, const QByteArray& body);
    void finished(QNetworkReply* reply, TileKey key, const std::shared_ptr<TileAnswer>& answer);

    QString template_;
    QString cacheFolder_;
    QNetworkAccessManager* network_;
    QHash<TileKey, QImage> tiles_;
    QSet<TileKey> loading_;  // in flight
    std::vector<TileKey> waiting_;
    QHash<TileKey, QDateTime> failed_;
    int retrySeconds_ = 60;
    int requestsMade_ = 0;
};

}  // namespace zt::ui
