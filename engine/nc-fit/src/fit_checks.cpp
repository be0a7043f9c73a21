// What every fit passes before its values may be written: the per-run
// table, the uncertainty of each value, the refusal rules and the other
// orders of the readings tried after a refusal.

#include <algorithm>
#include <cmath>
#include <limits>

#include "fit_steps.hpp"
#include "fit_text.hpp"
#include "tarn/config/toml.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/unicode.hpp"
#include "tarn/report/helpers.hpp"

namespace tarn {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The inverse of the small symmetric matrix a (k x k, row-major) by
// Gauss-Jordan elimination with partial pivoting; nothing when it is
// singular (a value the runs do not determine).
std::optional<std::vector<double>> inverse(std::vector<double> a, std::size_t k) {
    std::vector<double> inv(k * k, 0.0);
    for (std::size_t i = 0; i < k; ++i) inv[i * k + i] = 1.0;
    double largest = 0.0;
    for (const double x : a) largest = std::max(largest, std::fabs(x));
    if (!(largest > 0.0) || !std::isfinite(largest)) return std::nullopt;
    for (std::size_t c = 0; c < k; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < k; ++r) {
            if (std::fabs(a[r * k + c]) > std::fabs(a[pivot * k + c])) pivot = r;
        }
        if (!(std::fabs(a[pivot * k + c]) > largest * 1e-12)) return std::nullopt;
        for (std::size_t j = 0; j < k; ++j) {
            std::swap(a[c * k + j], a[pivot * k + j]);
            std::swap(inv[c * k + j], inv[pivot * k + j]);
        }
        const double p = a[c * k + c];
        for (std::size_t j = 0; j < k; ++j) {
            a[c * k + j] /= p;
            inv[c * k + j] /= p;
        }
        for (std::size_t r = 0; r < k; ++r) {
            if (r == c) continue;
            const double f = a[r * k + c];
            if (f == 0.0) continue;
            for (std::size_t j = 0; j < k; ++j) {
                a[r * k + j] -= f * a[c * k + j];
                inv[r * k + j] -= f * inv[c * k + j];
            }
        }
    }
    return inv;
}

}  // namespace

double reading_resolution(std::string_view typed) {
    typed = trim_white_space(typed);
    const std::size_t point = typed.find('.');
    if (point == std::string_view::npos) return 1.0;
    std::size_t decimals = 0;
    for (std::size_t i = point + 1; i < typed.size() && typed[i] >= '0' && typed[i] <= '9'; ++i) ++decimals;
    if (typed.find_first_of("eE") != std::string_view::npos) return 1.0;
    return std::pow(10.0, -static_cast<double>(std::min<std::size_t>(decimals, 12)));
}

std::size_t worst_run(std::span<const double> measured, std::span<const double> fitted) {
    std::size_t worst = 0;
    double largest = -1.0;
    for (std::size_t i = 0; i < measured.size() && i < fitted.size(); ++i) {
        const double e = std::fabs(fitted[i] - measured[i]) / measured[i];
        if (!(e <= largest)) {
            largest = e;
            worst = i;
        }
    }
    return worst;
}

void append_run_table(std::string& out, std::span<const RunLabel> labels, std::span<const double> measured,
                      std::span<const double> fitted) {
    out += "  程式    模式        實測        擬合        差\n";
    const std::size_t worst = worst_run(measured, fitted);
    for (std::size_t i = 0; i < labels.size() && i < measured.size(); ++i) {
        out += "  ";
        out += pad_to_width(labels[i].name, 6);
        out += "  ";
        out += pad_to_width(labels[i].mode.empty() ? std::string_view("—") : labels[i].mode, 4);
        fit_text::append_right(out, format_fixed(measured[i], 3), 12);
        if (i < fitted.size() && std::isfinite(fitted[i])) {
            fit_text::append_right(out, format_fixed(fitted[i], 3), 12);
            const double percent = 100.0 * (fitted[i] - measured[i]) / measured[i];
            std::string shown = format_fixed(percent, 2);
            // A difference that rounds to zero shows as +0.00, never -0.00.
            if (shown == "-0.00") shown.erase(shown.begin());
            if (shown.front() != '-') shown.insert(shown.begin(), '+');
            fit_text::append_right(out, shown, 10);
            out += " %";
            if (i == worst) out += "  ← 差最多";
        } else {
            fit_text::append_right(out, "—", 12);
        }
        out += '\n';
    }
    out += '\n';
}

