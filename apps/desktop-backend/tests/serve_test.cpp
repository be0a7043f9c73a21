// The asset store and the serving road: keys from request paths, fallbacks,
// content types, the window's policy, damaged stores, and the real store
// against the staged site it was packed from.

#include "tarn/desktop/serve.hpp"

#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace tarn::desktop {
// Declared by hand, so name and namespace must match the definition or the link fails. A changed
// return type would slip past the linker, since it is not part of the symbol name of an ordinary
// function.
AssetStore fixture_assets();
AssetStore embedded_assets();
}  // namespace tarn::desktop

namespace {

using namespace tarn::desktop;
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, not an error: the iterator over the failed
// stream is at its end at once. A wrong path therefore shows up as a body mismatch in the tests
// below.
std::vector<std::uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(AssetKey, RequestPathsBecomeKeys) {
    struct Case {
        std::string_view path, key;
    };
    // The rules one by one: empty and "." segments vanish, a trailing slash goes, and the query
    // and fragment are cut, so "/codes?lang=en#top" gives "/codes". Escapes are decoded, and an
    // escaped slash counts as a slash. ".." is kept as an ordinary segment, because keys are
    // compared with names in the store and never walked as directories.
    const Case cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/index.html", "/index.html"},
        {"/en", "/en"},
        {"/en/", "/en"},
        {"//en//index.html", "/en/index.html"},
        {"/./codes", "/codes"},
        {"/codes?lang=en#top", "/codes"},
        {"/%E4%B8%AD", "/\xE4\xB8\xAD"},  // 中
        {"%E4%B8%AD", "/\xE4\xB8\xAD"},
        {"/%FF", "/\xEF\xBF\xBD"},            // not UTF-8: U+FFFD
        {"/%E4%B8", "/\xEF\xBF\xBD"},         // a cut sequence: one U+FFFD
        {"/%", "/%"},                         // no digits: stays
        {"/%4", "/%4"},
        {"/%zz", "/%zz"},
        {"/a/../b", "/a/../b"},               // a name in the store, nothing on disk
        {"/a%2Fb", "/a/b"},
        {"/samples/siemens/01-cover-plate.mpf", "/samples/siemens/01-cover-plate.mpf"},
    };
    for (const Case& c : cases) EXPECT_EQ(asset_key(c.path), c.key) << c.path;
}

TEST(ServeAsset, FixtureStoreWithFallbacks) {
    const AssetStore store = fixture_assets();
    const fs::path site = TARN_FIXTURE_SITE;
    struct Case {
        std::string_view path;
        std::string_view file;  // served file, relative to the fixture site
        std::string_view type;
    };
    // The lookup goes from the exact key to a page of that name: "/machine" finds machine.html and
    // "/en" finds en/index.html. What matches nothing gets index.html, even a script name, so a
    // missing "/nonexistent.js" arrives as text/html. "/a/../machine.html" must end there too; if
    // ".." were resolved, it would serve machine.html.
    const Case cases[] = {
        {"/", "index.html", "text/html"},
        {"/index.html", "index.html", "text/html"},
        {"/en", "en/index.html", "text/html"},
        {"/en/", "en/index.html", "text/html"},
        {"/machine", "machine.html", "text/html"},
        {"/codes", "codes.html", "text/html"},
        {"/nonexistent.js", "index.html", "text/html"},
        {"/%E4%B8%AD", "index.html", "text/html"},
        {"/%FF", "index.html", "text/html"},
        {"/%", "index.html", "text/html"},
        {"/a/../machine.html", "index.html", "text/html"},
        {"/samples/siemens/01-cover-plate.mpf", "samples/siemens/01-cover-plate.mpf", "text/plain; charset=utf-8"},
        {"/tarn_wasm.wasm", "tarn_wasm.wasm", "application/wasm"},
        {"/app.js", "app.js", "text/javascript"},
        {"/style.css", "style.css", "text/css"},
    };
    for (const Case& c : cases) {
        const Served served = serve_asset(store, c.path);
        // A fallback counts as a success: unknown paths answer 200 with the index page, not 404.
        EXPECT_EQ(served.status, 200) << c.path;
        EXPECT_EQ(served.body, file_bytes(site / c.file)) << c.path;
        EXPECT_EQ(served.content_type, c.type) << c.path;
        // Pages, and only pages, carry the policy.
        EXPECT_EQ(served.policy.empty(), c.type != "text/html") << c.path;
    }
}

