#include "subprogram_index.hpp"

#include <utility>

namespace tarn {

void SubprogramIndex::clear() {
    entries_.clear();
    entries_.shrink_to_fit();
    first_by_name_.clear();
    starts_.clear();
}

void SubprogramIndex::add(NamedSubprogram entry) {
    first_by_name_.try_emplace(entry.name, entries_.size());
    starts_.insert(start_key(entry.name, entry.body_start));
    if (entry.proc_block) starts_.insert(start_key(entry.name, *entry.proc_block));
    entries_.push_back(std::move(entry));
}

std::optional<std::uint64_t> SubprogramIndex::find(std::string_view name) const {
    const auto it = first_by_name_.find(name);
    if (it == first_by_name_.end()) return std::nullopt;
    return it->second;
}

bool SubprogramIndex::starts_at(std::string_view name, std::uint64_t block) const {
    return starts_.contains(start_key(name, block));
}

std::string SubprogramIndex::start_key(std::string_view name, std::uint64_t block) {
    std::string key(name);
    for (int i = 0; i < 8; ++i) key += static_cast<char>((block >> (8 * i)) & 0xFFu);
    return key;
}

}  // namespace tarn
