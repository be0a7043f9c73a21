#pragma once
// Accumulation: the planner's timed segments and the interpreter's
// non-motion events advance the run's clock and fill the Breakdown and the
// recorded toolpath. Each segment and each event is stamped twice, at its
// start and at its end, with a PathSample that the Breakdown and the
// recorder both receive.
//
// The recorder's kept points are written as TrajectorySamples by
// encode_trajectory (tarn/toolpath/layout.hpp).

#include <cstdint>

#include "tarn/core/diagnostics.hpp"
#include "tarn/toolpath/recorder.hpp"
#include "tarn/toolpath/sample.hpp"
#include "tarn/interp/records.hpp"
#include "tarn/kinematics/kinematics.hpp"
#include "tarn/machine/machine.hpp"
#include "tarn/motion/planner.hpp"
#include "tarn/motion/sink.hpp"
#include "tarn/report/breakdown.hpp"

namespace tarn {

// The two stamps of a timed segment; the clock advances by its duration.
// Cutting segments are charged to their limiting cause. `recorder` may be
// null (no trajectory recorded).
void accumulate_segment(double& clock, const TimedSegment& segment, Breakdown& breakdown,
                        DecimatedTrajectory* recorder);

// Books a stretch as accumulate_segment books its pieces one by one: the
// same stamps, charges and envelope, to rounding. It records no toolpath: a
// run that records one books the stretch's pieces one by one.
void accumulate_cruise(double& clock, const CruiseStretch& stretch, Breakdown& breakdown);

// The two stamps of a non-motion event at `axes` / `pose`; the clock
// advances by the duration (a negative one counts as 0). A tool change
// switches the per-tool row to the event's tool.
void accumulate_event(double& clock, EventKind kind, std::uint32_t tool, double duration, const SourcePos& source,
                      const AxisValues& axes, const ToolPose& pose, Breakdown& breakdown,
                      DecimatedTrajectory* recorder);

// Starts the program envelope after the first timed segment of a run: while
// `skip_envelope` is set, clears it and takes `end` (that segment's end
// position) into every range. A Breakdown whose envelope runs already is
// left alone.
void start_program_envelope(Breakdown& breakdown, const AxisValues& end);

}  // namespace tarn
