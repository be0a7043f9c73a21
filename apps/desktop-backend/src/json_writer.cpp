#include "json_writer.hpp"

#include <utility>

namespace tarn::desktop {

Result<JsonText> write_json(const nlohmann::ordered_json& value) {
    try {
        return JsonText{value.dump()};
    } catch (const nlohmann::json::exception& e) {
        return make_error(e.what());
    }
}

Reply json_reply(const nlohmann::ordered_json& value) {
    Result<JsonText> written = write_json(value);
    if (!written.ok()) return Rejection{std::move(written).error().text};
    return std::move(written).value();
}

}  // namespace tarn::desktop
