// asset-pack: turns staged site trees into a C++ source that embeds them.
//
//   asset-pack --out FILE.cpp --function NAME [--require KEY]... [--icon FILE.ico] ROOT...
//
// Every regular file under each ROOT becomes one entry keyed by its absolute
// URL path ("/en/index.html"); a key found under two roots stops the build.
// The entries are sorted by key, compressed with Brotli (see compress), and
// written as one byte string with a table of offsets. Beside them: the
// "'sha256-<Base64>'" policy hash of every script asset (.js, .mjs), one empty
// inline-hash list per page (.html), and with --icon the 16 x 16 RGBA image
// (1,024 bytes) decoded from the icon file's 16 x 16 PNG entry.
//
// The generated file defines `tarn::desktop::AssetStore NAME()`. Every
// --require key must be present, and "/index.html" always is required.
// Errors name the file and end the tool with status 1.

#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "asset-pack: " << message << "\n";
    std::exit(1);
}

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- SHA-256 (FIPS 180-4) ---------------------------------------------------

std::array<std::uint8_t, 32> sha256(const Bytes& message) {
    static constexpr std::uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    Bytes m = message;
    const std::uint64_t bits = static_cast<std::uint64_t>(message.size()) * 8;
    m.push_back(0x80);
    while (m.size() % 64 != 56) m.push_back(0);
    for (int i = 7; i >= 0; --i) m.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    const auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    for (std::size_t block = 0; block < m.size(); block += 64) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) {
            const std::uint8_t* p = &m[block + 4 * i];
            w[i] = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
        }
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            hh = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
        }
        h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
    }
    std::array<std::uint8_t, 32> out{};
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(h[i] >> (24 - 8 * j));
    }
    return out;
}

std::string base64(const std::uint8_t* data, std::size_t size) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < size; i += 3) {
        const std::uint32_t n = (std::uint32_t{data[i]} << 16) | (i + 1 < size ? std::uint32_t{data[i + 1]} << 8 : 0) |
                                (i + 2 < size ? data[i + 2] : 0);
        out.push_back(digits[(n >> 18) & 63]);
        out.push_back(digits[(n >> 12) & 63]);
        out.push_back(i + 1 < size ? digits[(n >> 6) & 63] : '=');
        out.push_back(i + 2 < size ? digits[n & 63] : '=');
    }
    return out;
}

std::string policy_hash(const Bytes& bytes) {
    const auto digest = sha256(bytes);
    return "'sha256-" + base64(digest.data(), digest.size()) + "'";
}

// ---- The window icon: the 16 x 16 PNG entry of an ICO file ------------------

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Decodes an 8-bit RGBA, non-interlaced PNG of 16 x 16 pixels.
Bytes decode_icon_png(const Bytes& png, const std::string& what) {
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (png.size() < 8 || !std::equal(signature, signature + 8, png.begin())) fail(what + ": not a PNG image");
    Bytes idat;
    bool header_ok = false;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = be32(&png[at]);
        const std::string_view type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        if (at + 12 + std::size_t{length} > png.size()) fail(what + ": truncated PNG chunk");
        const std::uint8_t* body = &png[at + 8];
        if (type == "IHDR") {
            header_ok = length == 13 && be32(body) == 16 && be32(body + 4) == 16 && body[8] == 8 && body[9] == 6 &&
                        body[12] == 0;
        } else if (type == "IDAT") {
            idat.insert(idat.end(), body, body + length);
        }
        at += 12 + std::size_t{length};
    }
    if (!header_ok) fail(what + ": the icon must be a 16 x 16, 8-bit RGBA, non-interlaced PNG");
    constexpr std::size_t stride = 16 * 4;
    Bytes raw(16 * (stride + 1));
    uLongf raw_size = raw.size();
    if (uncompress(raw.data(), &raw_size, idat.data(), idat.size()) != Z_OK || raw_size != raw.size())
        fail(what + ": damaged PNG image data");
    Bytes rgba(16 * stride);
    for (std::size_t y = 0; y < 16; ++y) {
        const std::uint8_t filter = raw[y * (stride + 1)];
        const std::uint8_t* in = &raw[y * (stride + 1) + 1];
        std::uint8_t* out = &rgba[y * stride];
        const std::uint8_t* up = y > 0 ? &rgba[(y - 1) * stride] : nullptr;
        for (std::size_t x = 0; x < stride; ++x) {
            const int a = x >= 4 ? out[x - 4] : 0;
            const int b = up ? up[x] : 0;
            const int c = (up && x >= 4) ? up[x - 4] : 0;
            int predicted = 0;
            switch (filter) {
                case 0: predicted = 0; break;
                case 1: predicted = a; break;
                case 2: predicted = b; break;
                case 3: predicted = (a + b) / 2; break;
                case 4: {
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
                default: fail(what + ": unknown PNG row filter");
            }
            out[x] = static_cast<std::uint8_t>(in[x] + predicted);
        }
    }
    return rgba;
}

