// Rotation frames: G68 rotation, the G68.2 tilted plane and the Heidenhain
// coordinate-transformation cycles (datum shift, mirror, rotation, scaling).

#include <algorithm>
#include <cmath>
#include <numbers>

#include "block_words.hpp"
#include "frame_math.hpp"
#include "kinds.hpp"
#include "tarn/core/numbers.hpp"
#include "interpreter_core.hpp"
#include "messages.hpp"
#include "move_messages.hpp"

namespace tarn {

namespace {

using detail::kDegree;
using detail::rotation_about;

// Builds the rotated coordinate frame that a block or cycle asks for and re-expresses the
// programmed position in it. The tilted plane, the plane or 3D rotation and cycle 10 each work out
// a matrix, and set_rotation_frame installs it in state_. Cycles 7, 8 and 11 leave that frame
// alone and edit the local offset or the signed per-axis scale instead. Replacing a frame takes
// two steps, removal and then installation, because installing does not undo the frame already
// there.
Matrix3 product(const Matrix3& a, const Matrix3& b) {
    Transform ta;
    ta.r = a;
    Transform tb;
    tb.r = b;
    return rotation_product(ta, tb);
}

}  // namespace

// With apply set, the current position is taken as being in the coordinates outside the new frame,
// so an active frame must be removed first. Without it, translation and matrix are ignored.
void InterpreterCore::set_rotation_frame(bool apply, const Vec3& translation, const Matrix3& matrix) {
    auto convert = [&](Vec3& p, const Transform& frame, bool inverse) {
        p = inverse ? frame.inverse().apply(p) : frame.apply(p);
    };
    if (apply) {
        state_.rotation_frame_used = true;
        Transform frame;
        frame.r = matrix;
        frame.t = translation;
        Vec3 p{state_.position[0], state_.position[1], state_.position[2]};
        // The inverse keeps the physical point fixed while its coordinates change. With a pure
        // shift of 10 in X, position X15 becomes X5, and removing the frame turns it back into
        // X15.
        convert(p, frame, true);
        for (std::size_t k = 0; k < 3; ++k) state_.position[k] = p[k];
        // The tip point is a second copy of a position and has to change coordinates together with
        // it while rtcp is on.
        if (state_.rtcp) convert(state_.tip_point, frame, true);
        state_.rotation_frame = frame;
        return;
    }
    // With no frame active this does nothing, so callers can remove unconditionally before
    // installing.
    if (!state_.rotation_frame) return;
    Vec3 p{state_.position[0], state_.position[1], state_.position[2]};
    convert(p, *state_.rotation_frame, false);
    for (std::size_t k = 0; k < 3; ++k) state_.position[k] = p[k];
    if (state_.rtcp) convert(state_.tip_point, *state_.rotation_frame, false);
    state_.rotation_frame.reset();
}

void InterpreterCore::apply_tilted_plane(const BlockWords& words, SourcePos pos) {
    const double p = words.tilt_p ? std::round(*words.tilt_p) : 0.0;
    const double i = words.ijk[0].value_or(0.0);
    const double j = words.ijk[1].value_or(0.0);
    const double k = words.ijk[2].value_or(0.0);
    Matrix3 matrix{};
    if (p == 0.0) {
        // Euler angles: about Z, then the new X, then the new Z.
        matrix = product(product(rotation_about(2, i), rotation_about(0, j)), rotation_about(2, k));
    } else if (p == 1.0) {
        const double q = words.tilt_q ? std::round(*words.tilt_q) : 123.0;
        // Clamping keeps the cast within int range, and neither limit is a valid order, so
        // oversized values are still rejected below.
        const int order = static_cast<int>(std::clamp(q, -1.0, 1000.0));
        if (order != 123 && order != 132 && order != 213 && order != 231 && order != 312 && order != 321) {
            report(kind::kTiltedPlaneBadOrder, kInterpTiltedPlaneBadOrder, pos,
                   {{"q", format_shortest(words.tilt_q.value_or(q))}});
            return;
        }
        const double angles[3] = {i, j, k};
        // The digits give the order of the axes, while each angle stays tied to its own axis.
        // Order 231 splits into 2, 3, 1 and yields Y by j, then Z by k, then X by i, each
        // multiplied on the right.
        const int digits[3] = {order / 100, order / 10 % 10, order % 10};
        matrix = Transform::identity().r;
        for (const int digit : digits) {
            const std::size_t axis = static_cast<std::size_t>(digit - 1);
            matrix = product(matrix, rotation_about(axis, angles[axis]));
        }
    } else {
        if (!count_repeat(kind::kTiltedPlaneVariant, kInterpTiltedPlaneVariant, pos)) {
            report(kind::kTiltedPlaneVariant, kInterpTiltedPlaneVariant, pos, {{"p", format_shortest(p)}});
        }
        // Leaving here, as with a bad order, keeps any earlier frame in force.
        return;
    }
    Vec3 origin{0.0, 0.0, 0.0};
    const std::uint8_t letters[3] = {'X', 'Y', 'Z'};
    for (std::size_t a = 0; a < 3; ++a) {
        const auto slot = letter_slot(static_cast<char>(letters[a]));
        if (slot && words.axes[*slot]) origin[a] = words.axes[*slot]->value;
    }
    // Removal restores the position to unrotated coordinates, which the new frame's inverse
    // expects.
    set_rotation_frame(false, Vec3{}, Matrix3{});
    set_rotation_frame(true, origin, matrix);
}

void InterpreterCore::apply_rotation(const BlockWords& words, SourcePos pos) {
    if (state_.rotation_frame) {
        report(kind::kRotate, kInterpRotateAlreadyActive, pos);
        return;
    }
    if (!block_requests_.rotate_angle) {
        report(kind::kRotate, kInterpRotateWithoutR, pos);
        return;
    }
    // An axis without a word keeps the current position as its centre coordinate.
    Vec3 centre{state_.position[0], state_.position[1], state_.position[2]};
    Vec3 axis{0.0, 0.0, 1.0};
    const std::uint8_t letters[3] = {'X', 'Y', 'Z'};
    auto word_of = [&](std::size_t a) -> std::optional<double> {
        const auto slot = letter_slot(static_cast<char>(letters[a]));
        if (slot && words.axes[*slot]) return words.target[*slot];
        return std::nullopt;
    };
    if (words.ijk[0] || words.ijk[1] || words.ijk[2]) {
        const Vec3 v{words.ijk[0].value_or(0.0), words.ijk[1].value_or(0.0), words.ijk[2].value_or(0.0)};
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // The negated test also catches a NaN length, and it guards the division below.
        if (!(length >= 1e-12)) {
            report(kind::kRotate, kInterpRotate3dZeroVector, pos);
            return;
        }
        axis = Vec3{v[0] / length, v[1] / length, v[2] / length};
        for (std::size_t a = 0; a < 3; ++a) {
            if (const auto w = word_of(a)) centre[a] = *w;
        }
    } else {
        // The centre takes words only from the two axes of the active plane; a word for the third
        // axis is ignored here.
        std::size_t first = 0, second = 1;
        if (state_.plane == Plane::Zx) {
            axis = Vec3{0.0, 1.0, 0.0};
            first = 2;
            second = 0;
        } else if (state_.plane == Plane::Yz) {
            axis = Vec3{1.0, 0.0, 0.0};
            first = 1;
            second = 2;
        }
        if (const auto w = word_of(first)) centre[first] = *w;
        if (const auto w = word_of(second)) centre[second] = *w;
    }
    const Transform rotation = Transform::about_axis(axis, centre, *block_requests_.rotate_angle * kDegree);
    set_rotation_frame(true, rotation.t, rotation.r);
}

void InterpreterCore::heidenhain_transform(std::uint32_t cycle, bool active, std::optional<double> value,
                                       bool incremental_rotation, bool table_form, std::span<const ExpandedWord> words,
                                       SourcePos source) {
    const double u = state_.inch ? 25.4 : 1.0;
    switch (cycle) {
        case 7: {
            if (table_form) {
                report(kind::kDatumTable, kInterpDatumTable, source);
                return;
            }
            // The origin must be captured before the offsets change, since keep_machine_position
            // needs the old one.
            const AxisValues before = active_origin();
            for (const ExpandedWord& word : words) {
                if (word.letter < 'X' || word.letter > 'Z') continue;
                const std::size_t k = static_cast<std::size_t>(word.letter - 'X');
                const bool incremental = word_incremental(word.mode, state_.incremental);
                // Offsets are stored in millimetres: an incremental 2 in inch mode adds 50.8.
                state_.local_offset[k] = incremental ? state_.local_offset[k] + word.value * u : word.value * u;
            }
            origin_changed();
            keep_machine_position(before);
            return;
        }
        case 8: {
            bool named[3] = {false, false, false};
            for (const ExpandedWord& word : words) {
                if (word.letter >= 'X' && word.letter <= 'Z') named[word.letter - 'X'] = true;
            }
            for (std::size_t k = 0; k < 3; ++k) {
                // The sign carries the mirror and the magnitude the scale. Naming only X turns (2,
                // -2, 2) into (-2, 2, 2), and naming no axis clears all mirroring.
                state_.frame_scale[k] = named[k] ? -std::fabs(state_.frame_scale[k]) : std::fabs(state_.frame_scale[k]);
            }
            return;
        }
        case 10: {
            const double angle = value.value_or(0.0);
            Matrix3 matrix = rotation_about(2, angle);
            // The old matrix must be read before the removal below discards it. An incremental 15
            // after a rotation of 30 gives 45.
            if (incremental_rotation && state_.rotation_frame) matrix = product(state_.rotation_frame->r, matrix);
            set_rotation_frame(false, Vec3{}, Matrix3{});
            // An identity result, such as angle 0, leaves no frame active.
            if (matrix != Transform::identity().r) set_rotation_frame(true, Vec3{0.0, 0.0, 0.0}, matrix);
            return;
        }
        case 11:
            if (active && value && std::isfinite(*value) && *value > 0.0) {
                // Copying the sign preserves mirroring: factor 0.5 turns (1, -1, 1) into (0.5,
                // -0.5, 0.5).
                for (double& factor : state_.frame_scale) factor = std::copysign(*value, factor);
            }
            return;
        default: return;
    }
}

}  // namespace tarn