std::vector<double> value_spreads(std::span<const double> values, std::span<const ParameterBounds> bounds,
                                  std::span<const double> fitted, std::span<const double> resolution,
                                  const TotalsFunction& totals) {
    constexpr double kStep = 1e-3;  // ln units: a 0.1 % change of the value
    // A reading rounded to its last digit is off by up to half of it: the
    // standard deviation of an even spread over that width.
    constexpr double kRoundingSigma = 0.28867513459481287;
    const std::size_t k = values.size();
    const std::size_t n = fitted.size();
    std::vector<double> spreads(k, kInfinity);
    if (n == 0) return spreads;
    std::vector<double> jacobian(n * k, 0.0);
    for (std::size_t j = 0; j < k; ++j) {
        std::vector<double> moved(values.begin(), values.end());
        double h = kStep;
        if (j < bounds.size() && values[j] * std::exp(kStep) > bounds[j].upper) h = -kStep;
        moved[j] = values[j] * std::exp(h);
        const std::optional<std::vector<double>> t = totals(moved);
        if (!t || t->size() != n) continue;
        for (std::size_t i = 0; i < n; ++i) jacobian[i * k + j] = ((*t)[i] - fitted[i]) / h;
    }
    std::vector<double> normal(k * k, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double r = i < resolution.size() && resolution[i] > 0.0 ? resolution[i] : 1.0;
        const double weight = 1.0 / ((r * kRoundingSigma) * (r * kRoundingSigma));
        for (std::size_t a = 0; a < k; ++a) {
            for (std::size_t b = 0; b < k; ++b) normal[a * k + b] += weight * jacobian[i * k + a] * jacobian[i * k + b];
        }
    }
    // A value no run responds to is not determined at all; the others are
    // judged without it.
    std::vector<std::size_t> live;
    for (std::size_t j = 0; j < k; ++j) {
        if (normal[j * k + j] > 0.0 && std::isfinite(normal[j * k + j])) live.push_back(j);
    }
    const std::size_t m = live.size();
    if (m == 0) return spreads;
    std::vector<double> reduced(m * m);
    for (std::size_t a = 0; a < m; ++a) {
        for (std::size_t b = 0; b < m; ++b) reduced[a * m + b] = normal[live[a] * k + live[b]];
    }
    const std::optional<std::vector<double>> covariance = inverse(std::move(reduced), m);
    if (!covariance) return spreads;
    for (std::size_t a = 0; a < m; ++a) {
        const double variance = (*covariance)[a * m + a];
        if (variance >= 0.0 && std::isfinite(variance)) spreads[live[a]] = std::sqrt(variance);
    }
    return spreads;
}

FitRefusal judge_fit(double residual, std::span<const double> values, std::span<const ParameterBounds> bounds) {
    if (!(residual <= kMaxAcceptedResidual)) return FitRefusal::Residual;
    for (std::size_t j = 0; j < values.size() && j < bounds.size(); ++j) {
        if (!boundary_flag(values[j], bounds[j]).empty()) return FitRefusal::AtBound;
    }
    return FitRefusal::None;
}

std::vector<double> reordered(std::span<const double> readings, ReadingOrder order) {
    std::vector<double> out(readings.begin(), readings.end());
    const std::size_t half = out.size() / 2;
    const auto first = out.begin();
    const auto middle = out.begin() + static_cast<std::ptrdiff_t>(half);
    if (order == ReadingOrder::GroupsReversed || order == ReadingOrder::Both) {
        std::reverse(first, middle);
        std::reverse(middle, out.end());
    }
    if (order == ReadingOrder::GroupsExchanged || order == ReadingOrder::Both) std::rotate(first, middle, out.end());
    return out;
}

ReadingOrder other_order(std::span<const double> measured, const OrderCheck& fits) {
    for (const ReadingOrder order : {ReadingOrder::GroupsExchanged, ReadingOrder::GroupsReversed, ReadingOrder::Both}) {
        if (fits(reordered(measured, order))) return order;
    }
    return ReadingOrder::NoneFits;
}

std::optional<std::array<std::uint8_t, 2>> file_cascades(std::string_view machine_text) {
    const TomlResult<TomlTable> document = parse_toml(machine_text);
    if (!document.ok()) return std::nullopt;
    const TomlValue* models = document.value().find("motion_models");
    const std::vector<TomlTable>* tables = models != nullptr ? models->as_table_array() : nullptr;
    if (tables == nullptr) return std::nullopt;
    std::array<std::optional<std::uint8_t>, 2> found{};
    for (const TomlTable& table : *tables) {
        const TomlValue* name = table.find("name");
        const TomlValue* cascade = table.find("cascade");
        const TomlScalar* name_scalar = name != nullptr ? name->as_scalar() : nullptr;
        const TomlScalar* cascade_scalar = cascade != nullptr ? cascade->as_scalar() : nullptr;
        if (name_scalar == nullptr || cascade_scalar == nullptr) continue;
        const std::string* text = name_scalar->as_string();
        const std::int64_t* value = cascade_scalar->as_integer();
        if (text == nullptr || value == nullptr || *value < 0 || *value > 255) continue;
        const std::size_t slot = *text == "continuous" ? 0 : *text == "exact_stop" ? 1 : 2;
        if (slot < 2 && !found[slot]) found[slot] = static_cast<std::uint8_t>(*value);
    }
    if (!found[0] || !found[1]) return std::nullopt;
    return std::array<std::uint8_t, 2>{*found[0], *found[1]};
}

}  // namespace tarn
