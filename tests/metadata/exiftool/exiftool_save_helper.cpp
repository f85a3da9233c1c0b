// The program's save path in a process of its own, so a test can kill all of
// it (exiftool too) in the middle of a write and start it again: starts the
// worker as the program does at launch, then writes one City value.
#include <cstdio>
#include <string>

#include "metadata/exiftool/ExifWorker.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    zt::ExifWorker& worker = zt::ExifWorker::shared();
    worker.createTool();
    std::string failure;
    const bool saved = worker.writeTags({zt::ETag::tagUsingName("City", argv[2])}, argv[1], &failure);
    std::printf("%s\n", saved ? "saved" : ("failed: " + failure).c_str());
    return saved ? 0 : 1;
}