Bytes icon_from_ico(const fs::path& path) {
    const Bytes ico = read_file(path);
    const std::string what = path.string();
    if (ico.size() < 6 || ico[0] != 0 || ico[1] != 0 || ico[2] != 1 || ico[3] != 0) fail(what + ": not an ICO file");
    const std::size_t count = ico[4] | (ico[5] << 8);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 6 + 16 * i;
        if (at + 16 > ico.size()) break;
        if (ico[at] != 16 || ico[at + 1] != 16) continue;
        const std::uint32_t size = ico[at + 8] | (ico[at + 9] << 8) | (ico[at + 10] << 16) | (std::uint32_t{ico[at + 11]} << 24);
        const std::uint32_t offset =
            ico[at + 12] | (ico[at + 13] << 8) | (ico[at + 14] << 16) | (std::uint32_t{ico[at + 15]} << 24);
        if (std::size_t{offset} + size > ico.size()) fail(what + ": truncated image entry");
        return decode_icon_png(Bytes(ico.begin() + offset, ico.begin() + offset + size), what);
    }
    fail(what + ": no 16 x 16 image");
}

// ---- Output -----------------------------------------------------------------

struct Asset {
    std::string key;
    fs::path source;
    Bytes compressed;
    std::size_t decoded_size = 0;
};

Bytes compress_at(int quality, const Bytes& bytes, const std::string& what) {
    Bytes out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, bytes.size(), bytes.data(), &size, out.data()))
        fail(what + ": Brotli compression failed");
    out.resize(size);
    return out;
}

// Quality 11, except for files that it shrinks by less than 5 % (images that
// are compressed already): their entropy-coded form would decode four times
// slower than the stored form that quality 1 writes for them, for under 1 %
// of their size.
Bytes compress(const Bytes& bytes, const std::string& what) {
    Bytes best = compress_at(11, bytes, what);
    if (best.size() * 100 > bytes.size() * 95) {
        Bytes stored = compress_at(1, bytes, what);
        if (stored.size() <= bytes.size() + 64) best = std::move(stored);
    }
    return best;
}

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A C++ string literal of arbitrary bytes, in lines of 32 bytes. Octal
// escapes of three digits never run into the next character.
void write_bytes_literal(std::ostream& out, const std::uint8_t* data, std::size_t size) {
    static constexpr char oct[] = "01234567";
    std::string line;
    for (std::size_t i = 0; i < size; ++i) {
        if (i % 32 == 0) {
            if (i > 0) out << "    \"" << line << "\"\n";
            line.clear();
        }
        const std::uint8_t b = data[i];
        line.push_back('\\');
        line.push_back(oct[b >> 6]);
        line.push_back(oct[(b >> 3) & 7]);
        line.push_back(oct[b & 7]);
    }
    out << "    \"" << line << "\"";
}

