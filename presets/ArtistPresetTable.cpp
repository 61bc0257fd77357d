#include "presets/FactoryPresets.h"

// The artist presets, in the order of the preset ring after the factory presets. The order is
// deliberate, not alphabetical ("Bass 2" before "Bass"). None of them sets the oversampling,
// output protection or tape output, so loading one keeps the user's choice of those.
const std::vector<FactoryPreset>& getArtistPresets()
{
    // One preset a paragraph, laid out by hand.
    // clang-format off
    static const std::vector<FactoryPreset> presets {
        { "808",
            {
              { "OUTPUT_GAIN", -0.97f }, { "EQ_BYPASS", 0.0f }, { "SAT_INPUT_DB", -7.1f },
              { "SAT_MIX", 36.8f }, { "DIST_STYLE", 1.0f }, { "DIST_DRIVE", 4.5f },
              { "COMP_CEILING_DB", -23.5f }, { "COMP_RELEASE_MS", 150.0f },
              { "COMP_OUTPUT_GAIN_DB", 1.0f }, { "DEESS_BYPASS", 0.0f },
              { "CONSOLE_AMOUNT", 100.0f }, { "COMP_ATTACK_RELEASE_MS", 30.0f }
            } },
        { "After Reverb",
            {
              { "LS_FREQ", 685.0f }, { "LS_GAIN", -11.1f }, { "DIST_STYLE", 2.0f },
              { "DIST_DRIVE", 14.3f }, { "CONSOLE_MODE", 2.0f }, { "MAGIC_WIDEN", 1.0f },
              { "DEESS_BYPASS", 0.0f }, { "SAT_MIX", 100.0f }, { "CONSOLE_AMOUNT", 100.0f },
              { "COMP_ATTACK_RELEASE_MS", 30.0f }, { "COMP_RELEASE_MS", 1000.0f }
            } },
        { "Ilvo",
            {
              { "HP_ON", 1.0f }, { "HP_FREQ", 95.0f }, { "B2_GAIN", 1.2f }, { "B3_GAIN", 2.2f },
              { "HS_GAIN", 1.7f }, { "SAT_MACHINE", 1.0f }, { "SAT_DRIVE", 7.0f },
              { "SAT_CHAR", 0.18f }, { "SAT_COMP", 0.4f }, { "SAT_LFBUMP", 0.0f },
              { "SAT_MIX", 68.0f }, { "DIST_DRIVE", 0.0f }, { "DIST_BYPASS", 0.0f },
              { "COMP_CEILING_DB", -14.0f }, { "COMP_ATTACK_RELEASE_MS", 36.0f },
              { "COMP_RELEASE_MS", 300.0f }, { "COMP_DRY_MIX", 100.0f }, { "CONSOLE_MODE", 0.0f },
              { "DEESS_AMOUNT", 35.0f }, { "CONSOLE_AMOUNT", 100.0f }, { "DEESS_BYPASS", 1.0f }
            } },
        { "Bass 2",
            {
              { "OUTPUT_GAIN", -2.83f }, { "SAT_INPUT_DB", -4.6f }, { "SAT_MIX", 65.8f },
              { "DIST_DRIVE", 6.6f }, { "DIST_TONE", 0.3f }, { "COMP_CEILING_DB", -19.0f },
              { "COMP_OUTPUT_GAIN_DB", 1.0f }, { "CONSOLE_AMOUNT", 8.0f }, { "DEESS_BYPASS", 0.0f },
              { "COMP_ATTACK_RELEASE_MS", 30.0f }, { "COMP_RELEASE_MS", 1000.0f }
            } },
        { "Bass",
            {
              { "COMP_CEILING_DB", -27.8f }, { "COMP_ATTACK_RELEASE_MS", 10.0f },
              { "COMP_RELEASE_MS", 150.0f }, { "COMP_OUTPUT_GAIN_DB", 5.1f },
              { "DEESS_BYPASS", 0.0f }, { "SAT_MIX", 100.0f }, { "CONSOLE_AMOUNT", 100.0f }
            } },
        { "BGV 1",
            {
              { "EQ_BYPASS", 0.0f }, { "SAT_INPUT_DB", -7.1f }, { "SAT_MIX", 53.7f },
              { "DIST_DRIVE", 4.8f }, { "COMP_CEILING_DB", -23.5f },
              { "COMP_ATTACK_RELEASE_MS", 10.0f }, { "COMP_RELEASE_MS", 150.0f },
              { "COMP_OUTPUT_GAIN_DB", 3.1f }, { "CONSOLE_MODE", 0.0f }, { "MAGIC_AIR", 1.0f },
              { "MAGIC_WIDEN", 1.0f }, { "DEESS_BYPASS", 0.0f }, { "CONSOLE_AMOUNT", 100.0f }
            } },
        { "BGV 2",
            {
              { "HS_FREQ", 6881.0f }, { "HS_GAIN", 1.9f }, { "SAT_MACHINE", 1.0f },
              { "SAT_DRIVE", 6.0f }, { "COMP_CEILING_DB", -25.6f },
              { "COMP_ATTACK_RELEASE_MS", 10.0f }, { "COMP_RELEASE_MS", 50.0f },
              { "COMP_OUTPUT_GAIN_DB", 2.1f }, { "COMP_DRY_MIX", 66.0f }, { "MAGIC_AIR", 1.0f },
              { "MAGIC_WIDEN", 1.0f }, { "DEESS_BYPASS", 0.0f }, { "SAT_MIX", 100.0f },
              { "CONSOLE_AMOUNT", 100.0f }
            } },
        { "Drum Bus 2",
            {
              { "OUTPUT_GAIN", -1.05f }, { "COMP_ATTACK_RELEASE_MS", 10.0f },
              { "COMP_RELEASE_MS", 50.0f }, { "COMP_OUTPUT_GAIN_DB", -1.6f },
              { "DEESS_BYPASS", 0.0f }, { "SAT_MIX", 100.0f }, { "CONSOLE_AMOUNT", 100.0f }
            } },
        { "Drum Bus",
            {
              { "OUTPUT_GAIN", -0.97f }, { "EQ_BYPASS", 0.0f }, { "SAT_INPUT_DB", -7.1f },
              { "SAT_MIX", 45.5f }, { "DIST_STYLE", 1.0f }, { "DIST_DRIVE", 5.7f },
              { "COMP_CEILING_DB", -20.7f }, { "COMP_ATTACK_RELEASE_MS", 10.0f },
              { "COMP_RELEASE_MS", 50.0f }, { "CONSOLE_AMOUNT", 11.0f }, { "DEESS_BYPASS", 0.0f }
            } },
        { "Drums 2",
            {
              { "OUTPUT_GAIN", -1.04f }, { "EQ_BYPASS", 0.0f }, { "SAT_INPUT_DB", -2.2f },
              { "SAT_MIX", 47.3f }, { "COMP_CEILING_DB", -10.5f },
              { "COMP_ATTACK_RELEASE_MS", 1.0f }, { "COMP_RELEASE_MS", 150.0f },
              { "CONSOLE_MODE", 0.0f }, { "DEESS_BYPASS", 0.0f }, { "CONSOLE_AMOUNT", 100.0f }
            } },
        { "Female Vox",
            {
              { "HS_GAIN", 2.1f }, { "SAT_INPUT_DB", -1.3f }, { "SAT_MIX", 50.0f },
              { "DIST_DRIVE", 2.0f }, { "DIST_MIX", 49.8f }, { "COMP_CEILING_DB", -18.0f },
              { "COMP_ATTACK_RELEASE_MS", 10.0f }, { "COMP_RELEASE_MS", 150.0f },
              { "COMP_OUTPUT_GAIN_DB", 0.9f }, { "CONSOLE_MODE", 1.0f },
              { "CONSOLE_AMOUNT", 11.0f }, { "MAGIC_AIR", 1.0f }, { "DEESS_BYPASS", 0.0f }
            } },
        { "Male Vox",
            {
              { "SAT_MACHINE", 1.0f }, { "SAT_INPUT_DB", -6.6f }, { "SAT_DRIVE", 6.0f },
              { "SAT_MIX", 23.3f }, { "COMP_CEILING_DB", -14.5f },
              { "COMP_ATTACK_RELEASE_MS", 10.0f }, { "COMP_RELEASE_MS", 150.0f },
              { "COMP_OUTPUT_GAIN_DB", 6.5f }, { "CONSOLE_MODE", 0.0f }, { "CONSOLE_AMOUNT", 4.0f },
              { "MAGIC_AIR", 1.0f }, { "DEESS_BYPASS", 0.0f }
            } },
        { "Sample Bus",
            {
              { "EQ_BYPASS", 0.0f }, { "SAT_MIX", 53.0f }, { "DIST_BYPASS", 0.0f },
              { "COMP_ATTACK_RELEASE_MS", 10.0f }, { "COMP_RELEASE_MS", 150.0f },
              { "COMP_OUTPUT_GAIN_DB", -3.1f }, { "COMP_DRY_MIX", 66.0f }, { "CONSOLE_MODE", 0.0f },
              { "DEESS_BYPASS", 0.0f }, { "CONSOLE_AMOUNT", 100.0f }
            } },
    };
    // clang-format on

    return presets;
}
