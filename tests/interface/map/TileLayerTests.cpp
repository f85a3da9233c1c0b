// The tile layer against a tile server the test runs on 127.0.0.1: tiles are
// fetched with the program's User-Agent, kept in the disk cache, and a 404 or
// a dropped connection leaves the base map showing.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <filesystem>

#include "EndlessTileServer.h"
#include "interface/controls/map/BaseMapLayer.h"
#include "interface/controls/map/MapView.h"
#include "interface/controls/map/TileLayer.h"
#include "platform/base/Bundle.h"
#include "platform/base/PrintLine.h"
#include "platform/fakes/TempFolder.h"

namespace zt::ui {
namespace {

// Answers /z/x/y.png: y = 1 gives 404, x = 1 drops the connection unanswered,
// any other tile is a green square that may be cached for a day. Hostile
// answers by zoom: 2 streams a body without a length for as long as it is
// read, 3 sends a 5000 x 5000 PNG, 4 redirects to another host, 5 redirects
// on the same host to the green square.
class TileServer : public QObject {
public:
    TileServer() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString urlTemplate() const { return QString("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(server_.serverPort()); }

    std::vector<QString> paths;
    std::vector<QByteArray> userAgents;
    qint64 streamed = 0;

private:
    void answer(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) return;
        const QList<QByteArray> lines = buffer.split('\n');
        const QString path = QString::fromLatin1(lines.front().split(' ').value(1));
        for (const auto& line : lines) {
            if (line.toLower().startsWith("user-agent:")) userAgents.push_back(line.mid(11).trimmed());
        }
        buffers_.remove(socket);
        paths.push_back(path);
        const QStringList parts = path.split('/', Qt::SkipEmptyParts);  // z, x, y.png
        const int z = parts.value(0).toInt();
        const int x = parts.value(1).toInt();
        const int y = parts.value(2).section('.', 0, 0).toInt();
        if (z == 2) {
            stream(socket);
            return;
        }
        if (z == 4 || z == 5) {
            const QByteArray to = z == 4 ? "http://localhost:" + QByteArray::number(server_.serverPort()) + "/1/0/0.png"
                                         : QByteArray("/1/0/0.png");
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        if (x == 1) {
            socket->abort();
            return;
        }
        QByteArray response;
        if (y == 1) {
            response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        } else {
            QImage tile(256, 256, QImage::Format_RGB32);
            tile.fill(QColor(0, 200, 0));
            if (z == 3) {
                tile = QImage(5000, 5000, QImage::Format_Indexed8);
                tile.setColorTable({qRgb(0, 200, 0)});
                tile.fill(0);
            }
            QByteArray png;
            QBuffer out(&png);
            out.open(QIODevice::WriteOnly);
            tile.save(&out, "PNG");
            response = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: public, max-age=86400\r\n"
                       "Content-Length: " + QByteArray::number(png.size()) + "\r\nConnection: close\r\n\r\n" + png;
        }
        socket->write(response);
        socket->disconnectFromHost();
    }

    // A body without a length, sent on as fast as it is taken (64 MiB at most).
    void stream(QTcpSocket* socket) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");
        const QByteArray chunk(256 * 1024, 'z');
        auto more = [this, socket, chunk] {
            if (socket->bytesToWrite() > chunk.size() || socket->state() != QAbstractSocket::ConnectedState) return;
            if (streamed >= 64LL << 20) {
                socket->disconnectFromHost();
                return;
            }
            streamed += socket->write(chunk);
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, this, more);
        more();
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

qint64 folderBytes(const std::filesystem::path& folder) {
    qint64 total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) total += static_cast<qint64>(entry.file_size());
    return total;
}

bool settled(const TileLayer& layer, const std::vector<TileKey>& keys) {
    for (const auto& k : keys) {
        if (layer.status(k) == TileLayer::Status::loading) return false;
    }
    return true;
}

TEST(TileUrls, OnlyHttpTemplatesWithAllThreePlaceholders) {
    EXPECT_EQ(tileUrl("https://tiles.example/{z}/{x}/{y}.png", {3, 4, 5}).value_or(""),
              "https://tiles.example/3/4/5.png");
    for (const char* bad : {"", "https://tiles.example/{z}/{x}.png", "file:///tmp/{z}/{x}/{y}.png",
                            "ftp://h/{z}/{x}/{y}", "{z}{x}{y}"}) {
        EXPECT_FALSE(tileUrl(bad, {0, 0, 0})) << bad;
    }
    // Nothing is configured by default; a configured template is used only
    // when it is an http(s) address with all three placeholders.
    EXPECT_TRUE(configuredTileTemplate().isEmpty());
    auto bundle = std::make_shared<MapBundle>();
    bundle->set("MapTileURLTemplate", " https://tiles.example/{z}/{x}/{y}.png ");
    setMainBundle(bundle);
    EXPECT_EQ(configuredTileTemplate(), "https://tiles.example/{z}/{x}/{y}.png");
    bundle->set("MapTileURLTemplate", "file:///etc/{z}/{x}/{y}");
    {
        PrintLineCapture capture;
        EXPECT_TRUE(configuredTileTemplate().isEmpty());
        EXPECT_EQ(capture.lines().size(), 1u);
    }
    setMainBundle(nullptr);
}

TEST(TileUrls, VisibleTilesWrapAroundTheWorld) {
    MapCamera camera;
    camera.center = {0.0, 0.5};  // the antimeridian in the middle
    camera.zoom = 2.0;
    const auto keys = visibleTiles(camera, QSizeF(512, 512));
    ASSERT_FALSE(keys.empty());
    for (const auto& k : keys) {
        EXPECT_EQ(k.z, 2);
        EXPECT_GE(k.x, 0);
        EXPECT_LT(k.x, 4);
    }
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [](const TileKey& k) { return k.x == 3; }));
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [](const TileKey& k) { return k.x == 0; }));
}

