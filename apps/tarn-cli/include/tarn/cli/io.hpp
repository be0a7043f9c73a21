#pragma once
// Where a command's output goes. Commands write results to `out` and messages
// to `err`; the program binds them to the process streams, tests to strings.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tarn::cli {

class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(std::string_view text) = 0;
    // Hands what was written on to its destination now.
    virtual void flush() {}
};

// Collects everything written, for tests and for callers that post-process.
class StringSink final : public Sink {
public:
    void write(std::string_view text) override { text_.append(text); }
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
};

// Writes straight through to a C stream (bytes as they are, no locale).
class FileSink final : public Sink {
public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    void write(std::string_view text) override;
    void flush() override { std::fflush(file_); }

private:
    std::FILE* file_;
};

struct Streams {
    Sink& out;
    Sink& err;
};

// The output helpers: text as given, no line feed added.
inline void print_out(Streams io, std::string_view text) { io.out.write(text); }
inline void print_err(Streams io, std::string_view text) { io.err.write(text); }

// Process exit statuses shared by every command.
using ExitStatus = std::uint8_t;
inline constexpr ExitStatus kStatusOk = 0;       // the command did its work
inline constexpr ExitStatus kStatusFailure = 1;  // unreadable file, invalid machine, error in the program
inline constexpr ExitStatus kStatusUsage = 2;    // usage or argument error

}  // namespace tarn::cli
