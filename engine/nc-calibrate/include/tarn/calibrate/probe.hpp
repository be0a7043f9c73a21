#pragma once
// The printed output of the semantic probe program P1 and its mapping onto
// machine values. The probe runs on the real control and prints, one row per
// line, how the control reads numbers, its modal state at power-on and a set
// of controller parameters; the user copies the text back.
//
// Row kinds (first field the tag, the rest its values):
//   TARN_P1_V<n>             header with the format version
//   AXES n                   controlled axes declared by the operator
//   MODAL g1 g2 ...          modal state at the start of the program
//   SETTING a b              setting data (display only)
//   PRM_YES / PRM_NO         whether the control reads parameters from a program
//   P_<param> v              one parameter, P_<param>_<bit> v one bit of it
//   A_<param> axis flag v    one per-axis parameter; flag 1 = readable
//   B_DELTA d                distance moved by a bare X1 (without parameter reading)
// The control prints leading zeros as blanks, so a sign may stand apart from
// its digits ("-   1200.000"); such a value is read with its sign.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/machine/machine.hpp"

namespace tarn {

struct ParamReading {
    std::uint32_t param = 0;
    std::optional<std::uint32_t> bit;
    double value = 0.0;
};

struct AxisReading {
    std::uint32_t param = 0;
    std::uint32_t axis = 0;  // from 1
    double value = 0.0;
};

struct ProbeOutput {
    std::uint32_t version = 0;  // 0: no header row, so not P1 output
    std::uint32_t axes = 0;
    bool prm = false;
    std::optional<double> bare_x1_delta;
    std::vector<ParamReading> params;     // output order
    std::vector<AxisReading> axis_params;  // readable rows only, output order
    std::vector<double> modal;            // the last MODAL row
    std::vector<std::string> unrecognised;  // trimmed lines not read as a known row
};

// One machine value a probe output changes. `path` names the field in the
// machine file's dotted form ("axes.0.cut_accel", "canned.peck_clearance",
// "joint.2.pivot_x").
struct ProbeChange {
    std::string path;
    double before = 0.0;
    double after = 0.0;
    std::uint32_t param = 0;  // the controller parameter the value comes from
};

struct ProbeApplied {
    Machine machine;
    std::vector<ProbeChange> changes;  // in the order they were made
};

// Reads any text; never fails. Lines it cannot read land in `unrecognised`.
// A UTF-8 byte-order mark at the start is skipped.
ProbeOutput parse_probe_output(std::string_view text);

// A copy of `machine` with the probed parameters written into it, and the
// list of changes. Values are taken as the control prints them and are not
// checked (a caller that stores the machine reads it back through the
// machine-file reader). Any change raises a T0 machine to T1; T1, T2 and T3 stay.
ProbeApplied apply_probe(const ProbeOutput& probe, const Machine& machine);

// A decimal floating-point number: optional sign, digits with an optional
// point and fraction, optional exponent, or the words inf, infinity and nan
// in any letter case (after an optional sign). Nothing for anything else.
std::optional<double> read_probe_decimal(std::string_view text);

// An unsigned 32-bit decimal: optional "+", at least one digit, nothing else,
// at most 4294967295.
std::optional<std::uint32_t> read_probe_integer(std::string_view text);

}  // namespace tarn
