#pragma once
// The reference lists of the interpreter state: small sorted sets, and lists
// in order of first use whose membership is a hash look-up, so that adding to
// them never costs more as they grow.

#include <algorithm>
#include <cstddef>
#include <unordered_set>
#include <vector>

namespace tarn::detail {

// Adds `value` to a sorted set without duplicates. For sets bounded by a
// small value range (work offsets, axis letters, canned-cycle codes).
template <class T>
void insert_sorted(std::vector<T>& set, T value) {
    const auto at = std::lower_bound(set.begin(), set.end(), value);
    if (at == set.end() || *at != value) set.insert(at, value);
}

// Appends `value` to `list` the first time it is seen, while the list holds
// fewer than `cap` entries; `seen` holds the same values as `list`.
template <class T>
void add_first_use(std::vector<T>& list, std::unordered_set<T>& seen, T value, std::size_t cap) {
    if (list.size() >= cap) return;
    if (seen.insert(value).second) list.push_back(value);
}

}  // namespace tarn::detail
