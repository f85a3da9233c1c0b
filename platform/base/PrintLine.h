#pragma once
// One place where the program writes its log lines. Lines go whole to standard
// output (which the file logger redirects into the day's log file).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

// Writes `line` and a line feed to standard output as one write, thread-safe.
void printLine(std::string_view line);

// One line to standard error and to syslog(3): the system log.
void systemLogLine(std::string_view line);

// Collects every printLine/systemLogLine made while it lives (tests).
// Lines still go to standard output unless `echo` is false.
class PrintLineCapture {
public:
    explicit PrintLineCapture(bool echo = false);
    ~PrintLineCapture();
    PrintLineCapture(const PrintLineCapture&) = delete;
    PrintLineCapture& operator=(const PrintLineCapture&) = delete;

    std::vector<std::string> lines() const;        // printLine lines
    std::vector<std::string> systemLines() const;  // systemLogLine lines
    bool contains(std::string_view line) const;    // exact match in lines()
    void clear();

    struct Impl;

private:
    Impl* impl_;
};

}  // namespace zt
