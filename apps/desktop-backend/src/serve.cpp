#include "tarn/desktop/serve.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>

#include "tarn/core/unicode.hpp"
#include "text_pieces.hpp"

namespace tarn::desktop {

namespace {

using detail::hex_value;

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

namespace {

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

constexpr std::string_view kPolicyHead[] = {
    "default-src 'none'",
    "script-src 'self' 'wasm-unsafe-eval'",
};
constexpr std::string_view kPolicyMiddle[] = {
    "worker-src 'self' blob:",
    "style-src 'self'",
};
constexpr std::string_view kPolicyTail[] = {
    "connect-src 'self' ipc: tarn://localhost",
    "img-src 'self' data:",
    "font-src 'self'",
    "base-uri 'none'",
    "form-action 'none'",
    "frame-ancestors 'none'",
};

}  // namespace

const AssetEntry* AssetStore::find(std::string_view key) const {
    const auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                     [](const AssetEntry& e, std::string_view k) { return e.key < k; });
    return it != entries.end() && it->key == key ? &*it : nullptr;
}

const PageInlineHashes* AssetStore::page(std::string_view key) const {
    const auto it = std::lower_bound(pages.begin(), pages.end(), key,
                                     [](const PageInlineHashes& p, std::string_view k) { return p.page < k; });
    return it != pages.end() && it->page == key ? &*it : nullptr;
}

std::string asset_key(std::string_view request_path) {
    std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const std::string name = decode_utf8_lossy(percent_decode(path));
    if (name.empty()) return "/index.html";
    std::string key;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string_view part = std::string_view(name).substr(start, end - start);
        if (!part.empty() && part != ".") {
            key.push_back('/');
            key.append(part);
        }
        start = end + 1;
    }
    return key.empty() ? "/index.html" : key;
}

const AssetEntry* find_with_fallbacks(const AssetStore& store, std::string_view key) {
    if (const AssetEntry* entry = store.find(key)) return entry;
    std::string candidate(key);
    candidate.append(".html");
    if (const AssetEntry* entry = store.find(candidate)) return entry;
    candidate.assign(key);
    candidate.append("/index.html");
    if (const AssetEntry* entry = store.find(candidate)) return entry;
    return store.find("/index.html");
}

std::string_view content_type(std::string_view key, std::span<const std::uint8_t> bytes) {
    const auto starts = [&](std::initializer_list<std::uint8_t> sig) {
        return bytes.size() >= sig.size() && std::equal(sig.begin(), sig.end(), bytes.begin());
    };
    if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'})) return "image/png";
    if (starts({0x00, 0x00, 0x01, 0x00})) return "image/x-icon";
    if (starts({0x00, 'a', 's', 'm'})) return "application/wasm";
    struct Kind {
        std::string_view extension, type;
    };
    static constexpr Kind kinds[] = {
        {".html", "text/html"},    {".js", "text/javascript"},  {".mjs", "text/javascript"},
        {".css", "text/css"},      {".svg", "image/svg+xml"},   {".wasm", "application/wasm"},
        {".png", "image/png"},     {".ico", "image/x-icon"},
    };
    for (const Kind& kind : kinds) {
        if (ends_with(key, kind.extension)) return kind.type;
    }
    return "text/plain; charset=utf-8";
}

std::string content_security_policy(const AssetStore& store, std::string_view page) {
    const PageInlineHashes* inline_hashes = store.page(page);
    std::string policy;
    const auto directive = [&](std::string_view text) {
        if (!policy.empty()) policy.append("; ");
        policy.append(text);
    };
    const auto sources = [&](std::span<const std::string_view> list) {
        for (const std::string_view source : list) {
            policy.push_back(' ');
            policy.append(source);
        }
    };
    directive(kPolicyHead[0]);
    directive(kPolicyHead[1]);
    sources(store.script_hashes);
    if (inline_hashes) sources(inline_hashes->scripts);
    directive(kPolicyMiddle[0]);
    directive(kPolicyMiddle[1]);
    if (inline_hashes) sources(inline_hashes->styles);
    for (const std::string_view text : kPolicyTail) directive(text);
    return policy;
}

Result<std::vector<std::uint8_t>> decompress(const AssetStore& store, const AssetEntry& entry) {
    std::vector<std::uint8_t> out(entry.decoded_size);
    const std::span<const unsigned char> in = store.compressed(entry);
    std::size_t size = out.size();
    // A stream longer than the stored size runs out of room and fails; an
    // empty file still hands the decoder a valid pointer.
    std::uint8_t spare = 0;
    std::uint8_t* target = out.empty() ? &spare : out.data();
    const BrotliDecoderResult result = BrotliDecoderDecompress(in.size(), in.data(), &size, target);
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != out.size()) {
        std::string text = "內嵌檔案 ";
        text.append(entry.key);
        text.append(" 無法解壓縮");
        return make_error(std::move(text));
    }
    return out;
}

Served serve_asset(const AssetStore& store, std::string_view request_path) {
    const std::string key = asset_key(request_path);
    const AssetEntry* entry = find_with_fallbacks(store, key);
    Served served;
    const auto error = [&](std::string text) {
        served.status = 500;
        served.content_type = "text/plain; charset=utf-8";
        served.body.assign(text.begin(), text.end());
        return served;
    };
    if (entry == nullptr) return error("內嵌檔案裡沒有 /index.html");
    Result<std::vector<std::uint8_t>> bytes = decompress(store, *entry);
    if (!bytes.ok()) return error(bytes.error().text);
    served.body = std::move(bytes).value();
    served.content_type = content_type(entry->key, served.body);
    if (served.content_type == "text/html") served.policy = content_security_policy(store, entry->key);
    return served;
}

}  // namespace tarn::desktop
