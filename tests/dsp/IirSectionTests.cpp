/*
 * Checks IirSection, a fixed-order IIR section, against JUCE's IIR filter and its own claims,
 * comparing bit patterns rather than values. The first group runs JUCE designs, an unnormalised
 * array and DcBlocker coefficients through both filters. It then checks that a new section starts
 * as an identity, that redesigning keeps the running state and that reset clears it. It also
 * checks that isPassThrough is claimed only when output is exact, and that double arithmetic keeps
 * a low bell and blocker quiet. Finally, the lane form built by from() must match two scalar
 * sections and hand their state back through storeTo.
 */
#include "dsp/IirSection.h"

#include "dsp/DcBlocker.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
// Runs one IirSection and one JUCE filter given the same array side by side. There are 15000 noise
// samples and then 5000 zeros, so the decaying tail is compared too. The order fixes the array
// length at 2 * (Order + 1): six values for a biquad, four for a first-order design.
template <int Order>
void expectSameAsJuce (const std::array<float, static_cast<size_t> (2 * (Order + 1))>& design, const char* what)
{
    IirSection<Order> section;
    juce::dsp::IIR::Filter<float> reference;
    section.setCoefficients (design);
    *reference.coefficients = design;
    reference.reset();

    // The fixed seed makes the noise the same on every run, so a failure names a sample index that
    // can be reproduced.
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-2.0f, 2.0f);
    for (int i = 0; i < 20000; ++i)
    {
        const auto x = i < 15000 ? noise (random) : 0.0f;
        const auto a = section.processSample (x);
        const auto b = reference.processSample (x);
        // memcmp compares bit patterns, so 0.0 against -0.0 fails too. ASSERT stops the run at the
        // first differing sample.
        ASSERT_EQ (std::memcmp (&a, &b, sizeof (float)), 0) << what << " sample " << i;
    }
}
} // namespace

TEST (IirSection, MatchesJuceFiltersBitForBit)
{
    const auto shelf = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (44100.0, 3000.0f, 0.707f, 1.6f);
    const auto peak = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (96000.0, 38.0f, 0.82f, 2.0f);
    const auto lowShelf = juce::dsp::IIR::ArrayCoefficients<float>::makeLowShelf (22050.0, 100.0f, 0.707f, 0.5f);
    expectSameAsJuce<2> (shelf, "high shelf");
    expectSameAsJuce<2> (peak, "peak");
    expectSameAsJuce<2> (lowShelf, "low shelf");
    // Here a0 is 2.0 rather than 1, so the section must divide it out exactly as the reference
    // does to stay bit-equal.
    expectSameAsJuce<2> ({ 3.0f, 0.4f, -0.2f, 2.0f, -0.9f, 0.3f }, "unnormalised");
    // DcBlocker::coefficientsFor yields a four-value first-order design, hence Order 1.
    expectSameAsJuce<1> (DcBlocker::coefficientsFor (44100.0), "DC blocker");
    expectSameAsJuce<1> (juce::dsp::IIR::ArrayCoefficients<float>::makeFirstOrderLowPass (48000.0, 1500.0f), "one-pole");
}

TEST (IirSection, StartsAsIdentityKeepsStateOnRedesignAndClearsOnReset)
{
    IirSection<2> section;
    // Before any setCoefficients call, the section returns every input unchanged.
    for (const auto x : { 0.3f, -1.0f, 7.5f })
        EXPECT_EQ (section.processSample (x), x);

    section.setCoefficients ({ 1.0f, 0.0f, 0.0f, 1.0f, -0.5f, 0.0f }); // y = x + 0.5 y[-1]
    // With y = x + 0.5 y[-1], input 1.0 gives 1.0 and leaves 0.5 in the state.
    section.processSample (1.0f);
    // Setting the same design again must keep that state, so the next zero input returns the
    // stored 0.5 rather than 0.
    section.setCoefficients ({ 1.0f, 0.0f, 0.0f, 1.0f, -0.5f, 0.0f });
    EXPECT_EQ (section.processSample (0.0f), 0.5f);
    // After reset the state is zero, so zero in gives exactly zero out.
    section.reset();
    EXPECT_EQ (section.processSample (0.0f), 0.0f);

    IirSection<1> blocker;
    // design writes the coefficients into the given section. Read back, they hold b0, b1 and the
    // feedback term. With b1 = -b0 the numerator cancels at DC, which is what blocks it.
    DcBlocker::design (48000.0, blocker);
    const auto& c = blocker.getCoefficients();
    const auto k = std::tan (15.707964f / 48000.0f);
    EXPECT_FLOAT_EQ (c[0], 1.0f / (1.0f + k));
    EXPECT_FLOAT_EQ (c[1], -1.0f / (1.0f + k));
    EXPECT_FLOAT_EQ (c[2], (k - 1.0f) / (1.0f + k));
}

