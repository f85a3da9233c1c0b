// Writes a caption, keywords and GPS into N copies of a JPEG corpus through the
// stay-open worker, and side by side (same run, same files, same values, in
// alternating turns) with
//   (a) one exiftool process per file,
//   (b) one exiftool process over all the files, from one argument file, and
//   (c) exiftool's own stay-open loop given the worker's commands, one per
//       file, from one argument file: what the worker would take if nothing
//       of its own stood between the commands.
// The references do the worker's whole work: (a) runs a conversion command
// first for files whose IPTC is not marked UTF-8; (b) and (c) convert and
// write in one pass, as the worker does, and must leave the same bytes
// (checked on the first round). Files exiftool refuses to write are left out
// of the corpus (and named). exiftool starts each command afresh (a new state,
// every assignment looked up again), which (b) pays once and (c) and the
// worker, which needs each file's own outcome, pay for every file. Goals: the
// worker at least 15 times faster than (a), within 1.6 times (b) and within
// 1.25 times (c); the exit status tells whether they hold (see
// bench/common/Goals.h).
// Usage: zt_bench_exiftool [N] [folder of JPEG files]
// The default corpus is the test fixtures, some of which hold IPTC without the
// UTF-8 mark: their old texts are converted in the same write. Pass a folder
// of such files, or one without them, to measure either case alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/common/Goals.h"
#include "bench/common/RunProgram.h"
#include "metadata/exiftool/ExifWorker.h"
#include "metadata/exiftool/IptcCharset.h"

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

std::vector<std::string> commonArgs() {
    std::vector<std::string> args{kExifTool, "-m", "-overwrite_original", "-sep", ", "};
    for (const auto& [name, value] : kTags) args.push_back("-" + name + "=" + value);
    args.push_back("-IPTC:CodedCharacterSet=UTF8");
    return args;
}

// The worker's conversion of IPTC not marked UTF-8 (with exiftool's own test
// where the quick look cannot tell), as a command of its own before a write:
// what (a) runs for each file.
std::vector<std::vector<std::string>> conversionCommands(const std::vector<fs::path>& files) {
    std::vector<std::string> other{kExifTool, "-tagsFromFile", "@", "-IPTC:all", "--IPTC:Time:all",
                                   "-IPTC:CodedCharacterSet=UTF8", "-m", "-overwrite_original"};
    std::vector<std::string> unknown = other;
    unknown.insert(unknown.begin() + 1, {"-if", "$IPTC:all and ($IPTC:CodedCharacterSet // '') ne 'UTF8'"});
    const std::size_t plainOther = other.size(), plainUnknown = unknown.size();
    for (const auto& f : files) {
        const auto charset = zt::probeJpegIptcCharset(f.string());
        if (charset == zt::IptcCharset::Other) other.push_back(f.string());
        if (charset == zt::IptcCharset::Unknown) unknown.push_back(f.string());
    }
    std::vector<std::vector<std::string>> commands;
    if (other.size() > plainOther) commands.push_back(other);
    if (unknown.size() > plainUnknown) commands.push_back(unknown);
    return commands;
}

// exiftool's -if leaves a file alone with exit status 1: not a failure here.
bool runConversion(const std::vector<std::string>& command) {
    const auto result = zt::bench::runProgram(command);
    return result.ok || result.error.rfind(std::string(kExifTool) + " exited with 1", 0) == 0;
}

// The worker's arguments for one file, in its order: the values, the
// conversion's own, "-sep", the copy of the old IPTC onto itself, the UTF-8 mark.
std::vector<std::string> writeArguments(const fs::path& file) {
    std::vector<std::string> names;
    for (const auto& tag : kTags) names.push_back(tag.first);
    const zt::IptcConversion plan = zt::planIptcConversion(zt::readFileIptc(file.string()), names);
    std::vector<std::string> argv{kExifTool};
    for (const auto& [name, value] : kTags) argv.push_back("-" + name + "=" + value);
    for (const auto& [name, value] : plan.assignments) argv.push_back("-" + name + "=" + value);
    argv.insert(argv.end(), {"-sep", ", "});
    for (std::size_t at = 0, end; (end = plan.options.find('\n', at)) != std::string::npos; at = end + 1)
        argv.push_back(plan.options.substr(at, end - at));
    argv.insert(argv.end(), {"-m", "-IPTC:CodedCharacterSet=UTF8", "-overwrite_original"});
    return argv;
}

// One exiftool command with its files.
struct Batch {
    std::vector<std::string> argv;
    std::vector<fs::path> files;
};

// (b): one command per way the files' old IPTC is converted. Each file is
// rewritten once, as by the worker.
std::vector<Batch> writeBatches(const std::vector<fs::path>& files) {
    std::map<std::string, Batch> byPlan;
    for (const auto& f : files) {
        std::vector<std::string> argv = writeArguments(f);
        std::string key;
        for (const auto& a : argv) key += a + '\n';
        Batch& batch = byPlan[key];
        if (batch.argv.empty()) batch.argv = std::move(argv);
        batch.files.push_back(f);
    }
    std::vector<Batch> batches;
    for (auto& [key, batch] : byPlan) batches.push_back(std::move(batch));
    return batches;
}

