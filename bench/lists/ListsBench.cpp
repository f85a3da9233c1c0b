// Large and hostile list files through the program's own panels, offscreen,
// each case in a process of its own so that its peak memory is its own, and
// each beside a reference measured in the same run:
//   (a) the people editor opened over the people list (the window is frozen
//       until it shows the list; memory includes the list loaded at start):
//       100,000 and 1,000,000 names and one 200 MB line, against 100 names;
//   (b) one key typed in the people field with 1,000,000 known names
//       ("a": many matches, "zq": none), against 1,000 names;
//   (c) a GEDCOM import of a file with one 50 MB NAME line and of a sparse
//       2 GB file: the longest time the main thread is held, and memory,
//       against a file of 1,000 names;
//   (d) map tiles from a server on 127.0.0.1: one answer streamed without a
//       length (up to 1 GiB) and 16 tiles of 5000 x 5000 pixels, against 16
//       tiles of 256 x 256: time to settle and memory;
//   (e) the base map reader over 180 KB of nested collections and over one
//       arc of 1,000 points used 100,000 times, against the finest installed
//       world map (or a small topology when none is installed).
//
//   zt_bench_lists            runs every case; a case or reference that fails
//                             is said to have failed and the exit status is 2
//                             (see bench/common/Goals.h)
//   zt_bench_lists <case>     one case, printing "<seconds> <peak KiB>"
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QElapsedTimer>
#include <QTextDocument>
#include <QTimer>
#include <QLineEdit>
#include <QTest>
#include <QThreadPool>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AppLogic/Data/DataReducer.h"
#include "bench/common/Goals.h"
#include "bench/common/ProcessStatus.h"
#include "AppLogic/Data/DataStore.h"
#include "interface/app/PanelEnvironment.h"
#include "interface/controls/map/BaseMapShapes.h"
#include "interface/controls/map/TileLayer.h"
#include "interface/controls/text/ZVTokenSourceField.h"
#include "interface/panels/inspector/InspectorEditing.h"
#include "interface/panels/texteditor/EditorLogics.h"
#include "interface/panels/texteditor/TextEditorPanel.h"
#include "platform/fakes/ManualMainQueue.h"

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

double seconds(SteadyClock::time_point since) {
    return std::chrono::duration<double>(SteadyClock::now() - since).count();
}

// Made by the first process, shared by the cases it runs, removed at its end.
fs::path scratch() {
    static const fs::path root = [] {
        if (const char* given = std::getenv("ZT_BENCH_SCRATCH")) return fs::path(given);
        char pattern[] = "/tmp/zt-bench-lists-XXXXXX";
        const fs::path made = ::mkdtemp(pattern);
        ::setenv("ZT_BENCH_SCRATCH", made.c_str(), 1);
        return made;
    }();
    return root;
}

// Short names, so that a million of them stay within a list file's bound.
void writeNames(const fs::path& file, int count) {
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < count; ++i) out << "P" << i << "\n";
}

// The longest stretch the main thread was held, from `begin` until `done`:
// a timer that would fire on every turn of the event loop sees the gaps.
double longestStretch(const std::function<void()>& begin, const std::function<bool()>& done) {
    QElapsedTimer beat;
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, static_cast<double>(beat.nsecsElapsed()) / 1e9);
        beat.restart();
    });
    ticker.start();
    beat.start();
    begin();
    const auto start = SteadyClock::now();
    while (!done() && seconds(start) < 60) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return std::max(longest, static_cast<double>(beat.nsecsElapsed()) / 1e9);
}

zt::DataState emptyState() {
    using namespace zt;
    return DataState(std::make_shared<const FoldersData>(), std::make_shared<const GalleryData>(),
                     std::make_shared<const GlobalImagesData>(false, MetadataDetector{}, GalleryItemSet{}),
                     std::make_shared<const ActiveData>(), std::make_shared<const PlacesData>(),
                     std::make_shared<const PeopleData>(), SettingsData::defaults());
}