TEST (IirSection, PassesThroughOnlyAsAnExactIdentityWithZeroState)
{
    // 0 dB shelves and bells: where a0 x (1 / a0) rounds to exactly 1 they are identities and must
    // return every input bit for bit; the others must not claim to pass through.
    int passing = 0;
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const float frequency : { 100.0f, 2000.0f, 3000.0f, 12000.0f })
            for (const auto& design : { juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (rate, frequency, 0.707f, 1.0f),
                                        juce::dsp::IIR::ArrayCoefficients<float>::makeLowShelf (rate, frequency, 0.9f, 1.0f),
                                        juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (rate, frequency, 2.0f, 1.0f) })
            {
                IirSection<2> section;
                section.setCoefficients (design);
                // The claim is read before any audio is processed, while the state is still zero.
                const bool claimed = section.isPassThrough();
                passing += claimed ? 1 : 0;
                std::mt19937 random (5);
                std::uniform_real_distribution<float> noise (-4.0f, 4.0f);
                bool exact = true;
                for (int i = 0; i < 2000; ++i)
                {
                    const auto x = noise (random);
                    // exact stays true only if all 2000 outputs equal their inputs. Designs that
                    // do not claim pass-through are not checked.
                    exact = exact && section.processSample (x) == x;
                }
                if (claimed)
                {
                    EXPECT_TRUE (exact) << rate << " Hz, " << frequency << " Hz";
                    // Processing exact identity output leaves the state zero, so the claim must
                    // survive the run.
                    EXPECT_TRUE (section.isPassThrough());
                }
            }
    // 4 rates × 4 frequencies × 3 shapes give 48 designs. At least one must claim pass-through, so
    // the check above cannot pass without testing anything.
    EXPECT_GT (passing, 0);

    // A 0.1 dB shelf is no identity; an identity still holding an earlier design's state is not
    // one until it is cleared.
    IirSection<2> shelf;
    // A gain of 1.0116 is close to 1 but not equal, so no identity may be claimed.
    shelf.setCoefficients (juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (48000.0, 3000.0f, 0.707f, 1.0116f));
    EXPECT_FALSE (shelf.isPassThrough());
    shelf.processSample (1.0f);
    // Numerator and denominator are equal, so the transfer function is 1. However, the section
    // still holds state from the 1.0 processed under the shelf, so it cannot claim pass-through
    // until reset zeroes it.
    shelf.setCoefficients ({ 1.0f, 0.3f, 0.2f, 1.0f, 0.3f, 0.2f });
    EXPECT_FALSE (shelf.isPassThrough());
    shelf.reset();
    EXPECT_TRUE (shelf.isPassThrough());

    IirSection<1> onePole;
    // A default first-order section is an identity with zero state.
    EXPECT_TRUE (onePole.isPassThrough());
    onePole.setCoefficients (DcBlocker::coefficientsFor (48000.0));
    EXPECT_FALSE (onePole.isPassThrough());
}

