/*
 * Gathers every parameter ID string as a constexpr pointer to a literal, so each owner and the
 * handle bindings in common/Parameters.cpp share one spelling per parameter. The IDs are grouped
 * by section: frame, equaliser switches and bands, tape, distortion, compressor, console with the
 * magic pair, and de-esser. BandIds and the bands array tie each band's four IDs together in chain
 * order, and Parameters builds its band handles by walking that array, so this order decides which
 * handle reads which band.
 */
#pragma once

#include <array>

/** Every parameter ID string of the product, written once; each owner declares its parameters with
    these (dsp/ParameterTable.h gathers them). Saved states, presets and hosts key on these exact
    strings: never change a value, only add. */
namespace vornel::ids
{
// The values are literals with static storage, so a handle may keep the pointer for as long as it
// lives; a constant's name may change freely, its string may not.
inline constexpr const char* inputGain = "INPUT_GAIN";
inline constexpr const char* outputGain = "OUTPUT_GAIN";
inline constexpr const char* outputProtectOn = "OUTPUT_PROTECT_ON";
inline constexpr const char* outputCeilingDb = "OUTPUT_CEILING_DB";
inline constexpr const char* eqBypass = "EQ_BYPASS"; // on = EQ in, despite the name
inline constexpr const char* masterBypass = "MASTER_BYPASS";
inline constexpr const char* osFactor = "OS_FACTOR";
inline constexpr const char* eqPost = "EQ_POST";
inline constexpr const char* hpSlope = "HP_SLOPE";
inline constexpr const char* lpSlope = "LP_SLOPE";

// Each band's IDs follow one pattern, a prefix then _ON, _FREQ, _Q and _GAIN; a band added here
// must also go into the bands array below.
inline constexpr const char* hpOn = "HP_ON";
inline constexpr const char* hpFreq = "HP_FREQ";
inline constexpr const char* hpQ = "HP_Q";
inline constexpr const char* hpGain = "HP_GAIN";
inline constexpr const char* lsOn = "LS_ON";
inline constexpr const char* lsFreq = "LS_FREQ";
inline constexpr const char* lsQ = "LS_Q";
inline constexpr const char* lsGain = "LS_GAIN";
inline constexpr const char* b1On = "B1_ON";
inline constexpr const char* b1Freq = "B1_FREQ";
inline constexpr const char* b1Q = "B1_Q";
inline constexpr const char* b1Gain = "B1_GAIN";
inline constexpr const char* b2On = "B2_ON";
inline constexpr const char* b2Freq = "B2_FREQ";
inline constexpr const char* b2Q = "B2_Q";
inline constexpr const char* b2Gain = "B2_GAIN";
inline constexpr const char* b3On = "B3_ON";
inline constexpr const char* b3Freq = "B3_FREQ";
inline constexpr const char* b3Q = "B3_Q";
inline constexpr const char* b3Gain = "B3_GAIN";
inline constexpr const char* b4On = "B4_ON";
inline constexpr const char* b4Freq = "B4_FREQ";
inline constexpr const char* b4Q = "B4_Q";
inline constexpr const char* b4Gain = "B4_GAIN";
inline constexpr const char* hsOn = "HS_ON";
inline constexpr const char* hsFreq = "HS_FREQ";
inline constexpr const char* hsQ = "HS_Q";
inline constexpr const char* hsGain = "HS_GAIN";
inline constexpr const char* lpOn = "LP_ON";
inline constexpr const char* lpFreq = "LP_FREQ";
inline constexpr const char* lpQ = "LP_Q";
inline constexpr const char* lpGain = "LP_GAIN";

// satMachine and satSpeed bind as choices, satLevelMatchOn and satBypass as switches, and the rest
// of the tape group as plain numbers.
inline constexpr const char* satMachine = "SAT_MACHINE";
inline constexpr const char* satInputDb = "SAT_INPUT_DB";
inline constexpr const char* satDrive = "SAT_DRIVE";
inline constexpr const char* satChar = "SAT_CHAR";
inline constexpr const char* satMem = "SAT_MEM";
inline constexpr const char* satComp = "SAT_COMP";
inline constexpr const char* satSpeed = "SAT_SPEED";
inline constexpr const char* satHfSoft = "SAT_HFSOFT";
inline constexpr const char* satLfBump = "SAT_LFBUMP";
inline constexpr const char* satMix = "SAT_MIX";
inline constexpr const char* satLevelMatchOn = "SAT_LEVEL_MATCH_ON";
inline constexpr const char* satOutputDb = "SAT_OUTPUT_DB";
inline constexpr const char* satBypass = "SAT_BYPASS"; // on = tape in

// distStyle binds as a choice; distBypass is the stage's on switch, and the others are plain
// numbers.
inline constexpr const char* distStyle = "DIST_STYLE";
inline constexpr const char* distDrive = "DIST_DRIVE";
inline constexpr const char* distTone = "DIST_TONE";
inline constexpr const char* distMix = "DIST_MIX";
inline constexpr const char* distBypass = "DIST_BYPASS"; // on = distortion in

// Every compressor ID but compBypass binds as a plain number.
inline constexpr const char* compInputGainDb = "COMP_INPUT_GAIN_DB";
inline constexpr const char* compCeilingDb = "COMP_CEILING_DB";
inline constexpr const char* compAttackReleaseMs = "COMP_ATTACK_RELEASE_MS";
inline constexpr const char* compReleaseMs = "COMP_RELEASE_MS";
inline constexpr const char* compOutputGainDb = "COMP_OUTPUT_GAIN_DB";
inline constexpr const char* compDryMix = "COMP_DRY_MIX";
inline constexpr const char* compBypass = "COMP_BYPASS"; // on = compressor in

// consoleMode binds as a choice; magicAir and magicWiden bind as on/off switches in the enhancer
// group, not as amounts.
inline constexpr const char* consoleMode = "CONSOLE_MODE";
inline constexpr const char* consoleAmount = "CONSOLE_AMOUNT";
inline constexpr const char* magicAir = "MAGIC_AIR";
inline constexpr const char* magicWiden = "MAGIC_WIDEN";

// deEssDelta binds as a switch beside the de-esser's amount.
inline constexpr const char* deEssAmount = "DEESS_AMOUNT";
inline constexpr const char* deEssBypass = "DEESS_BYPASS"; // on = de-esser in
inline constexpr const char* deEssDelta = "DEESS_DELTA";

/** The four parameters of one equaliser band. */
struct BandIds
{
    // makeBand binds these fields by name, and Parameters::Equaliser must hold exactly as many
    // bands as the array below, since makeBands sizes its result from it.
    const char* on;
    const char* freq;
    const char* q;
    const char* gain;
};

/** The bands in chain order: high pass, low shelf, bells 1 to 4, lift, low pass. */
inline constexpr std::array<BandIds, 8> bands { {
    { hpOn, hpFreq, hpQ, hpGain },
    { lsOn, lsFreq, lsQ, lsGain },
    { b1On, b1Freq, b1Q, b1Gain },
    { b2On, b2Freq, b2Q, b2Gain },
    { b3On, b3Freq, b3Q, b3Gain },
    { b4On, b4Freq, b4Q, b4Gain },
    { hsOn, hsFreq, hsQ, hsGain },
    { lpOn, lpFreq, lpQ, lpGain },
} };
} // namespace vornel::ids
