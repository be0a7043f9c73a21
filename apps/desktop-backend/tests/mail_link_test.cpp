/*
 * Runs mail_link_target over a table in which each row pairs a link with the exact target expected
 * back, or with nullptr where the link has to be refused. A single loop judges both kinds of row,
 * so a new case needs only a new row.
 */
#include <gtest/gtest.h>

#include "tarn/desktop/mail_link.hpp"

namespace tarn::desktop {
namespace {

TEST(MailLink, OnlyOneAddressReachesTheMailProgram) {
    const struct {
        const char* link;
        const char* target;  // nullptr: nothing is handed on
    } cases[] = {
        {"mailto:contact@tarn.example", "mailto:contact@tarn.example"},
        {"MAILTO:First.Last+x@mail.tarn-site.example", "mailto:First.Last+x@mail.tarn-site.example"},
        // Everything after the address is dropped.
        {"mailto:a@b.example?attach=/etc/passwd&body=x", "mailto:a@b.example"},
        {"mailto:a@b.example?cc=c@d.example&bcc=e@f.example&subject=hi", "mailto:a@b.example"},
        {"mailto:a@b.example#fragment", "mailto:a@b.example"},
        {"mailto:a%40b.example", "mailto:a@b.example"},
        // Several addresses, no address, or text that is no address.
        {"mailto:a@b.example,c@d.example", nullptr},
        {"mailto:a@b.example%2Cc@d.example", nullptr},
        {"mailto:", nullptr},
        {"mailto:?to=a@b.example", nullptr},
        {"mailto:someone", nullptr},
        {"mailto:a@@b.example", nullptr},
        {"mailto:a b@c.example", nullptr},
        {"mailto:a%20b@c.example", nullptr},
        {"mailto:a@b.example%0Abcc:x@y.example", nullptr},
        {"mailto:\"quoted\"@b.example", nullptr},
        {"mailto:a@-b.example", nullptr},
        {"mailto:a@b..example", nullptr},
        {"mailto:.a@b.example", nullptr},
        {"mailto:a@b.example%", nullptr},
        {"mailto:a@b.example%4", nullptr},
        // Other schemes are never handed on.
        {"javascript:alert(1)", nullptr},
        {"file:///etc/passwd", nullptr},
        {"http://a@b.example/", nullptr},
        {"mail:a@b.example", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> target = mail_link_target(c.link);
        if (c.target == nullptr) {
            EXPECT_FALSE(target.has_value()) << c.link << " -> " << target.value_or("");
        } else {
            // An empty result turns into a text no row expects, so a link refused by mistake fails
            // with a readable difference.
            EXPECT_EQ(target.value_or("(nothing)"), c.target) << c.link;
        }
    }
}

}  // namespace
}  // namespace tarn::desktop
