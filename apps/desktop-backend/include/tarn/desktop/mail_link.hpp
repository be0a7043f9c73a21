#pragma once
// The one kind of link that leaves the desktop window: a mail link the user
// clicked. It goes to the system's mail program rebuilt from its one
// address, so that nothing else of the link (attachments, body, copies)
// reaches that program.

#include <optional>
#include <string>
#include <string_view>

namespace tarn::desktop {

// "mailto:<address>" for a mailto: link (scheme in any case) holding
// exactly one plain address before its "?"; its query and fragment are
// dropped. Nothing for any other link, several addresses or text that is
// no address.
std::optional<std::string> mail_link_target(std::string_view uri);

}  // namespace tarn::desktop
