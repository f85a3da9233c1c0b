// Writes a caption, keywords and GPS into N copies of a JPEG corpus through the
// stay-open worker, and side by side (same run, same files, same values) with
//   (a) one exiftool process per file and
//   (b) one exiftool batch command over all the files.
// Usage: zt_bench_exiftool [N] [folder of JPEG files]
// The default corpus is the test fixtures, some of which hold IPTC without the
// UTF-8 mark: their old texts are converted in the same write. Pass a folder
// of such files, or one without them, to measure either case alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "metadata/exiftool/ExifWorker.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kExifTool = "/usr/bin/exiftool";

const std::vector<std::pair<std::string, std::string>> kTags = {
    {"Caption-Abstract", "Tour Eiffel at noon, seen from the Champ de Mars"},
    {"Description", "Tour Eiffel at noon, seen from the Champ de Mars"},
    {"ImageDescription", "Tour Eiffel at noon, seen from the Champ de Mars"},
    {"Keywords", "Ann,Bob,Cleo"},
    {"Subject", "Ann,Bob,Cleo"},
    {"GPSLatitude", "48.8584"},
    {"GPSLatitudeRef", "N"},
    {"GPSLongitude", "2.2945"},
    {"GPSLongitudeRef", "E"},
    {"GPSTimeStamp", "12:34:56"},
};

bool run(const std::vector<std::string>& args) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> commonArgs() {
    std::vector<std::string> args{kExifTool, "-m", "-overwrite_original", "-sep", ", "};
    for (const auto& [name, value] : kTags) args.push_back("-" + name + "=" + value);
    args.push_back("-IPTC:CodedCharacterSet=UTF8");
    return args;
}

std::vector<fs::path> makeCopies(const std::vector<fs::path>& corpus, const fs::path& dir, int n) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<fs::path> files;
    for (int i = 0; i < n; ++i) {
        const fs::path target = dir / ("img-" + std::to_string(i) + ".jpg");
        fs::copy_file(corpus[static_cast<std::size_t>(i) % corpus.size()], target);
        files.push_back(target);
    }
    return files;
}

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const fs::path corpusDir = argc > 2 ? fs::path(argv[2]) : fs::path(ZT_FIXTURES);
    std::vector<fs::path> corpus;
    for (const auto& entry : fs::recursive_directory_iterator(corpusDir)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".jpg" || ext == ".jpeg") &&
            entry.path().filename().string().find("broken") == std::string::npos)
            corpus.push_back(entry.path());
    }
    std::sort(corpus.begin(), corpus.end());
    if (corpus.empty()) {
        std::fprintf(stderr, "no JPEG files in %s\n", corpusDir.c_str());
        return 1;
    }
    const fs::path work = fs::temp_directory_path() / ("zt-bench-exiftool-" + std::to_string(::getpid()));
    ::unsetenv("ZT_EXIFTOOL");

    std::vector<zt::ETag> tags;
    for (const auto& [name, value] : kTags) tags.push_back(zt::ETag::tagUsingName(name, value));
    auto& worker = zt::ExifWorker::shared();
    worker.createTool();

    // Warm-up: caches, perl modules on disk.
    {
        auto files = makeCopies(corpus, work, 3);
        for (const auto& f : files) worker.writeTags(tags, f);
        std::vector<std::string> args = commonArgs();
        args.push_back(files[0].string());
        run(args);
    }

    // The machine is shared: the worker and the batch run alternately, best of
    // three each, so both see the same load. (a) is slow and runs once.
    double stayOpen = 1e300, batch = 1e300;
    int failed = 0;
    for (int round = 0; round < 3; ++round) {
        auto files = makeCopies(corpus, work, n);
        auto start = Clock::now();
        for (const auto& f : files) failed += worker.writeTags(tags, f) ? 0 : 1;
        stayOpen = std::min(stayOpen, seconds(start));

        files = makeCopies(corpus, work, n);
        start = Clock::now();
        std::vector<std::string> args = commonArgs();
        for (const auto& f : files) args.push_back(f.string());
        run(args);
        batch = std::min(batch, seconds(start));
    }

    auto files = makeCopies(corpus, work, n);
    const auto start = Clock::now();
    for (const auto& f : files) {
        std::vector<std::string> args = commonArgs();
        args.push_back(f.string());
        run(args);
    }
    const double perFile = seconds(start);
    fs::remove_all(work);

    std::printf("exiftool writes of %d copies of %zu JPEG files (caption, keywords, GPS)\n", n, corpus.size());
    std::printf("  stay-open worker          %8.3f s  (%.2f ms per file, best of 3, %d writes failed)\n", stayOpen,
                1000 * stayOpen / n, failed);
    std::printf("  (a) one process per file  %8.3f s\n", perFile);
    std::printf("  (b) one batch command     %8.3f s  (best of 3)\n", batch);
    std::printf("  worker speed-up over (a)  %8.2f x   (target >= 15)\n", perFile / stayOpen);
    std::printf("  worker time / (b)         %8.2f x   (target <= 1.6)\n", stayOpen / batch);
    return failed == 0 ? 0 : 1;
}