TEST(ContentSecurityPolicy, TenDirectivesWithTheScriptHashes) {
    // The comparison is exact, so the order of directives, the spaces and the missing final
    // semicolon all count. base-uri, form-action and frame-ancestors are spelled out because
    // default-src does not cover them in the policy standard.
    const std::string expected =
        "default-src 'none'; "
        "script-src 'self' 'wasm-unsafe-eval' 'sha256-mdu+QZtY7cKwKqNHmKodSFa0WXAPgR47S8Yw2VXPe+U=' "
        "'sha256-ogmL2SsQv4uBbSS3VWsc6MSah50TBIkGXvEFHBfgQvY='; "
        "worker-src 'self' blob:; style-src 'self'; connect-src 'self' ipc: tarn://localhost; "
        "img-src 'self' data:; font-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
    EXPECT_EQ(serve_asset(fixture_assets(), "/").policy, expected);

    // A page's own inline hashes follow the stored ones.
    const std::string_view scripts[] = {"'sha256-AAAA'"};
    const std::string_view styles[] = {"'sha256-BBBB'"};
    // The page's script hash must land in script-src and its style hash in style-src. The lookup
    // goes by page key, and this store needs no entries for it, since the policy is built from the
    // hashes alone.
    const PageInlineHashes pages[] = {{"/p.html", scripts, styles}};
    AssetStore store;
    store.pages = pages;
    EXPECT_EQ(content_security_policy(store, "/p.html"),
              "default-src 'none'; script-src 'self' 'wasm-unsafe-eval' 'sha256-AAAA'; worker-src 'self' blob:; "
              "style-src 'self' 'sha256-BBBB'; connect-src 'self' ipc: tarn://localhost; img-src 'self' data:; "
              "font-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
}

TEST(ContentType, SignatureBeforeExtension) {
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0};
    const std::vector<std::uint8_t> ico = {0, 0, 1, 0, 1, 0};
    const std::vector<std::uint8_t> wasm = {0, 'a', 's', 'm', 1, 0, 0, 0};
    // Two bytes that match none of the signatures, so the cases using them are decided by the key.
    const std::vector<std::uint8_t> plain = {'h', 'i'};
    struct Case {
        std::string_view key;
        const std::vector<std::uint8_t>* bytes;
        std::string_view type;
    };
    // "/picture" has no extension and "/engine.bin" an unrelated one, so their types can come only
    // from the bytes. "/x.wasm" with plain bytes shows the way back: without a signature the
    // extension decides. Whatever neither rule knows, such as "/p.nc" or "/_headers", is plain
    // text in UTF-8.
    const Case cases[] = {
        {"/og.png", &png, "image/png"},         {"/picture", &png, "image/png"},
        {"/favicon.ico", &ico, "image/x-icon"}, {"/engine.bin", &wasm, "application/wasm"},
        {"/a.html", &plain, "text/html"},       {"/a.js", &plain, "text/javascript"},
        {"/a.css", &plain, "text/css"},         {"/icon.svg", &plain, "image/svg+xml"},
        {"/x.wasm", &plain, "application/wasm"}, {"/p.nc", &plain, "text/plain; charset=utf-8"},
        {"/_headers", &plain, "text/plain; charset=utf-8"},
        {"/machine-template.toml", &plain, "text/plain; charset=utf-8"},
    };
    for (const Case& c : cases) EXPECT_EQ(content_type(c.key, *c.bytes), c.type) << c.key;
}

std::string brotli(std::string_view bytes) {
    // Sized for the worst case, so the one-shot call below has room for its whole output.
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
    std::size_t size = out.size();
    BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                          &size, reinterpret_cast<std::uint8_t*>(out.data()));
    // The encoder has replaced the capacity in size with the length written. Without this cut the
    // padding zeros would count as stored data, and the sizes in the entries below would be wrong.
    out.resize(size);
    return out;
}

