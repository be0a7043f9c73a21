#pragma once
// Serving the window's requests from the asset store: the file a request path
// names (with the fallbacks that make "/en" and "/codes" work and send every
// unknown path to the estimate page), its content type, and for pages the
// content security policy of the window.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/core/result.hpp"
#include "tarn/desktop/assets.hpp"

namespace tarn::desktop {

// The application's origin: the shell's own scheme with a fixed host.
inline constexpr std::string_view kAppScheme = "tarn";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "tarn://localhost";

// "%XY" becomes the byte 0xXY; a "%" without two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// The store key that a request path names before any fallback: one trailing
// "/" removed, percent-decoded (bytes that are not UTF-8 become U+FFFD),
// empty = "/index.html", otherwise split into components ("" and "." dropped)
// and joined with one leading "/". Query and fragment play no part.
std::string asset_key(std::string_view request_path);

// The entry served for a key: the key itself, else key + ".html", else
// key + "/index.html", else "/index.html". Nothing only when even that is
// missing.
const AssetEntry* find_with_fallbacks(const AssetStore& store, std::string_view key);

// The content type of a file: by signature (PNG, ICO, WebAssembly), else by
// the key's extension; unknown kinds are "text/plain; charset=utf-8".
std::string_view content_type(std::string_view key, std::span<const std::uint8_t> bytes);

// The window's content security policy, as sent with `page`: ten directives
// joined by "; ", the store's script hashes and the page's inline script
// hashes after script-src's sources, its inline style hashes after
// style-src's.
std::string content_security_policy(const AssetStore& store, std::string_view page);

// Decompresses one entry into a buffer of its decoded size (the only
// allocation). Fails when the bytes are damaged or of another size.
Result<std::vector<std::uint8_t>> decompress(const AssetStore& store, const AssetEntry& entry);

// What the shell answers for one request of the app origin.
struct Served {
    int status = 200;
    std::string_view content_type;
    std::string policy;  // the Content-Security-Policy header of a page, else empty
    std::vector<std::uint8_t> body;
};

// The whole serving road. A store without "/index.html" or damaged bytes give
// a 500 answer whose body says what went wrong; never a fault.
Served serve_asset(const AssetStore& store, std::string_view request_path);

}  // namespace tarn::desktop