std::string cxx_text(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (b < 0x20 || b >= 0x7f) {
            static constexpr char oct[] = "01234567";
            out += {'\\', oct[b >> 6], oct[(b >> 3) & 7], oct[b & 7]};
        } else {
            out.push_back(c);
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    std::string out_path, function;
    std::optional<fs::path> icon_path;
    std::vector<std::string> required = {"/index.html"};
    std::vector<fs::path> roots;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(std::string(arg) + " needs a value");
            return argv[++i];
        };
        if (arg == "--out") out_path = value();
        else if (arg == "--function") function = value();
        else if (arg == "--require") required.push_back(value());
        else if (arg == "--icon") icon_path = value();
        else if (arg.starts_with("--")) fail("unknown option " + std::string(arg));
        else roots.emplace_back(arg);
    }
    if (out_path.empty() || function.empty() || roots.empty())
        fail("usage: asset-pack --out FILE.cpp --function NAME [--require KEY]... [--icon FILE.ico] ROOT...");

    std::map<std::string, Asset> assets;
    for (const fs::path& root : roots) {
        std::error_code ec;
        if (!fs::is_directory(root, ec)) fail(root.string() + ": not a folder");
        for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
            if (ec) fail(root.string() + ": " + ec.message());
            if (!it->is_regular_file()) continue;
            std::string key;
            for (const fs::path& part : fs::relative(it->path(), root)) key += "/" + part.generic_string();
            if (assets.count(key)) fail(it->path().string() + ": " + key + " is already taken by " +
                                        assets[key].source.string());
            assets[key] = Asset{key, it->path(), {}, 0};
        }
        if (ec) fail(root.string() + ": " + ec.message());
    }
    for (const std::string& key : required) {
        if (!assets.count(key)) fail("the store must hold " + key + " (looked in the given folders)");
    }

    std::vector<std::string> script_hashes;
    std::vector<std::string> pages;
    Bytes data;
    for (auto& [key, asset] : assets) {
        const Bytes bytes = read_file(asset.source);
        if (bytes.size() > 0xffffffffu) fail(asset.source.string() + ": too large for the store");
        asset.decoded_size = bytes.size();
        asset.compressed = compress(bytes, asset.source.string());
        if (ends_with(key, ".js") || ends_with(key, ".mjs")) script_hashes.push_back(policy_hash(bytes));
        if (ends_with(key, ".html")) pages.push_back(key);
        data.insert(data.end(), asset.compressed.begin(), asset.compressed.end());
        if (data.size() > 0xffffffffu) fail("the store outgrows 4 GiB");
    }
    std::sort(script_hashes.begin(), script_hashes.end());
    script_hashes.erase(std::unique(script_hashes.begin(), script_hashes.end()), script_hashes.end());
    const Bytes icon = icon_path ? icon_from_ico(*icon_path) : Bytes{};

    std::ostringstream out;
    out << "// Generated by tools/asset-pack: do not edit.\n"
        << "#include \"tarn/desktop/assets.hpp\"\n\n"
        << "namespace tarn::desktop {\n\nnamespace {\n\n";
    out << "const unsigned char kData[] =\n";
    if (data.empty()) out << "    \"\"";
    else write_bytes_literal(out, data.data(), data.size());
    out << ";\n\n";
    out << "constexpr AssetEntry kEntries[] = {\n";
    std::size_t offset = 0;
    for (const auto& [key, asset] : assets) {
        out << "    {" << cxx_text(key) << ", " << offset << "u, " << asset.compressed.size() << "u, "
            << asset.decoded_size << "u},\n";
        offset += asset.compressed.size();
    }
    out << "};\n\n";
    out << "constexpr std::string_view kScriptHashes[] = {\n";
    for (const std::string& hash : script_hashes) out << "    " << cxx_text(hash) << ",\n";
    if (script_hashes.empty()) out << "    \"\",\n";
    out << "};\n\n";
    // No page holds an inline script or style: every list is empty.
    out << "constexpr PageInlineHashes kPages[] = {\n";
    for (const std::string& page : pages) out << "    {" << cxx_text(page) << ", {}, {}},\n";
    if (pages.empty()) out << "    {\"\", {}, {}},\n";
    out << "};\n\n";
    out << "constexpr std::uint8_t kIcon[] = {";
    for (std::size_t i = 0; i < icon.size(); ++i) out << (i % 16 == 0 ? "\n    " : " ") << int{icon[i]} << ",";
    if (icon.empty()) out << "0";
    out << "\n};\n\n}  // namespace\n\n";
    out << "AssetStore " << function << "() {\n"
        << "    AssetStore store;\n"
        << "    store.entries = kEntries;\n"
        << "    store.data = kData;\n"
        << "    store.script_hashes = std::span<const std::string_view>(kScriptHashes, " << script_hashes.size()
        << ");\n"
        << "    store.pages = std::span<const PageInlineHashes>(kPages, " << pages.size() << ");\n"
        << "    store.icon = std::span<const std::uint8_t>(kIcon, " << icon.size() << ");\n"
        << "    return store;\n}\n\n}  // namespace tarn::desktop\n";

    // Written only when it changed, so an unchanged tree compiles nothing.
    const std::string text = out.str();
    std::error_code ec;
    if (fs::exists(out_path, ec)) {
        const Bytes old = read_file(out_path);
        if (std::string_view(reinterpret_cast<const char*>(old.data()), old.size()) == text) return 0;
    }
    std::ofstream file(out_path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) fail("cannot write " + out_path);
    return 0;
}
