#include "dsp/IirSection.h"

#include "dsp/DcBlocker.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
template <int Order>
void expectSameAsJuce (const std::array<float, 2 * (Order + 1)>& design, const char* what)
{
    IirSection<Order> section;
    juce::dsp::IIR::Filter<float> reference;
    section.setCoefficients (design);
    *reference.coefficients = design;
    reference.reset();

    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-2.0f, 2.0f);
    for (int i = 0; i < 20000; ++i)
    {
        const auto x = i < 15000 ? noise (random) : 0.0f;
        const auto a = section.processSample (x);
        const auto b = reference.processSample (x);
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
    expectSameAsJuce<2> ({ 3.0f, 0.4f, -0.2f, 2.0f, -0.9f, 0.3f }, "unnormalised");
    expectSameAsJuce<1> (DcBlocker::coefficientsFor (44100.0), "DC blocker");
    expectSameAsJuce<1> (juce::dsp::IIR::ArrayCoefficients<float>::makeFirstOrderLowPass (48000.0, 1500.0f), "one-pole");
}

TEST (IirSection, StartsAsIdentityKeepsStateOnRedesignAndClearsOnReset)
{
    IirSection<2> section;
    for (const auto x : { 0.3f, -1.0f, 7.5f })
        EXPECT_EQ (section.processSample (x), x);

    section.setCoefficients ({ 1.0f, 0.0f, 0.0f, 1.0f, -0.5f, 0.0f }); // y = x + 0.5 y[-1]
    section.processSample (1.0f);
    section.setCoefficients ({ 1.0f, 0.0f, 0.0f, 1.0f, -0.5f, 0.0f });
    EXPECT_EQ (section.processSample (0.0f), 0.5f);
    section.reset();
    EXPECT_EQ (section.processSample (0.0f), 0.0f);

    IirSection<1> blocker;
    DcBlocker::design (48000.0, blocker);
    const auto& c = blocker.getCoefficients();
    const auto k = std::tan (15.707964f / 48000.0f);
    EXPECT_FLOAT_EQ (c[0], 1.0f / (1.0f + k));
    EXPECT_FLOAT_EQ (c[1], -1.0f / (1.0f + k));
    EXPECT_FLOAT_EQ (c[2], (k - 1.0f) / (1.0f + k));
}