// (a) Start, then the people editor opened and filled: one stretch on the main thread.
double openEditor(const std::string& kind) {
    const fs::path settings = scratch() / "Settings";
    fs::create_directories(settings);
    const fs::path names = settings / "Names.txt";
    if (kind == "line") {
        std::ofstream out(names, std::ios::binary);
        const std::string block(1 << 20, 'a');
        for (int i = 0; i < 200; ++i) out << block;
        out << "\n";
    } else {
        writeNames(names, std::stoi(kind));
    }
    auto queue = std::make_shared<zt::ManualMainQueue>();
    zt::DataContext context;
    context.loadFolders = [] { return std::make_shared<zt::FoldersData>(); };
    context.settingsFolder = [settings] { return settings; };
    context.mainQueue = queue;
    zt::DataReducer reducer(context);
    zt::DataStoreCore store([&](const zt::DataAction& a, const zt::DataState& s) { return reducer.reduce(a, s); },
                            reducer.initialState());
    zt::ui::PanelEnvironment env;
    env.perform = [](const zt::UserAction&) {};
    env.trackEvent = [](const std::string&) {};
    env.dataStore = &store;
    env.mainQueue = queue.get();
    std::unique_ptr<QWidget> editor(zt::ui::makeTextEditorPanel(zt::Panel::peopleEditor, env));
    editor->resize(600, 800);
    auto* panel = static_cast<zt::ui::TextEditorPanel*>(editor.get());
    return longestStretch(
        [&] {
            editor->show();
            store.dispatch(zt::DataAction::reloadPeople{});
            queue->drain();
        },
        [&] {
            queue->drain();
            return store.state().people->people.empty() || !panel->textView()->document()->isEmpty();
        });
}

// (b) One key in the people field, completion list included.
double typeKey(int count, const char* keys) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) names.push_back((i % 2 ? "Anna " : "Bob ") + std::to_string(i));
    const zt::PeopleData people(std::move(names));
    zt::ui::ZVTokenSourceField field;
    field.setCompletionsFunction(
        [&](const QString& typed, int) { return zt::ui::peopleCompletions(people, typed); });
    field.resize(400, 30);
    field.show();
    field.activateWindow();
    field.input()->setFocus();
    QCoreApplication::processEvents();
    return longestStretch([&] { QTest::keyClicks(field.input(), keys); }, [] { return true; });
}

