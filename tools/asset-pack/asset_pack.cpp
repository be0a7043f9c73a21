// asset-pack: turns staged site trees into a C++ source that embeds them.
//
//   asset-pack --out FILE.cpp --function NAME [--require KEY]... [--icon FILE.ico] [--cache DIR] ROOT...
//
// Every regular file under each ROOT becomes one entry keyed by its absolute
// URL path ("/en/index.html"); a key found under two roots stops the build.
// The entries are sorted by key, compressed with Brotli (see compress), and
// written as one byte string with a table of offsets. Beside them: the
// "'sha256-<Base64>'" policy hash of every script asset (.js, .mjs), one empty
// inline-hash list per page (.html), and with --icon the 16 x 16 RGBA image
// (1,024 bytes) decoded from the icon file's 16 x 16 PNG entry.
//
// With --cache, each file's compressed form is kept in DIR under the
// SHA-256 of its bytes, and a file packed again (the same site goes into
// several stores, in several builds) is compressed once.
//
// The generated file defines `tarn::desktop::AssetStore NAME()`. Every
// --require key must be present, and "/index.html" always is required.
// Errors name the file and end the tool with status 1.

#include <brotli/encode.h>
#include <unistd.h>
#include <openssl/evp.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// ---- Script hashes -----------------------------------------------------------

// The page's Content-Security-Policy source for a script: its SHA-256 digest
// in Base64.
std::string policy_hash(const Bytes& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_size = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &digest_size, EVP_sha256(), nullptr))
        fail("SHA-256 failed");
    // Base64 of n bytes is 4 * ceil(n / 3) characters and a closing NUL.
    std::string encoded(4 * ((digest_size + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest,
                                       static_cast<int>(digest_size));
    encoded.resize(static_cast<std::size_t>(length));
    return "'sha256-" + encoded + "'";
}

// ---- The window icon: the 16 x 16 PNG entry of an ICO file ------------------

struct PngSource {
    const Bytes* bytes;
    std::size_t at;
};

void read_png_bytes(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source->bytes->size() - source->at < count) png_error(png, "truncated PNG image");
    std::memcpy(out, source->bytes->data() + source->at, count);
    source->at += count;
}

// libpng reports a fault through this call and expects it not to return: the
// tool ends there, naming the file (the reader's error pointer).
[[noreturn]] void png_failed(png_structp png, png_const_charp message) {
    fail(*static_cast<const std::string*>(png_get_error_ptr(png)) + ": " + message);
}

void png_warned(png_structp, png_const_charp) {}

// Decodes an 8-bit RGBA, non-interlaced PNG of 16 x 16 pixels into its rows,
// untransformed.
Bytes decode_icon_png(const Bytes& bytes, const std::string& what) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) fail(what + ": not a PNG image");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, const_cast<std::string*>(&what), png_failed,
                                             png_warned);
    if (png == nullptr) fail(what + ": cannot start the PNG reader");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) fail(what + ": cannot start the PNG reader");
    PngSource source{&bytes, 0};
    png_set_read_fn(png, &source, read_png_bytes);
    png_read_info(png, info);
    if (png_get_image_width(png, info) != 16 || png_get_image_height(png, info) != 16 ||
        png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB_ALPHA ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        fail(what + ": the icon must be a 16 x 16, 8-bit RGBA, non-interlaced PNG");
    constexpr std::size_t stride = 16 * 4;
    Bytes rgba(16 * stride);
    std::array<png_bytep, 16> rows{};
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = &rgba[y * stride];
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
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

// The SHA-256 of the bytes in hexadecimal.
std::string hex_digest(const Bytes& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_size = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &digest_size, EVP_sha256(), nullptr))
        fail("SHA-256 failed");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < digest_size; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

// `compress` through the cache folder: its form of these bytes when it has
// one, else compressed and kept there. The name says how it was made, so a
// change of `compress` must change the tag. Written under a name of its own
// first and then renamed, so that a pack running beside this one never
// reads half a file.
Bytes compress_cached(const std::optional<fs::path>& cache, const Bytes& bytes, const std::string& what) {
    if (!cache) return compress(bytes, what);
    const fs::path kept = *cache / (hex_digest(bytes) + "-q11-w22-stored1.br");
    std::error_code ec;
    if (fs::is_regular_file(kept, ec)) return read_file(kept);
    Bytes packed = compress(bytes, what);
    fs::create_directories(*cache, ec);
    const fs::path part = kept.string() + "." + std::to_string(::getpid()) + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
        if (!out) fail("cannot write " + part.string());
    }
    fs::rename(part, kept, ec);
    if (ec) fail("cannot write " + kept.string() + ": " + ec.message());
    return packed;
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
    std::optional<fs::path> cache;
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
        else if (arg == "--cache") cache = value();
        else if (arg.starts_with("--")) fail("unknown option " + std::string(arg));
        else roots.emplace_back(arg);
    }
    if (out_path.empty() || function.empty() || roots.empty())
        fail("usage: asset-pack --out FILE.cpp --function NAME [--require KEY]... [--icon FILE.ico] [--cache DIR] "
             "ROOT...");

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
        asset.compressed = compress_cached(cache, bytes, asset.source.string());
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
