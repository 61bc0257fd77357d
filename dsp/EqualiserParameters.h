/*
 * Declares the equaliser section's parameters as one constexpr table, from the section's own four
 * (switch, post-compression placement, high-pass and low-pass slope choices) to four per band
 * (switch, frequency, Q, gain) for the eight bands in chain order. The first argument of each
 * declaration is its number, 4 and then 7 to 41. A compile-time check ties the band entries to the
 * order of ids::bands, because the equaliser and the editor find a band's parameters by that
 * position.
 */
#pragma once

#include "common/ParameterDeclaration.h"
#include "common/ParameterIds.h"

#include <array>
#include <cstddef>
#include <string_view>

/** The equaliser's parameters: its switch, its place in the chain, the filter slopes and the
    eight bands in chain order. */
namespace vornel::declarations
{
// The two slope declarations both default to index 0, "12 dB/Oct".
inline constexpr std::array<const char*, 3> slopeChoices { "12 dB/Oct", "18 dB/Oct", "24 dB/Oct" };

namespace band
{
inline constexpr ParameterRange frequency { 20.0f, 20000.0f, 1.0f, 0.25f };
inline constexpr ParameterRange q { 0.1f, 10.0f, 0.001f, 0.4f };
inline constexpr ParameterRange gain { -18.0f, 18.0f, 0.1f };
// Unlike the other bands' symmetric -18..18 dB range, the lift band's gain starts at 0 dB, so it
// can only boost.
inline constexpr ParameterRange liftGain { 0.0f, 18.0f, 0.1f }; // the lift only adds
} // namespace band

// clang-format off
inline constexpr std::array equaliser {
    onOffParameter (4, ids::eqBypass, "EQ ON", true),
    onOffParameter (7, ids::eqPost, "EQ Post Compression", false),
    choiceParameter (8, ids::hpSlope, "High Pass Slope", slopeChoices, 0),
    choiceParameter (9, ids::lpSlope, "Low Pass Slope", slopeChoices, 0),

    onOffParameter (10, ids::hpOn, "High Pass Enabled", false),
    continuousParameter (11, ids::hpFreq, "High Pass Frequency", band::frequency, 30.0f),
    continuousParameter (12, ids::hpQ, "High Pass Q", band::q, 0.707f),
    continuousParameter (13, ids::hpGain, "High Pass Gain", band::gain, 0.0f),

    onOffParameter (14, ids::lsOn, "Low Shelf Enabled", true),
    continuousParameter (15, ids::lsFreq, "Low Shelf Frequency", band::frequency, 120.0f),
    continuousParameter (16, ids::lsQ, "Low Shelf Q", band::q, 1.0f),
    continuousParameter (17, ids::lsGain, "Low Shelf Gain", band::gain, 0.0f),

    onOffParameter (18, ids::b1On, "Bell 1 Enabled", true),
    continuousParameter (19, ids::b1Freq, "Bell 1 Frequency", band::frequency, 300.0f),
    continuousParameter (20, ids::b1Q, "Bell 1 Q", band::q, 1.0f),
    continuousParameter (21, ids::b1Gain, "Bell 1 Gain", band::gain, 0.0f),

    onOffParameter (22, ids::b2On, "Bell 2 Enabled", true),
    continuousParameter (23, ids::b2Freq, "Bell 2 Frequency", band::frequency, 1000.0f),
    continuousParameter (24, ids::b2Q, "Bell 2 Q", band::q, 1.0f),
    continuousParameter (25, ids::b2Gain, "Bell 2 Gain", band::gain, 0.0f),

    onOffParameter (26, ids::b3On, "Bell 3 Enabled", true),
    continuousParameter (27, ids::b3Freq, "Bell 3 Frequency", band::frequency, 3200.0f),
    continuousParameter (28, ids::b3Q, "Bell 3 Q", band::q, 1.0f),
    continuousParameter (29, ids::b3Gain, "Bell 3 Gain", band::gain, 0.0f),

    onOffParameter (30, ids::b4On, "Bell 4 Enabled", true),
    continuousParameter (31, ids::b4Freq, "Bell 4 Frequency", band::frequency, 6400.0f),
    continuousParameter (32, ids::b4Q, "Bell 4 Q", band::q, 1.0f),
    continuousParameter (33, ids::b4Gain, "Bell 4 Gain", band::gain, 0.0f),

    onOffParameter (34, ids::hsOn, "Lift Enabled", true),
    continuousParameter (35, ids::hsFreq, "Lift Frequency", band::frequency, 10000.0f),
    continuousParameter (36, ids::hsQ, "Lift Q", band::q, 0.62f),
    continuousParameter (37, ids::hsGain, "Lift Gain", band::liftGain, 0.0f),

    onOffParameter (38, ids::lpOn, "Low Pass Enabled", false),
    continuousParameter (39, ids::lpFreq, "Low Pass Frequency", band::frequency, 18000.0f),
    continuousParameter (40, ids::lpQ, "Low Pass Q", band::q, 0.707f),
    continuousParameter (41, ids::lpGain, "Low Pass Gain", band::gain, 0.0f),
};
// clang-format on

/** Whether the band declarations follow ids::bands, four to a band after the section's own four:
    the equaliser and the editor find a band's parameters there. */
constexpr bool bandsFollowTheBandTable()
{
    // The section's four parameters come first, so band b's four entries sit at 4 + 4b to 4 + 4b +
    // 3. For example, band 2 starts at index 12, which is "Bell 1 Enabled".
    constexpr std::size_t firstBand = 4;
    for (std::size_t b = 0; b < ids::bands.size(); ++b)
    {
        const auto& band = ids::bands[b];
        // The ids are compared as text through string_view, not as pointers, in the order on,
        // frequency, Q, gain.
        const char* const expected[] { band.on, band.freq, band.q, band.gain };
        for (std::size_t k = 0; k < 4; ++k)
            if (std::string_view (equaliser[firstBand + 4 * b + k].id) != expected[k])
                return false;
    }
    // The size check catches declarations left over after the last band: 4 + 4 x 8 = 36 entries.
    // If ids::bands listed more bands than the table holds, the indexing above would leave the
    // array during constant evaluation, and compilation would fail as well.
    return equaliser.size() == firstBand + 4 * ids::bands.size();
}
// Any mismatch stops the build instead of binding a band to another band's parameter.
static_assert (bandsFollowTheBandTable(), "the band declarations are out of step with ids::bands");
} // namespace vornel::declarations
