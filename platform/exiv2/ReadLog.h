#pragma once
// While one file is read on this thread, what the library logs is gathered
// and printed when the read ends, each line once per file for the whole run:
// a folder's files are read again and again (indicators, the inspector, each
// write, thumbnails), and a file's problem does not change between reads.
#include <string>
#include <vector>

namespace zt {

class Exiv2ReadLog {
public:
    explicit Exiv2ReadLog(std::string path);
    ~Exiv2ReadLog();
    Exiv2ReadLog(const Exiv2ReadLog&) = delete;
    Exiv2ReadLog& operator=(const Exiv2ReadLog&) = delete;

private:
    std::string path_;
    std::vector<std::string>* outer_;
    std::vector<std::string> lines_;
};

}  // namespace zt
