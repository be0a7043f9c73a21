#pragma once
// A small reader of stored ZIP archives for the tests: follows the end record
// to the central directory and checks every local header against it.

#include <cstdint>
#include <string>
#include <vector>

namespace tarn::test_zip {

inline std::uint32_t read16(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (at + 2 > b.size()) return 0xFFFFFFFFu;
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8;
}

inline std::uint32_t read32(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (at + 4 > b.size()) return 0xFFFFFFFFu;
    return read16(b, at) | read16(b, at + 2) << 16;
}

struct Entry {
    std::string name;
    std::uint32_t method = 0;
    std::uint32_t crc = 0;
    std::string data;
};

struct Archive {
    std::vector<Entry> entries;
    std::string error;  // empty when the archive is consistent

    const Entry* find(const std::string& name) const {
        for (const Entry& e : entries) {
            if (e.name == name) return &e;
        }
        return nullptr;
    }
};

inline Archive read_archive(const std::vector<std::uint8_t>& b) {
    Archive archive;
    if (b.size() < 22) {
        archive.error = "too short";
        return archive;
    }
    const std::size_t end = b.size() - 22;
    if (read32(b, end) != 0x06054B50u) {
        archive.error = "no end record at the end";
        return archive;
    }
    const std::uint32_t count = read16(b, end + 10);
    const std::uint32_t directory_size = read32(b, end + 12);
    std::size_t at = read32(b, end + 16);
    if (at + directory_size != end) {
        archive.error = "central directory does not end at the end record";
        return archive;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (read32(b, at) != 0x02014B50u) {
            archive.error = "bad central header " + std::to_string(i);
            return archive;
        }
        Entry e;
        e.method = read16(b, at + 10);
        e.crc = read32(b, at + 16);
        const std::uint32_t compressed = read32(b, at + 20);
        const std::uint32_t size = read32(b, at + 24);
        const std::uint32_t name_length = read16(b, at + 28);
        const std::uint32_t local = read32(b, at + 42);
        e.name.assign(b.begin() + static_cast<std::ptrdiff_t>(at + 46),
                      b.begin() + static_cast<std::ptrdiff_t>(at + 46 + name_length));
        at += 46 + name_length + read16(b, at + 30) + read16(b, at + 32);
        if (compressed != size || read32(b, local) != 0x04034B50u || read32(b, local + 14) != e.crc ||
            read32(b, local + 22) != size || read16(b, local + 26) != name_length) {
            archive.error = "local header of " + e.name + " disagrees with the directory";
            return archive;
        }
        const std::size_t data = local + 30 + name_length + read16(b, local + 28);
        if (data + size > b.size()) {
            archive.error = "data of " + e.name + " runs past the end";
            return archive;
        }
        e.data.assign(b.begin() + static_cast<std::ptrdiff_t>(data),
                      b.begin() + static_cast<std::ptrdiff_t>(data + size));
        archive.entries.push_back(std::move(e));
    }
    if (at != end) archive.error = "directory size disagrees with its headers";
    return archive;
}

}  // namespace tarn::test_zip
