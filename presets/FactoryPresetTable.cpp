#include "presets/FactoryPresets.h"

// The factory presets. The order is the host's program numbering: hosts and saved projects refer
// to programs by index, so it must not change.
// Every preset starts from the parameter defaults; only the differences are listed.
// Only "MixBus | Mix Ready" sets the oversampling and output protection, which the preset reset
// leaves alone, so every other preset keeps the user's choice of them.
const std::vector<FactoryPreset>& getFactoryPresets()
{
    // One preset a paragraph, laid out by hand.
    // clang-format off
    static const std::vector<FactoryPreset> presets {
        { "Drums | Punch Glue",
            {
              { "HP_ON", 1.0f }, { "HP_FREQ", 28.0f }, { "B2_GAIN", -1.0f }, { "B3_GAIN", 1.8f },
              { "HS_GAIN", 1.5f }, { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 10.0f },
              { "SAT_CHAR", 0.35f }, { "SAT_COMP", 0.45f }, { "SAT_MIX", 78.0f },
              { "COMP_BYPASS", 1.0f }, { "COMP_CEILING_DB", -12.0f },
              { "COMP_ATTACK_RELEASE_MS", 20.0f }, { "COMP_RELEASE_MS", 180.0f },
              { "COMP_DRY_MIX", 72.0f }, { "CONSOLE_AMOUNT", 100.0f }, { "DEESS_BYPASS", 1.0f }
            } },
        { "Drums | Parallel Smash",
            {
              { "HP_ON", 1.0f }, { "HP_FREQ", 40.0f }, { "B1_GAIN", 2.0f }, { "B4_GAIN", 2.5f },
              { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 20.0f }, { "SAT_CHAR", 0.75f },
              { "SAT_COMP", 0.72f }, { "SAT_MIX", 52.0f }, { "COMP_BYPASS", 1.0f },
              { "COMP_INPUT_GAIN_DB", 6.0f }, { "COMP_CEILING_DB", -20.0f },
              { "COMP_ATTACK_RELEASE_MS", 8.0f }, { "COMP_RELEASE_MS", 260.0f },
              { "COMP_DRY_MIX", 58.0f }, { "CONSOLE_AMOUNT", 100.0f }, { "DEESS_BYPASS", 1.0f }
            } },
        { "Drums | Room Tightener",
            {
              { "HP_ON", 1.0f }, { "HP_FREQ", 80.0f }, { "B2_GAIN", -2.0f }, { "HS_GAIN", 0.0f },
              { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 8.0f }, { "SAT_HFSOFT", 2.4f },
              { "SAT_MIX", 65.0f }, { "COMP_BYPASS", 1.0f }, { "COMP_CEILING_DB", -15.0f },
              { "COMP_ATTACK_RELEASE_MS", 16.0f }, { "COMP_RELEASE_MS", 120.0f },
              { "CONSOLE_AMOUNT", 100.0f }, { "DEESS_BYPASS", 1.0f }
            } },
        { "Vocals | Clean Presence",
            {
              { "HP_ON", 1.0f }, { "HP_FREQ", 95.0f }, { "B2_GAIN", 1.2f }, { "B3_GAIN", 2.2f },
              { "HS_GAIN", 1.7f }, { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 7.0f },
              { "SAT_CHAR", 0.18f }, { "SAT_MIX", 68.0f }, { "COMP_BYPASS", 1.0f },
              { "COMP_CEILING_DB", -14.0f }, { "COMP_ATTACK_RELEASE_MS", 36.0f },
              { "COMP_RELEASE_MS", 300.0f }, { "DEESS_BYPASS", 1.0f }, { "DEESS_AMOUNT", 35.0f },
              { "CONSOLE_AMOUNT", 100.0f }
            } },
        { "Vocals | Dense Modern",
            {
              { "HP_ON", 1.0f }, { "HP_FREQ", 110.0f }, { "B1_GAIN", -1.5f }, { "B3_GAIN", 3.0f },
              { "B4_GAIN", 1.5f }, { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 14.0f },
              { "SAT_CHAR", 0.48f }, { "SAT_COMP", 0.55f }, { "SAT_MIX", 76.0f },
              { "COMP_BYPASS", 1.0f }, { "COMP_INPUT_GAIN_DB", 3.0f },
              { "COMP_CEILING_DB", -18.0f }, { "COMP_ATTACK_RELEASE_MS", 22.0f },
              { "COMP_RELEASE_MS", 220.0f }, { "COMP_DRY_MIX", 82.0f }, { "DEESS_BYPASS", 1.0f },
              { "DEESS_AMOUNT", 35.0f }, { "CONSOLE_AMOUNT", 100.0f }
            } },
        { "Vocals | Warm Narration",
            {
              { "HP_ON", 1.0f }, { "HP_FREQ", 75.0f }, { "LS_GAIN", 1.4f }, { "B3_GAIN", -1.0f },
              { "HS_GAIN", 0.0f }, { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 9.5f },
              { "SAT_CHAR", 0.3f }, { "SAT_SPEED", 0.0f }, { "SAT_HFSOFT", 3.0f },
              { "SAT_MIX", 82.0f }, { "COMP_BYPASS", 1.0f }, { "COMP_CEILING_DB", -13.0f },
              { "COMP_ATTACK_RELEASE_MS", 48.0f }, { "COMP_RELEASE_MS", 420.0f },
              { "DEESS_BYPASS", 1.0f }, { "DEESS_AMOUNT", 35.0f }, { "CONSOLE_AMOUNT", 100.0f }
            } },
        { "Bass | Tight Sub",
            {
              { "HP_ON", 1.0f }, { "HP_FREQ", 30.0f }, { "LS_GAIN", 2.2f }, { "B2_GAIN", -1.3f },
              { "HS_GAIN", 0.0f }, { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 12.0f },
              { "SAT_CHAR", 0.28f }, { "SAT_LFBUMP", 2.5f }, { "SAT_MIX", 86.0f },
              { "COMP_BYPASS", 1.0f }, { "COMP_CEILING_DB", -10.0f },
              { "COMP_ATTACK_RELEASE_MS", 34.0f }, { "COMP_RELEASE_MS", 240.0f },
              { "CONSOLE_AMOUNT", 100.0f }, { "DEESS_BYPASS", 1.0f }
            } },
        { "Bass | Round Vintage",
            {
              { "HP_ON", 1.0f }, { "HP_FREQ", 26.0f }, { "LS_GAIN", 1.0f }, { "B1_GAIN", 1.5f },
              { "B3_GAIN", -1.0f }, { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 15.0f },
              { "SAT_SPEED", 0.0f }, { "SAT_CHAR", 0.4f }, { "SAT_HFSOFT", 2.2f },
              { "SAT_LFBUMP", 3.0f }, { "SAT_MIX", 90.0f }, { "COMP_BYPASS", 1.0f },
              { "COMP_CEILING_DB", -11.0f }, { "COMP_ATTACK_RELEASE_MS", 60.0f },
              { "COMP_RELEASE_MS", 360.0f }, { "CONSOLE_AMOUNT", 100.0f }, { "DEESS_BYPASS", 1.0f }
            } },
        { "Bass | Edge Growl",
            {
              { "HP_ON", 1.0f }, { "HP_FREQ", 38.0f }, { "B2_GAIN", 2.5f }, { "B3_GAIN", 1.8f },
              { "HS_GAIN", 1.0f }, { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 22.0f },
              { "SAT_CHAR", 0.85f }, { "SAT_COMP", 0.68f }, { "SAT_MIX", 64.0f },
              { "COMP_BYPASS", 1.0f }, { "COMP_CEILING_DB", -16.0f },
              { "COMP_ATTACK_RELEASE_MS", 10.0f }, { "COMP_RELEASE_MS", 170.0f },
              { "COMP_DRY_MIX", 70.0f }, { "CONSOLE_AMOUNT", 100.0f }, { "DEESS_BYPASS", 1.0f }
            } },
        { "Guitar | Rhythm Bite",
            {
              { "HP_ON", 1.0f }, { "HP_FREQ", 95.0f }, { "LS_GAIN", -1.2f }, { "B2_GAIN", 2.0f },
              { "B3_GAIN", 2.0f }, { "HS_GAIN", 1.8f }, { "SAT_BYPASS", 1.0f },
              { "SAT_DRIVE", 11.0f }, { "SAT_CHAR", 0.34f }, { "SAT_MIX", 74.0f },
              { "COMP_BYPASS", 1.0f }, { "COMP_CEILING_DB", -14.0f },
              { "COMP_ATTACK_RELEASE_MS", 18.0f }, { "COMP_RELEASE_MS", 190.0f },
              { "CONSOLE_AMOUNT", 100.0f }, { "DEESS_BYPASS", 1.0f }
            } },
        { "Guitar | Lead Forward",
            {
              { "HP_ON", 1.0f }, { "HP_FREQ", 120.0f }, { "B2_GAIN", 1.5f }, { "B3_GAIN", 3.0f },
              { "B4_GAIN", 1.2f }, { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 17.0f },
              { "SAT_CHAR", 0.65f }, { "SAT_COMP", 0.5f }, { "SAT_MIX", 82.0f },
              { "COMP_BYPASS", 1.0f }, { "COMP_INPUT_GAIN_DB", 2.0f },
              { "COMP_CEILING_DB", -17.0f }, { "COMP_ATTACK_RELEASE_MS", 15.0f },
              { "COMP_RELEASE_MS", 150.0f }, { "COMP_DRY_MIX", 85.0f },
              { "CONSOLE_AMOUNT", 100.0f }, { "DEESS_BYPASS", 1.0f }
            } },
        { "Guitar | Acoustic Shine",
            {
              { "HP_ON", 1.0f }, { "HP_FREQ", 85.0f }, { "LS_GAIN", -0.8f }, { "B3_GAIN", 1.5f },
              { "HS_GAIN", 2.6f }, { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 6.0f },
              { "SAT_CHAR", 0.12f }, { "SAT_MIX", 55.0f }, { "COMP_BYPASS", 1.0f },
              { "COMP_CEILING_DB", -12.0f }, { "COMP_ATTACK_RELEASE_MS", 45.0f },
              { "COMP_RELEASE_MS", 380.0f }, { "CONSOLE_AMOUNT", 100.0f }, { "DEESS_BYPASS", 1.0f }
            } },
        { "Keys | EP Polish",
            {
              { "HP_ON", 1.0f }, { "HP_FREQ", 45.0f }, { "B2_GAIN", 1.5f }, { "HS_GAIN", 1.8f },
              { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 8.0f }, { "SAT_CHAR", 0.22f },
              { "SAT_MIX", 64.0f }, { "COMP_BYPASS", 1.0f }, { "COMP_CEILING_DB", -13.0f },
              { "COMP_ATTACK_RELEASE_MS", 40.0f }, { "COMP_RELEASE_MS", 280.0f },
              { "CONSOLE_AMOUNT", 100.0f }, { "DEESS_BYPASS", 1.0f }
            } },
        { "Keys | Synth Lift",
            {
              { "HP_ON", 1.0f }, { "HP_FREQ", 60.0f }, { "LS_GAIN", -1.0f }, { "B3_GAIN", 2.2f },
              { "HS_GAIN", 2.5f }, { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 13.0f },
              { "SAT_CHAR", 0.5f }, { "SAT_COMP", 0.45f }, { "SAT_MIX", 72.0f },
              { "COMP_BYPASS", 1.0f }, { "COMP_CEILING_DB", -16.0f },
              { "COMP_ATTACK_RELEASE_MS", 24.0f }, { "COMP_RELEASE_MS", 210.0f },
              { "CONSOLE_AMOUNT", 100.0f }, { "DEESS_BYPASS", 1.0f }
            } },
        { "Keys | Warm Pad",
            {
              { "HP_ON", 1.0f }, { "HP_FREQ", 35.0f }, { "LS_GAIN", 1.8f }, { "B3_GAIN", -1.3f },
              { "HS_GAIN", 0.0f }, { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 10.0f },
              { "SAT_SPEED", 0.0f }, { "SAT_HFSOFT", 2.7f }, { "SAT_MIX", 88.0f },
              { "COMP_BYPASS", 1.0f }, { "COMP_CEILING_DB", -11.0f },
              { "COMP_ATTACK_RELEASE_MS", 70.0f }, { "COMP_RELEASE_MS", 500.0f },
              { "COMP_DRY_MIX", 90.0f }, { "CONSOLE_AMOUNT", 100.0f }, { "DEESS_BYPASS", 1.0f }
            } },
        { "MixBus | Mix Ready",
            {
              { "SAT_MACHINE", 0.0f }, { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 10.0f },
              { "SAT_CHAR", 0.1f }, { "SAT_COMP", 0.1f }, { "SAT_LFBUMP", 1.0f },
              { "SAT_MIX", 100.0f }, { "CONSOLE_MODE", 3.0f }, { "CONSOLE_AMOUNT", 100.0f },
              { "DIST_BYPASS", 1.0f }, { "DIST_STYLE", 0.0f }, { "DIST_DRIVE", 3.0f },
              { "DIST_TONE", 0.0f }, { "DIST_MIX", 100.0f }, { "COMP_BYPASS", 1.0f },
              { "COMP_CEILING_DB", -20.0f }, { "COMP_ATTACK_RELEASE_MS", 30.0f },
              { "COMP_RELEASE_MS", 1000.0f }, { "COMP_DRY_MIX", 50.0f }, { "DEESS_BYPASS", 0.0f },
              { "DEESS_AMOUNT", 0.0f }, { "OS_FACTOR", 1.0f }, { "OUTPUT_PROTECT_ON", 1.0f },
              { "OUTPUT_CEILING_DB", -0.1f }
            } },
        { "MixBus | Subtle Glue",
            {
              { "EQ_POST", 1.0f }, { "HP_ON", 1.0f }, { "HP_FREQ", 24.0f }, { "LS_GAIN", 0.8f },
              { "HS_GAIN", 0.8f }, { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 7.0f },
              { "SAT_CHAR", 0.18f }, { "SAT_COMP", 0.28f }, { "SAT_MIX", 58.0f },
              { "COMP_BYPASS", 1.0f }, { "COMP_CEILING_DB", -9.0f },
              { "COMP_ATTACK_RELEASE_MS", 45.0f }, { "COMP_RELEASE_MS", 250.0f },
              { "COMP_DRY_MIX", 62.0f }, { "CONSOLE_AMOUNT", 100.0f }, { "DEESS_BYPASS", 1.0f }
            } },
        { "MixBus | Loud Punch",
            {
              { "EQ_POST", 1.0f }, { "HP_ON", 1.0f }, { "HP_FREQ", 28.0f }, { "B2_GAIN", -0.8f },
              { "B3_GAIN", 1.5f }, { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 15.0f },
              { "SAT_CHAR", 0.55f }, { "SAT_COMP", 0.6f }, { "SAT_MIX", 70.0f },
              { "COMP_BYPASS", 1.0f }, { "COMP_INPUT_GAIN_DB", 2.5f },
              { "COMP_CEILING_DB", -15.0f }, { "COMP_ATTACK_RELEASE_MS", 12.0f },
              { "COMP_RELEASE_MS", 160.0f }, { "COMP_DRY_MIX", 75.0f },
              { "CONSOLE_AMOUNT", 100.0f }, { "DEESS_BYPASS", 1.0f }
            } },
        { "MixBus | Air Lift",
            {
              { "EQ_POST", 1.0f }, { "HP_ON", 1.0f }, { "HP_FREQ", 26.0f }, { "HS_GAIN", 2.0f },
              { "B4_GAIN", 1.5f }, { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 8.0f },
              { "SAT_CHAR", 0.25f }, { "SAT_HFSOFT", 0.6f }, { "SAT_MIX", 54.0f },
              { "COMP_BYPASS", 1.0f }, { "COMP_CEILING_DB", -10.0f },
              { "COMP_ATTACK_RELEASE_MS", 55.0f }, { "COMP_RELEASE_MS", 320.0f },
              { "COMP_DRY_MIX", 68.0f }, { "CONSOLE_AMOUNT", 100.0f }, { "DEESS_BYPASS", 1.0f }
            } },
        { "Master | Gentle Finish",
            {
              { "EQ_POST", 1.0f }, { "HP_ON", 1.0f }, { "HP_FREQ", 22.0f }, { "LP_ON", 1.0f },
              { "LP_FREQ", 19500.0f }, { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 5.0f },
              { "SAT_CHAR", 0.1f }, { "SAT_COMP", 0.2f }, { "SAT_MIX", 45.0f },
              { "COMP_BYPASS", 1.0f }, { "COMP_CEILING_DB", -6.0f },
              { "COMP_ATTACK_RELEASE_MS", 65.0f }, { "COMP_RELEASE_MS", 420.0f },
              { "COMP_DRY_MIX", 55.0f }, { "CONSOLE_AMOUNT", 100.0f }, { "DEESS_BYPASS", 1.0f }
            } },
        { "Master | Vintage Soft",
            {
              { "EQ_POST", 1.0f }, { "HP_ON", 1.0f }, { "HP_FREQ", 25.0f }, { "HS_GAIN", 0.0f },
              { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 11.0f }, { "SAT_SPEED", 0.0f },
              { "SAT_CHAR", 0.3f }, { "SAT_HFSOFT", 2.2f }, { "SAT_LFBUMP", 1.8f },
              { "SAT_MIX", 62.0f }, { "COMP_BYPASS", 1.0f }, { "COMP_CEILING_DB", -8.0f },
              { "COMP_ATTACK_RELEASE_MS", 55.0f }, { "COMP_RELEASE_MS", 360.0f },
              { "COMP_DRY_MIX", 64.0f }, { "CONSOLE_AMOUNT", 100.0f }, { "DEESS_BYPASS", 1.0f }
            } },
        { "Master | Bright Open",
            {
              { "EQ_POST", 1.0f }, { "HP_ON", 1.0f }, { "HP_FREQ", 24.0f }, { "HS_GAIN", 1.8f },
              { "B4_GAIN", 0.9f }, { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 6.0f },
              { "SAT_CHAR", 0.2f }, { "SAT_MIX", 48.0f }, { "COMP_BYPASS", 1.0f },
              { "COMP_CEILING_DB", -7.0f }, { "COMP_ATTACK_RELEASE_MS", 70.0f },
              { "COMP_RELEASE_MS", 390.0f }, { "COMP_DRY_MIX", 52.0f },
              { "CONSOLE_AMOUNT", 100.0f }, { "DEESS_BYPASS", 1.0f }
            } },
        { "FX | LoFi Crunch",
            {
              { "HP_ON", 1.0f }, { "HP_FREQ", 140.0f }, { "LP_ON", 1.0f }, { "LP_FREQ", 7000.0f },
              { "B2_GAIN", 2.0f }, { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 26.0f },
              { "SAT_CHAR", 0.95f }, { "SAT_COMP", 0.8f }, { "SAT_SPEED", 0.0f },
              { "SAT_HFSOFT", 5.0f }, { "SAT_MIX", 92.0f }, { "COMP_BYPASS", 1.0f },
              { "COMP_INPUT_GAIN_DB", 5.0f }, { "COMP_CEILING_DB", -22.0f },
              { "COMP_ATTACK_RELEASE_MS", 5.0f }, { "COMP_RELEASE_MS", 140.0f },
              { "COMP_DRY_MIX", 90.0f }, { "CONSOLE_AMOUNT", 100.0f }, { "DEESS_BYPASS", 1.0f }
            } },
        { "FX | Pump Wide",
            {
              { "EQ_POST", 1.0f }, { "HP_ON", 1.0f }, { "HP_FREQ", 80.0f }, { "B3_GAIN", 2.8f },
              { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 18.0f }, { "SAT_CHAR", 0.7f },
              { "SAT_COMP", 0.65f }, { "SAT_MIX", 70.0f }, { "COMP_BYPASS", 1.0f },
              { "COMP_INPUT_GAIN_DB", 7.0f }, { "COMP_CEILING_DB", -24.0f },
              { "COMP_ATTACK_RELEASE_MS", 6.0f }, { "COMP_RELEASE_MS", 95.0f },
              { "COMP_DRY_MIX", 68.0f }, { "CONSOLE_AMOUNT", 100.0f }, { "DEESS_BYPASS", 1.0f }
            } },
        { "FX | Tape Drive",
            {
              { "HP_ON", 1.0f }, { "HP_FREQ", 45.0f }, { "LS_GAIN", 1.3f }, { "HS_GAIN", 0.0f },
              { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 24.0f }, { "SAT_CHAR", 0.82f },
              { "SAT_COMP", 0.75f }, { "SAT_SPEED", 0.0f }, { "SAT_HFSOFT", 4.0f },
              { "SAT_LFBUMP", 3.8f }, { "SAT_MIX", 100.0f }, { "COMP_BYPASS", 1.0f },
              { "COMP_CEILING_DB", -18.0f }, { "COMP_ATTACK_RELEASE_MS", 14.0f },
              { "COMP_RELEASE_MS", 180.0f }, { "COMP_DRY_MIX", 88.0f },
              { "CONSOLE_AMOUNT", 100.0f }, { "DEESS_BYPASS", 1.0f }
            } },
        { "Default",
            {
              { "SAT_MACHINE", 0.0f }, { "SAT_BYPASS", 1.0f }, { "SAT_DRIVE", 10.0f },
              { "SAT_CHAR", 0.1f }, { "SAT_COMP", 0.1f }, { "SAT_LFBUMP", 1.0f },
              { "SAT_MIX", 50.0f }, { "CONSOLE_MODE", 3.0f }, { "CONSOLE_AMOUNT", 30.0f },
              { "DIST_BYPASS", 1.0f }, { "DIST_STYLE", 0.0f }, { "DIST_DRIVE", 3.0f },
              { "DIST_TONE", 0.0f }, { "DIST_MIX", 100.0f }, { "COMP_BYPASS", 1.0f },
              { "COMP_CEILING_DB", -20.0f }, { "COMP_ATTACK_RELEASE_MS", 10.0f },
              { "COMP_RELEASE_MS", 150.0f }, { "COMP_DRY_MIX", 50.0f }, { "DEESS_BYPASS", 0.0f },
              { "DEESS_AMOUNT", 0.0f }
            } },
    };
    // clang-format on

    return presets;
}
