#pragma once
// An arc's pieces after its first, made one at a time where they are needed
// rather than queued as records.

#include <cstddef>
#include <cstdint>

#include "tarn/interp/records.hpp"

namespace tarn {

// The ends of an arc's equal-angle pieces, one after the other, in program
// coordinates: each turns the one before by the same step about the centre
// in the plane's two slots, the other slots advance in equal parts, and the
// last is the programmed end exactly.
class ArcSteps {
public:
    ArcSteps() = default;
    ArcSteps(std::size_t a, std::size_t b, double c1, double c2, double radius, double start_angle, double turn,
             std::uint32_t count, const AxisValues& from, const AxisValues& to);

    // The end of the next piece.
    AxisValues next();
    // The end of the piece made or passed over last (not the last piece).
    AxisValues end() const;
    const AxisValues& target() const { return to_; }
    // Passes over the next piece (not the last): only its angle is taken.
    void pass();
    // The plane slots' values where the piece passed over last ends.
    double plane_a() const { return c1_ + radius_ * cos_; }
    double plane_b() const { return c2_ + radius_ * sin_; }
    std::size_t slot_a() const { return a_; }
    std::size_t slot_b() const { return b_; }
    std::uint32_t made() const { return made_; }
    std::uint32_t count() const { return count_; }

private:
    std::size_t a_ = 0;
    std::size_t b_ = 1;
    double c1_ = 0.0;
    double c2_ = 0.0;
    double radius_ = 0.0;
    double turn_cos_ = 1.0;
    double turn_sin_ = 0.0;
    double cos_ = 1.0;
    double sin_ = 0.0;
    std::uint32_t made_ = 0;
    std::uint32_t count_ = 0;
    AxisValues from_{};
    AxisValues to_{};
};

// The pieces of an arc after its first, made when they are asked for rather
// than queued: they follow the block's last queued move (the first piece),
// in order, each a record as the queue would have held it. `low` and `high`
// are the extent of their ends.
struct ArcPieces {
    ArcSteps steps;
    MotionRecord piece;  // the piece made last
    AxisValues low{};
    AxisValues high{};
    AxisValues before_last{};  // where the last piece starts

    // Makes the next piece.
    void next();
    // Passes over the pieces before piece `k` (counted from 1) and makes it.
    void skip_to(std::uint32_t k);
    bool done() const { return steps.made() >= steps.count(); }
    // The arc's last piece, whichever piece was made last.
    MotionRecord last_piece() const;
};

}  // namespace tarn