// (c): a command for each file.
std::vector<Batch> writeCommands(const std::vector<fs::path>& files) {
    std::vector<Batch> commands;
    for (const auto& f : files) commands.push_back({writeArguments(f), {f}});
    return commands;
}

// All the commands in one exiftool process, from one argument file.
zt::bench::RunResult runBatches(const std::vector<Batch>& batches, const fs::path& list) {
    {
        std::ofstream out(list);
        for (std::size_t i = 0; i < batches.size(); ++i) {
            if (i > 0) out << "-execute\n";
            for (std::size_t a = 1; a < batches[i].argv.size(); ++a) out << batches[i].argv[a] << '\n';
            for (const auto& f : batches[i].files) out << f.string() << '\n';
        }
        if (!out) return {false, "cannot write " + list.string()};
    }
    return zt::bench::runProgram({kExifTool, "-@", list.string()});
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

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const fs::path corpusDir = argc > 2 ? fs::path(argv[2]) : fs::path(ZT_FIXTURES);
    const fs::path work = fs::temp_directory_path() / ("zt-bench-exiftool-" + std::to_string(::getpid()));
    std::vector<fs::path> candidates;
    for (const auto& entry : fs::recursive_directory_iterator(corpusDir)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".jpg" || ext == ".jpeg") &&
            entry.path().filename().string().find("broken") == std::string::npos)
            candidates.push_back(entry.path());
    }
    std::sort(candidates.begin(), candidates.end());
    // Only files exiftool writes: one it refuses measures nothing but the refusal.
    std::vector<fs::path> corpus;
    {
        const auto trial = makeCopies(candidates, work, static_cast<int>(candidates.size()));
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            std::vector<std::string> args = commonArgs();
            args.push_back(trial[i].string());
            const auto result = zt::bench::runProgram(args);
            if (result.ok) corpus.push_back(candidates[i]);
            else std::printf("left out %s: %s\n", candidates[i].filename().c_str(), result.error.c_str());
        }
    }
    if (corpus.empty()) {
        std::fprintf(stderr, "no JPEG files exiftool writes in %s\n", corpusDir.c_str());
        return 2;
    }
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
        zt::bench::run(args);
    }

    // The machine is shared: the worker and the references run alternately,
    // so all see the same load. (a) is slow and runs once.
    zt::bench::Times stayOpen, batch, loop;
    int failed = 0;
    std::size_t differing = 0;
    std::string failure;
    for (int round = 0; round < 3 && failure.empty(); ++round) {
        auto files = makeCopies(corpus, work, n);
        auto start = Clock::now();
        for (const auto& f : files) failed += worker.writeTags(tags, f) ? 0 : 1;
        stayOpen.add(seconds(start));

        // What the worker wrote, to hold the references to the same bytes.
        std::vector<std::string> byWorker;
        if (round == 0)
            for (const auto& f : files) byWorker.push_back(readAll(f));

        for (auto* times : {&batch, &loop}) {
            files = makeCopies(corpus, work, n);
            start = Clock::now();
            const auto commands = times == &batch ? writeBatches(files) : writeCommands(files);
            if (const auto written = runBatches(commands, work / "commands.args"); !written.ok)
                failure = written.error;
            times->add(seconds(start));
            for (std::size_t i = 0; i < byWorker.size(); ++i) differing += readAll(files[i]) != byWorker[i];
        }
    }

    auto files = makeCopies(corpus, work, n);
    const auto start = Clock::now();
    for (const auto& f : files) {
        for (const auto& command : conversionCommands({f}))
            if (!runConversion(command)) failure = "an IPTC conversion of one process per file failed";
        std::vector<std::string> args = commonArgs();
        args.push_back(f.string());
        if (const auto result = zt::bench::runProgram(args); !result.ok) failure = result.error;
    }
    const double perFile = seconds(start);
    fs::remove_all(work);

    std::printf("exiftool writes of %d copies of %zu JPEG files (caption, keywords, GPS; the machine may be shared)\n",
                n, corpus.size());
    std::printf("  stay-open worker          %s (%.2f ms per file, %d writes failed)\n", stayOpen.text().c_str(),
                1000 * stayOpen.best() / n, failed);
    std::printf("  (a) one process per file  %8.3f s (one run)\n", perFile);
    std::printf("  (b) one batch command     %s (converting and writing in one pass; %zu files of (b) and (c) "
                "differ from the worker's)\n",
                batch.text().c_str(), differing);
    std::printf("  (c) exiftool's own loop   %s (the worker's commands, one per file)\n", loop.text().c_str());
    zt::bench::Goals goals;
    if (failed > 0) {
        goals.failed("worker writes", std::to_string(failed) + " writes failed");
    } else if (!failure.empty()) {
        goals.failed("references", failure);
    } else if (differing > 0) {
        goals.failed("references", "(b) and (c) wrote " + std::to_string(differing) + " files other than the worker");
    } else {
        goals.atLeast("worker speed-up over (a)", perFile / stayOpen.best(), 15, 2,
                      "median " + zt::bench::fixed(perFile / stayOpen.median(), 2));
        goals.ratioAtMost("worker time / (b)", stayOpen, batch, 1.6);
        goals.ratioAtMost("worker time / (c)", stayOpen, loop, 1.25);
        std::printf("(c) / (b): %.2f (median %.2f)\n", loop.best() / batch.best(), loop.median() / batch.median());
    }
    return goals.finish();
}
