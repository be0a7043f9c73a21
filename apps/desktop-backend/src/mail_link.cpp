#include "tarn/desktop/mail_link.hpp"
#include "text_pieces.hpp"

namespace tarn::desktop {

namespace {

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

using detail::hex_value;

std::optional<std::string> percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hex_value(text[i + 1]);
        const int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

// A plain address: a local part of letters, digits and ". _ + -", one "@",
// and a host name of dot-separated labels of letters, digits and "-".
bool plain_address(std::string_view address) {
    const std::size_t at = address.find('@');
    if (at == std::string_view::npos || at == 0 || address.find('@', at + 1) != std::string_view::npos) return false;
    const std::string_view local = address.substr(0, at);
    const std::string_view host = address.substr(at + 1);
    for (const char c : local) {
        if (!ascii_alnum(c) && c != '.' && c != '_' && c != '+' && c != '-') return false;
    }
    if (local.front() == '.' || local.back() == '.') return false;
    if (host.empty() || host.size() > 253) return false;
    std::size_t label = 0;
    for (std::size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            if (label == 0 || label > 63 || host[i - 1] == '-' || host[i - label] == '-') return false;
            label = 0;
            continue;
        }
        if (!ascii_alnum(host[i]) && host[i] != '-') return false;
        ++label;
    }
    return true;
}

}  // namespace

std::optional<std::string> mail_link_target(std::string_view uri) {
    constexpr std::string_view scheme = "mailto:";
    if (uri.size() < scheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = uri[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != scheme[i]) return std::nullopt;
    }
    std::string_view rest = uri.substr(scheme.size());
    rest = rest.substr(0, rest.find_first_of("?#"));
    const std::optional<std::string> address = percent_decoded(rest);
    if (!address || !plain_address(*address)) return std::nullopt;
    return std::string(scheme) + *address;
}

}  // namespace tarn::desktop
