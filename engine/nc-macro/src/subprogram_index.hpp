#pragma once
// The named subprograms of a program, in the order they were found, with
// hashed look-ups by name and by name and start block.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "expander_frames.hpp"
#include "tarn/macro/expander_types.hpp"

namespace tarn {

class SubprogramIndex {
public:
    void clear();
    // Appends `entry`; an earlier entry of the same name keeps the name.
    void add(NamedSubprogram entry);

    std::span<const NamedSubprogram> entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const NamedSubprogram& operator[](std::size_t i) const { return entries_[i]; }

    // Records that `name` starts at `block` without making it a
    // subprogram: the main program's own file name.
    void mark_start(std::string_view name, std::uint64_t block) { starts_.insert(start_key(name, block)); }

    // The index of the first entry named exactly `name`.
    std::optional<std::uint64_t> find(std::string_view name) const;
    // True when an entry named `name` has its header or its body start at `block`.
    bool starts_at(std::string_view name, std::uint64_t block) const;

private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    // A name at a block: the name first, then the block number as 8 bytes.
    static std::string start_key(std::string_view name, std::uint64_t block);

    std::vector<NamedSubprogram> entries_;
    std::unordered_map<std::string, std::uint64_t, NameHash, std::equal_to<>> first_by_name_;
    std::unordered_set<std::string, NameHash, std::equal_to<>> starts_;
};

}  // namespace tarn