// (c) The longest stretch the main thread is held by an import.
double importGedcom(const std::string& kind) {
    const fs::path file = scratch() / "family.ged";
    {
        std::ofstream out(file, std::ios::binary);
        out << "0 HEAD\n1 NAME Anna /Nowak/\n";
        if (kind == "line") {
            out << "1 NAME ";
            const std::string block(1 << 20, 'x');
            for (int i = 0; i < 50; ++i) out << block;
            out << "\n";
        }
        if (kind == "small")
            for (int i = 0; i < 1000; ++i) out << "0 @I" << i << "@ INDI\n1 NAME Person " << i << " /Nowak/\n";
    }
    if (kind == "sparse") fs::resize_file(file, 2'000'000'000);
    zt::DataStoreCore store([](const zt::DataAction&, const zt::DataState& s) { return s; }, emptyState());
    zt::ManualMainQueue queue;
    zt::ui::PanelEnvironment env;
    env.perform = [](const zt::UserAction&) {};
    env.trackEvent = [](const std::string&) {};
    env.dataStore = &store;
    env.mainQueue = &queue;
    std::unique_ptr<QWidget> editor(zt::ui::makeTextEditorPanel(zt::Panel::gedcomEditor, env));
    editor->show();
    QCoreApplication::processEvents();
    auto* panel = static_cast<zt::ui::TextEditorPanel*>(editor.get());
    auto* logic = dynamic_cast<zt::ui::GedcomEditorLogic*>(panel->logic());
    return longestStretch([&] { logic->parseGedcomFile(file.string()); },
                          [] { return QThreadPool::globalInstance()->activeThreadCount() == 0; });
}

// Tiles by zoom: 2 streams a body without a length, 3 is a 5000 x 5000 PNG,
// any other a green 256 x 256 square.
class TileServer : public QObject {
public:
    TileServer() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString urlTemplate() const { return QString("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(server_.serverPort()); }

private:
    static QByteArray png(int side) {
        QImage tile(side, side, QImage::Format_Indexed8);
        tile.setColorTable({qRgb(0, 200, 0)});
        tile.fill(0);
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        tile.save(&out, "PNG");
        return bytes;
    }
    void answer(QTcpSocket* socket) {
        // A request may come in several pieces: kept on its socket until whole,
        // up to a size no tile request comes near.
        constexpr qint64 kMostRequestBytes = 16 * 1024;
        QByteArray request = socket->property("request").toByteArray();
        request += socket->read(kMostRequestBytes + 1 - request.size());
        if (request.size() > kMostRequestBytes) {
            std::fprintf(stderr, "tile server: a request over %lld bytes was refused\n",
                         static_cast<long long>(kMostRequestBytes));
            socket->abort();
            return;
        }
        socket->setProperty("request", request);
        if (!request.contains("\r\n\r\n")) return;
        const int z = request.split(' ').value(1).split('/').value(1).toInt();
        if (z == 2) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");
            auto sent = std::make_shared<qint64>(0);
            const QByteArray chunk(1 << 20, 'z');
            auto more = [socket, sent, chunk] {
                if (socket->bytesToWrite() > 0 || socket->state() != QAbstractSocket::ConnectedState) return;
                if (*sent >= (1LL << 30)) return socket->disconnectFromHost();
                *sent += socket->write(chunk);
            };
            QObject::connect(socket, &QTcpSocket::bytesWritten, this, more);
            more();
            return;
        }
        static const QByteArray big = png(5000), small = png(256);
        const QByteArray& body = z == 3 ? big : small;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }
    QTcpServer server_;
};

// (d) Tiles asked for until every one has come or failed.
double fetchTiles(const std::string& kind) {
    TileServer server;
    zt::ui::TileLayer layer(server.urlTemplate(), QString::fromStdString((scratch() / "tiles").string()));
    std::vector<zt::ui::TileKey> keys;
    if (kind == "stream") keys.push_back({2, 0, 0});
    for (int i = 0; kind != "stream" && i < 16; ++i) keys.push_back({kind == "big" ? 3 : 4, i % 4, i / 4});
    const auto start = SteadyClock::now();
    layer.request(keys);
    const auto settled = [&] {
        for (const auto& k : keys)
            if (layer.status(k) == zt::ui::TileLayer::Status::loading) return false;
        return true;
    };
    while (!settled() && seconds(start) < 60) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return seconds(start);
}

// (e) The base map reader over a topology made here (or the installed world).
double readMap(const std::string& kind) {
    std::string text;
    if (kind == "world") {
        std::ifstream in(std::string(ZT_BINARY_DIR) + "/data/world-atlas/countries-10m.json", std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (text.empty()) {
        std::string land = R"({"type":"Polygon","arcs":[[0]]})";
        std::string arc = "[0,0]";
        if (kind == "nested") {
            for (int i = 0; i < 4000; ++i) land = R"({"type":"GeometryCollection","geometries":[)" + land + "]}";
        } else if (kind == "arc") {
            for (int i = 1; i < 1000; ++i) arc += ",[1,1]";
            land = R"({"type":"Polygon","arcs":[[0)";
            for (int i = 1; i < 100000; ++i) land += ",0";
            land += "]]}";
        }
        text = R"({"type":"Topology","transform":{"scale":[0.001,0.001],"translate":[0,0]},"arcs":[[)" + arc +
               R"(]],"objects":{"countries":{"type":"GeometryCollection","geometries":[]},"land":)" + land + "}}";
    }
    const auto start = SteadyClock::now();
    const auto shapes = zt::ui::readTopology(text);
    const double took = seconds(start);
    std::fprintf(stderr, "map data %s\n", shapes ? "read" : "refused");
    return took;
}

// Runs one case in a process of its own: seconds and peak KiB, or none when it failed.
bool runCase(const char* self, const std::string& name, double& secs, long& kib) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::execl(self, self, name.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto at = out.rfind("RESULT ");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) return false;
    return std::sscanf(out.c_str() + at, "RESULT %lf %ld", &secs, &kib) == 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // A runaway case ends here, not in the machine's swap, nor after hours.
        const rlim_t limit = 6ull << 30;
        const rlimit as{limit, limit};
        ::setrlimit(RLIMIT_AS, &as);
        ::alarm(120);
        int qtArgc = 1;
        QApplication app(qtArgc, argv);
        const std::string c = argv[1];
        double secs = 0;
        if (c.rfind("editor-", 0) == 0) secs = openEditor(c.substr(7));
        else if (c == "key-1000") secs = typeKey(1000, "a");
        else if (c == "key-1M-a") secs = typeKey(1'000'000, "a");
        else if (c == "key-1M-zq") secs = typeKey(1'000'000, "zq");
        else if (c.rfind("gedcom-", 0) == 0) secs = importGedcom(c.substr(7));
        else if (c.rfind("tiles-", 0) == 0) secs = fetchTiles(c.substr(6));
        else if (c.rfind("map-", 0) == 0) secs = readMap(c.substr(4));
        else return 2;
        std::printf("RESULT %.4f %ld\n", secs, zt::bench::peakResidentKiB());
        std::fflush(stdout);
        return 0;
    }
    scratch();
    struct Row {
        const char* title;
        const char* name;
        const char* reference;
    };
    const Row rows[] = {
        {"(a) people editor, 100,000 names", "editor-100000", "editor-100"},
        {"(a) people editor, 1,000,000 names", "editor-1000000", "editor-100"},
        {"(a) people editor, one 200 MB line", "editor-line", "editor-100"},
        {"(b) key \"a\", 1,000,000 names", "key-1M-a", "key-1000"},
        {"(b) keys \"zq\", 1,000,000 names", "key-1M-zq", "key-1000"},
        {"(c) GEDCOM, one 50 MB NAME line", "gedcom-line", "gedcom-small"},
        {"(c) GEDCOM, sparse 2 GB file", "gedcom-sparse", "gedcom-small"},
        {"(d) tile streamed without a length", "tiles-stream", "tiles-small"},
        {"(d) 16 tiles of 5000 x 5000", "tiles-big", "tiles-small"},
        {"(e) map data, 180 KB nested collections", "map-nested", "map-world"},
        {"(e) map data, one arc used 100,000 times", "map-arc", "map-world"},
    };
    // A reference that failed has no figures: it is not measured again for
    // the next row, and no row is compared with it.
    std::map<std::string, std::optional<std::pair<double, long>>> references;
    zt::bench::Goals goals;
    constexpr const char* kWhy = "crashed, ran out of its 6 GB or over 120 s";
    for (const Row& row : rows) {
        if (!references.count(row.reference)) {
            double s = 0;
            long k = 0;
            references[row.reference] =
                runCase(argv[0], row.reference, s, k) ? std::optional(std::pair(s, k)) : std::nullopt;
        }
        const auto& reference = references[row.reference];
        double s = 0;
        long k = 0;
        const bool ran = runCase(argv[0], row.name, s, k);
        if (!ran || !reference) {
            const std::string which = !ran && !reference ? std::string(row.name) + " and its reference " + row.reference
                                      : !ran             ? std::string(row.name)
                                                         : "its reference " + std::string(row.reference);
            std::printf("%-42s failed: %s %s\n", row.title, which.c_str(), kWhy);
            goals.failed(row.title, which + " " + kWhy);
            continue;
        }
        const auto [rs, rk] = *reference;
        std::printf("%-42s %s %.3f s (reference %.3f s, ratio %.1f); peak %ld MiB (reference %ld MiB, "
                    "ratio %.2f)\n",
                    row.title, row.name[0] == 't' || row.name[0] == 'm' ? "took" : "main thread held", s, rs,
                    rs > 0 ? s / rs : 0.0, k / 1024, rk / 1024,
                    rk > 0 ? static_cast<double>(k) / static_cast<double>(rk) : 0.0);
    }
    std::error_code ec;
    fs::remove_all(scratch(), ec);
    return goals.finish();
}