TEST(TileLayerServer, FetchesCachesAndSurvivesErrorsAndDroppedConnections) {
    TempFolder cache("zt-tiles");
    TileServer server;
    const TileKey good{1, 0, 0}, missing{1, 0, 1}, dropped{1, 1, 0};
    const std::vector<TileKey> keys{good, missing, dropped};
    {
        TileLayer layer(server.urlTemplate(), QString::fromStdString(cache.path().string()));
        layer.request(keys);
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled(layer, keys); }, 10000));
        EXPECT_EQ(layer.status(good), TileLayer::Status::ready);
        EXPECT_EQ(layer.tile(good).size(), QSize(256, 256));
        EXPECT_EQ(layer.status(missing), TileLayer::Status::failed);
        EXPECT_EQ(layer.status(dropped), TileLayer::Status::failed);
        ASSERT_FALSE(server.userAgents.empty());
        EXPECT_TRUE(server.userAgents.front().startsWith("ZarvoTag/")) << server.userAgents.front().toStdString();

        // Held and failed tiles are not asked for again at once.
        const int made = layer.requestsMade();
        layer.request(keys);
        EXPECT_EQ(layer.requestsMade(), made);
    }
    // A new layer finds the good tile in the disk cache, without the server.
    const auto served = server.paths.size();
    TileLayer again(server.urlTemplate(), QString::fromStdString(cache.path().string()));
    again.request({good});
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(again, {good}); }, 10000));
    EXPECT_EQ(again.status(good), TileLayer::Status::ready);
    EXPECT_EQ(server.paths.size(), served);
}

