#pragma once
// Merge keys of the interpreter's findings: reports with the same key are
// one finding per run. Keys built from a code add it to a base.

#include <cstdint>
#include <string_view>

namespace tarn::kind {

// name_hash over text given in pieces: FNV-1a (32 bit) with a-z folded to
// upper case, taken modulo 900000 at the end.
class NameHasher {
public:
    void add(std::string_view piece) {
        for (const char c : piece) {
            auto byte = static_cast<std::uint8_t>(c);
            if (byte >= 'a' && byte <= 'z') byte = static_cast<std::uint8_t>(byte - 'a' + 'A');
            hash_ ^= byte;
            hash_ *= 16777619u;
        }
    }
    // The decimal digits of `value`, as format_uint writes them.
    void add_decimal(std::uint64_t value) {
        char digits[20];
        std::size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) add(std::string_view(&digits[--count], 1));
    }
    std::uint32_t value() const { return hash_ % 900000u; }

private:
    std::uint32_t hash_ = 2166136261u;
};

inline constexpr std::uint32_t kBlockSkip = 0xFFFFFFFFu;
inline constexpr std::uint32_t kProgramStop = 0xFFFF0000u;
inline constexpr std::uint32_t kUnexpandedSubprogram = 0xFFFF0001u;
inline constexpr std::uint32_t kArcWithoutCenter = 0xFFFF0002u;
inline constexpr std::uint32_t kArcNoRadius = 0xFFFF0003u;   // R full circle, zero I/J/K radius
inline constexpr std::uint32_t kArcRadiusTooSmall = 0xFFFF0004u;
inline constexpr std::uint32_t kArcEndpointOffCircle = 0xFFFF0005u;
inline constexpr std::uint32_t kDwellRevolutionsUntimed = 0xFFFF0006u;
inline constexpr std::uint32_t kTurnsOutOfRange = 0xFFFF0007u;
inline constexpr std::uint32_t kCycleWithoutR = 0xFFFF0010u;
inline constexpr std::uint32_t kCycleWithoutQ = 0xFFFF0011u;
inline constexpr std::uint32_t kCycleSpindleStop = 0xFFFF0012u;
inline constexpr std::uint32_t kInverseTime = 0xFFFF0013u;   // shared with the cycle under G93
inline constexpr std::uint32_t kCycleZeroDepth = 0xFFFF0014u;
inline constexpr std::uint32_t kPeckShrinksToNothing = 0xFFFF0015u;
inline constexpr std::uint32_t kCyclePeckLimit = 0xFFFF0016u;
inline constexpr std::uint32_t kCycleDwellRevolutionsUntimed = 0xFFFF0017u;
inline constexpr std::uint32_t kCycleRepeatsWithPoint = 0xFFFF0018u;
inline constexpr std::uint32_t kInvalidGValue = 0xFFFF00FFu; // G values outside 0..10000 or not finite
inline constexpr std::uint32_t kIgnoredCodeBase = 0x61000000u;
inline constexpr std::uint32_t kWorkOffsetBase = 0x5700u;
inline constexpr std::uint32_t kAdditionalOffsetBase = 0x410000u;
inline constexpr std::uint32_t kIgnoredMBase = 0x62000000u;
inline constexpr std::uint32_t kM198 = 0x620000C6u;
inline constexpr std::uint32_t kUnsupportedMBase = 0x6A000000u;
inline constexpr std::uint32_t kArcWithoutDirection = 0x6B000000u;
inline constexpr std::uint32_t kHeidenhainCycleBase = 0x6C000000u;
inline constexpr std::uint32_t kHeidenhainPartialBase = 0x6D000000u;
inline constexpr std::uint32_t kCycleCallWithoutDefinition = 0x6E000000u;
inline constexpr std::uint32_t kHeidenhainCycleMissingBase = 0x6E100000u;
inline constexpr std::uint32_t kHeidenhainCycleUpwardBase = 0x6E200000u;
inline constexpr std::uint32_t kPolarWithoutPole = 0x6E300000u;
inline constexpr std::uint32_t kPoleOutOfPlane = 0x6E310000u;
inline constexpr std::uint32_t kPolarArcWithoutAngle = 0x6E320000u;
inline constexpr std::uint32_t kCornerDoesNotFit = 0x6E330000u;
inline constexpr std::uint32_t kCornerNotCut = 0x6E340000u;
inline constexpr std::uint32_t kChamferBesideArc = 0x6E350000u;
inline constexpr std::uint32_t kCornerTangent = 0x6E360000u;
inline constexpr std::uint32_t kFeedAutoWithoutToolCall = 0x6E400000u;
inline constexpr std::uint32_t kM92AsMachineDatum = 0x6E500000u;
inline constexpr std::uint32_t kDatumTable = 0x6E600000u;
inline constexpr std::uint32_t kOffsetSetting = 0x6E700000u;
inline constexpr std::uint32_t kDwellPWithPoint = 0x6E710000u;
inline constexpr std::uint32_t kReturnEndsProgram = 0x6E720000u;
inline constexpr std::uint32_t kMCallNotRunBase = 0x6F000000u;  // + name_hash of "M<code> P<target>"
inline constexpr std::uint32_t kToolOffsetUnknownBase = 0x5A000000u;
inline constexpr std::uint32_t kReferenceReturnLegBase = 0x5200u;
inline constexpr std::uint32_t kG29WithoutG28 = 21247;
inline constexpr std::uint32_t kRtcpWithoutKinematics = 1000001;
inline constexpr std::uint32_t kRtcpUnreachable = 1000002;
inline constexpr std::uint32_t kRtcpSubdivisionTruncated = 1000003;
inline constexpr std::uint32_t kArcROverridesIjk = 1000005;
inline constexpr std::uint32_t kTiltedPlaneRtcpRotary = 1000006;
inline constexpr std::uint32_t kG531 = 1000007;  // with other commands; without a tilted plane
inline constexpr std::uint32_t kG531WithoutKinematics = 1000008;
inline constexpr std::uint32_t kG531Unreachable = 1000009;
inline constexpr std::uint32_t kG53 = 1000010;  // incremental; without offsets
inline constexpr std::uint32_t kRotate = 1000011;
inline constexpr std::uint32_t kImplausibleFeed = 1000012;
inline constexpr std::uint32_t kToolLengthNoH = 1000013;
inline constexpr std::uint32_t kG435WrongConfiguration = 1000014;
inline constexpr std::uint32_t kG435WithoutVector = 1000015;
inline constexpr std::uint32_t kG435QUnsupported = 1000016;
inline constexpr std::uint32_t kTiltedPlaneBadOrder = 1000017;
inline constexpr std::uint32_t kG536TargetUnsupported = 1000018;
inline constexpr std::uint32_t kTiltedPlaneVariant = 1000019;
inline constexpr std::uint32_t kThreadWithoutLead = 1000020;
inline constexpr std::uint32_t kSpecialArc = 1000021;
inline constexpr std::uint32_t kThreadLeadGoesNegative = 1000022;
inline constexpr std::uint32_t kCycleOwnRate = 1000023;
inline constexpr std::uint32_t kDynamicsSingleSet = 1000024;
inline constexpr std::uint32_t kScaledAdditiveTranslate = 1000025;
inline constexpr std::uint32_t kFcubAsLinear = 1000026;
inline constexpr std::uint32_t kRecordBudget = 1000027;
inline constexpr std::uint32_t kZeroFeed = 1000028;
inline constexpr std::uint32_t kToolOrientationNotModelled = 1000029;

inline constexpr std::uint32_t kToolLengthUnknownBase = 1100000;
inline constexpr std::uint32_t kCutterCompBase = 1200000;
inline constexpr std::uint32_t kNamedBase = 2000000;
inline constexpr std::uint32_t kAddressNotModelledBase = 0x6E800000u;  // + name_hash of the address
inline constexpr std::uint32_t kWordNotReadBase = 0x6EA00000u;  // + the word's bit in BlockWords::unread
inline constexpr std::uint32_t kRetractToTop = 0x6EB00000u;
inline constexpr std::uint32_t kCycle832Tolerance = 2002098;
inline constexpr std::uint32_t kCycle832Mode = 2002099;

}  // namespace tarn::kind
