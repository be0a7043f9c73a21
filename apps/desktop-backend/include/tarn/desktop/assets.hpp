#pragma once
// The embedded asset store: every file of the user interface, Brotli
// compressed at build time by tools/asset-pack, under its absolute URL path
// ("/index.html", "/samples/siemens/01-cover-plate.mpf"). The generated
// source defines a function returning an AssetStore over its constant tables;
// nothing of the user interface is read from disk at run time.

#include <cstdint>
#include <span>
#include <string_view>

namespace tarn::desktop {

// One file: its key, where its compressed bytes lie in the store's data, and
// its size once decompressed.
struct AssetEntry {
    std::string_view key;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t decoded_size = 0;
};

// The policy hashes ("'sha256-<Base64>'") of a page's inline scripts and
// styles. The pages carry none, so every list is empty; the shell still adds
// whatever a page lists.
struct PageInlineHashes {
    std::string_view page;
    std::span<const std::string_view> scripts;
    std::span<const std::string_view> styles;
};

struct AssetStore {
    std::span<const AssetEntry> entries;  // sorted by key, byte order
    const unsigned char* data = nullptr;
    std::span<const std::string_view> script_hashes;  // of every script asset
    std::span<const PageInlineHashes> pages;          // sorted by page key
    std::span<const std::uint8_t> icon;               // 16 x 16 RGBA, or empty

    // Exact key lookup (binary search over the sorted keys).
    const AssetEntry* find(std::string_view key) const;
    // The inline hash lists of a page, or nothing.
    const PageInlineHashes* page(std::string_view key) const;
    std::span<const unsigned char> compressed(const AssetEntry& entry) const {
        return {data + entry.offset, entry.size};
    }
};

}  // namespace tarn::desktop