TEST(TileLayerServer, HostileAnswersAreDroppedWithALineAndFillNeitherMemoryNorTheCache) {
    TempFolder cache("zt-tiles");
    TileServer server;
    TileLayer layer(server.urlTemplate(), QString::fromStdString(cache.path().string()));
    const QString origin = server.urlTemplate().section("/{z}", 0, 0);  // http://127.0.0.1:<port>
    struct Case {
        TileKey key;
        TileLayer::Status status;
        std::string line;
    };
    const Case cases[] = {
        {{2, 0, 0}, TileLayer::Status::failed,
         "Map tiles: an answer over 1 MiB was dropped: " + origin.toStdString() + "/2/0/0.png"},
        {{3, 0, 0}, TileLayer::Status::failed,
         "Map tiles: a tile of 5000 x 5000 pixels was dropped (256 or 512 square only): " + origin.toStdString() +
             "/3/0/0.png"},
        {{4, 0, 0}, TileLayer::Status::failed,
         "Map tiles: a redirect to another address was not followed: http://localhost:" +
             std::to_string(QUrl(origin).port()) + "/1/0/0.png"},
        {{5, 0, 0}, TileLayer::Status::ready, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.z);
        PrintLineCapture capture;
        const auto asked = server.paths.size();
        layer.request({c.key});
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled(layer, {c.key}); }, 20000));
        EXPECT_EQ(layer.status(c.key), c.status);
        EXPECT_EQ(capture.lines(), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
        // Only a same-host redirect is followed: one more request, to the server itself.
        EXPECT_EQ(server.paths.size() - asked, c.key.z == 5 ? 2u : 1u);
    }
    EXPECT_EQ(layer.tile({5, 0, 0}).size(), QSize(256, 256));
    // The stream was cut off early and nothing of it stayed on disk.
    EXPECT_LT(server.streamed, 16LL << 20);
    EXPECT_LT(folderBytes(cache.path()), 1LL << 20);
}

// More tiles than may be in flight: the rest wait, and those a later request
// no longer names are not fetched at all (the view moved on).
TEST(TileLayerServer, AtMostTheCapIsInFlightAndOnlyTheTilesAskedForLastWait) {
    TempFolder cache("zt-tiles");
    testing::EndlessTileServer server;  // every answer is dropped at the bound
    ASSERT_TRUE(server.listening());
    TileLayer layer(server.urlTemplate(), QString::fromStdString(cache.path().string()));
    std::vector<TileKey> first, second;
    for (int x = 0; x < 16; ++x) first.push_back({5, x, 0});
    for (int x = 0; x < 4; ++x) second.push_back({5, x, 1});
    PrintLineCapture lines;
    layer.request(first);
    EXPECT_EQ(layer.requestsInFlight(), kMaxTilesInFlight);
    EXPECT_EQ(layer.status(first.back()), TileLayer::Status::loading);
    layer.request(second);
    int most = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            most = std::max(most, layer.requestsInFlight());
            return settled(layer, first) && settled(layer, second);
        },
        20000));
    EXPECT_LE(most, kMaxTilesInFlight);
    EXPECT_EQ(layer.requestsMade(), kMaxTilesInFlight + 4);
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(layer.status(first[i]), i < kMaxTilesInFlight ? TileLayer::Status::failed : TileLayer::Status::absent)
            << i;
    for (const auto& key : second) EXPECT_EQ(layer.status(key), TileLayer::Status::failed);
    EXPECT_EQ(lines.lines().size(), static_cast<size_t>(kMaxTilesInFlight + 4));
}

TEST(TileLayerServer, AMapDrawsFetchedTilesAndKeepsTheBaseMapWhereATileFailed) {
    BaseMapData::shared().replace(std::make_shared<BaseMapShapes>(), std::make_shared<std::vector<MapCity>>());
    TempFolder cache("zt-tiles");
    TileServer server;
    MapView map;
    map.resize(512, 512);
    MapCamera camera;
    camera.center = {0.5, 0.5};
    camera.zoom = 1.0;  // four tiles: (0,0) good, (1,0) dropped, (0,1) and (1,1) missing
    map.setCamera(camera);
    auto* layer = new TileLayer(server.urlTemplate(), QString::fromStdString(cache.path().string()));
    map.setTileLayer(layer);
    map.grab();  // painting asks for the tiles
    const std::vector<TileKey> keys{{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}};
    ASSERT_TRUE(QTest::qWaitFor([&] { return layer->requestsMade() >= 4 && settled(*layer, keys); }, 10000));
    const QImage image = map.grab().toImage();
    EXPECT_EQ(QColor(image.pixel(100, 100)), QColor(0, 200, 0));      // the fetched tile
    EXPECT_NE(QColor(image.pixel(400, 100)), QColor(0, 200, 0));      // dropped: base map
    EXPECT_NE(QColor(image.pixel(100, 400)), QColor(0, 200, 0));      // 404: base map
    EXPECT_EQ(QColor(image.pixel(400, 100)), QColor(image.pixel(100, 400)));
    for (const auto& path : server.paths) EXPECT_TRUE(path.startsWith("/1/")) << path.toStdString();
}

}  // namespace
}  // namespace zt::ui