TEST (IirSection, DoubleArithmeticKeepsLowBellsAndBlockersFreeOfRoundingNoise)
{
    // The tape stage's bump bell and 5 Hz blocker at a 192 kHz chain rate: poles within a few
    // thousandths of 1. In float the bell's own rounding noise reaches -66 dB RMS; with the
    // same float coefficients in double both stay below -150 dB. The reference runs the same
    // coefficients in long double.
    const auto bell = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (192000.0, 38.0f, 0.82f, 1.4f);
    const auto blocker = DcBlocker::coefficientsFor (192000.0);

    IirSection<2> floatBell;
    // The double sections take the same float coefficients as floatBell, so only the arithmetic
    // precision differs.
    IirSection<2, double> doubleBell;
    IirSection<1, double> doubleBlocker;
    floatBell.setCoefficients (bell);
    doubleBell.setCoefficients (bell);
    doubleBlocker.setCoefficients (blocker);

    // The reference reads the double sections' stored coefficients, so the error it measures comes
    // from arithmetic, not from coefficient rounding.
    const auto& cb = doubleBell.getCoefficients();
    const auto& cd = doubleBlocker.getCoefficients();
    long double s0 = 0, s1 = 0, t0 = 0;

    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-0.6f, 0.6f);
    double floatError = 0.0, doubleError = 0.0;
    constexpr int n = 192000;
    for (int i = 0; i < n; ++i)
    {
        const auto x = noise (random);
        const long double xl = x;
        // Transposed direct form II in long double. cb[0..2] feed forward and cb[3], cb[4] feed
        // back. The blocker then filters the bell output y with cd[0], cd[1] forward and cd[2]
        // back.
        const long double y = cb[0] * xl + s0;
        s0 = cb[1] * xl - cb[3] * y + s1;
        s1 = cb[2] * xl - cb[4] * y;
        const long double z = cd[0] * y + t0;
        t0 = cd[1] * y - cd[2] * z;

        const auto viaFloat = floatBell.processSample (x);
        const auto viaDouble = doubleBlocker.processSample (doubleBell.processSample (x));
        // The float bell is scored against the bell-only reference y. The double chain is scored
        // against z, the bell followed by the blocker.
        floatError += (double) ((viaFloat - y) * (viaFloat - y));
        doubleError += (double) ((viaDouble - z) * (viaDouble - z));
    }

    // Mean squared error in dB: a sum of 0.0192 over 192000 samples is 1e-7, which gives -70 dB.
    const auto db = [] (double sum) { return 10.0 * std::log10 (sum / n); };
    // This also confirms the case is hard for float; if float were quiet here, the double check
    // would prove little.
    EXPECT_GT (db (floatError), -100.0) << "float was expected to be noisy here";
    EXPECT_LT (db (doubleError), -140.0);
}

namespace
{
/** Two scalar sections of one design per channel against the same two in lanes, sample for sample,
    and the state handed back equal to the scalar sections' own. */
template <int Order, typename Lanes>
void expectLanesMatchScalars (const std::array<float, static_cast<size_t> (2 * (Order + 1))>& leftDesign,
                              const std::array<float, static_cast<size_t> (2 * (Order + 1))>& rightDesign, const char* what)
{
    using Section = typename IirSection<Order, Lanes>::ScalarSection;
    Section left, right;
    left.setCoefficients (leftDesign);
    right.setCoefficients (rightDesign);
    // The lane path starts from copies of the scalar sections, so both begin with the same
    // coefficients and zero state.
    auto laneLeft = left, laneRight = right;

    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-1.5f, 1.5f);
    for (int block = 0; block < 4; ++block)
    {
        // Gathered afresh each block, as the stages' loops do.
        auto lanes = IirSection<Order, Lanes>::from (laneLeft, laneRight);
        for (int i = 0; i < 2000; ++i)
        {
            const auto a = noise (random), b = noise (random);
            const auto l = left.processSample (a), r = right.processSample (b);
            const auto y = lanes.process (Lanes { (typename Section::Scalar) a, (typename Section::Scalar) b });
            // Lane outputs are converted to float so they can be compared bitwise with the scalar
            // sections' float results.
            const auto laneL = static_cast<float> (y[0]), laneR = static_cast<float> (y[1]);
            ASSERT_EQ (std::memcmp (&l, &laneL, sizeof (float)), 0) << what << " left, block " << block << " sample " << i;
            ASSERT_EQ (std::memcmp (&r, &laneR, sizeof (float)), 0) << what << " right, block " << block << " sample " << i;
        }
        // storeTo writes each lane's running state back into its scalar section, which must then
        // equal the state of the scalar section run alone.
        lanes.storeTo (laneLeft, laneRight);
        ASSERT_EQ (laneLeft.getState(), left.getState()) << what;
        ASSERT_EQ (laneRight.getState(), right.getState()) << what;
    }
}
} // namespace

TEST (IirSection, LanesRunEachChannelsSectionBitForBit)
{
    using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;
    const auto shelf = Coefficients::makeHighShelf (44100.0, 3000.0f, 0.707f, 1.6f);
    const auto bell = Coefficients::makePeakFilter (192000.0, 38.0f, 0.82f, 2.0f);
    const auto blocker = DcBlocker::coefficientsFor (192000.0);
    const auto otherBlocker = DcBlocker::coefficientsFor (22050.0);

    expectLanesMatchScalars<2, vornel::lanes::Double2> (shelf, bell, "double pair, shelf and bell");
    expectLanesMatchScalars<1, vornel::lanes::Double2> (blocker, otherBlocker, "double pair, blockers");
    // Float4 carries the same two channels, and only lanes 0 and 1 are read back.
    expectLanesMatchScalars<2, vornel::lanes::Float4> (bell, shelf, "float lanes, bell and shelf");
}