TEST(ServeAsset, DamagedStoresAnswerWithAnErrorResponse) {
    const std::string good = brotli("<p>hi</p>");
    const std::string garbage = "\x1b\xff\xff\xff not brotli";
    struct Case {
        std::string name;
        std::string data;
        AssetEntry entry;
    };
    // An entry holds the key, the offset into the data, the compressed size and the size after
    // unpacking. "<p>hi</p>" is 3 + 2 + 4 = 9 bytes, so 4 and 20 contradict the stream, and a
    // compressed size short by 2 cuts off its end. In the last case the data is intact, but
    // neither "/" nor the fallback finds an index page.
    const Case cases[] = {
        {"not brotli", garbage, {"/index.html", 0, std::uint32_t(garbage.size()), 9}},
        {"longer than stored", good, {"/index.html", 0, std::uint32_t(good.size()), 4}},
        {"shorter than stored", good, {"/index.html", 0, std::uint32_t(good.size()), 20}},
        {"cut stream", good, {"/index.html", 0, std::uint32_t(good.size() - 2), 9}},
        {"no index page", good, {"/other.html", 0, std::uint32_t(good.size()), 9}},
    };
    for (const Case& c : cases) {
        AssetStore store;
        // A span of one over the case's own entry: nothing is copied, so the case must outlive the
        // store. The same holds for the data pointer.
        store.entries = std::span<const AssetEntry>(&c.entry, 1);
        store.data = reinterpret_cast<const unsigned char*>(c.data.data());
        const Served served = serve_asset(store, "/");
        EXPECT_EQ(served.status, 500) << c.name;
        EXPECT_EQ(served.content_type, "text/plain; charset=utf-8") << c.name;
        EXPECT_FALSE(served.body.empty()) << c.name;
    }
    // The same entry with the right size serves.
    const AssetEntry entry{"/index.html", 0, std::uint32_t(good.size()), 9};
    AssetStore store;
    store.entries = std::span<const AssetEntry>(&entry, 1);
    store.data = reinterpret_cast<const unsigned char*>(good.data());
    // A path without an entry, so this also takes the fallback to the index page.
    const Served served = serve_asset(store, "/anything");
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(text(served.body), "<p>hi</p>");
}

// The store of the program holds every staged file, byte for byte, and
// nothing else; the window icon is 16 x 16 RGBA.
TEST(EmbeddedAssets, HoldEveryStagedFileExactly) {
    const AssetStore store = embedded_assets();
    const fs::path site = TARN_SITE_DIR;
    std::set<std::string> staged;
    std::size_t scripts = 0;
    for (const fs::directory_entry& file : fs::recursive_directory_iterator(site)) {
        if (!file.is_regular_file()) continue;
        const std::string key = "/" + fs::relative(file.path(), site).generic_string();
        staged.insert(key);
        if (key.ends_with(".js") || key.ends_with(".mjs")) ++scripts;
        const AssetEntry* entry = store.find(key);
        // Must stop the test here, as the entry is dereferenced next.
        ASSERT_NE(entry, nullptr) << key;
        tarn::Result<std::vector<std::uint8_t>> bytes = decompress(store, *entry);
        ASSERT_TRUE(bytes.ok()) << key;
        EXPECT_EQ(bytes.value(), file_bytes(file.path())) << key;
    }
    // Each staged key was found above, so equal counts rule out extra entries. This relies on the
    // strict key order checked at the end, which excludes duplicates.
    EXPECT_EQ(staged.size(), store.entries.size());
    EXPECT_TRUE(staged.count("/index.html"));
    EXPECT_LE(store.script_hashes.size(), scripts);  // equal files share a hash
    // 16 * 16 pixels * 4 bytes = 1024.
    EXPECT_EQ(store.icon.size(), 1024u);
    for (std::size_t i = 1; i < store.entries.size(); ++i) EXPECT_LT(store.entries[i - 1].key, store.entries[i].key);
}

}  // namespace
