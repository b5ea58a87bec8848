// Where the bytes sent to the printer go: a file, opened for appending when
// the first byte arrives, or a shell command started then that receives the
// bytes on its standard input and is closed at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace vorne {

class Printer {
public:
    static constexpr const char* kDefaultFileName = "PRINTER.OUT";

    // `target`: "" for kDefaultFileName in `root`, "|command" for a command,
    // anything else a file path.
    Printer(const std::string& target, const std::filesystem::path& root);
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    void put(uint8_t byte);
    void flush();  // hands buffered bytes on
    void close();  // flushes and ends the command; a later byte starts afresh

    // The first failure to open or write the sink, with its name; empty when
    // all went well. Printer faults never stop the program.
    const std::string& error() const { return error_; }

private:
    void open();
    void write_out(const char* bytes, size_t count);
    void fail(const std::string& what);

    bool is_command_ = false;
    std::string command_;
    std::filesystem::path file_;
    std::FILE* sink_ = nullptr;
    bool failed_ = false;
    std::string buffer_;
    std::string error_;
};

}  // namespace vorne
