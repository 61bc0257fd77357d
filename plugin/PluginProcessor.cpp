#include "plugin/PluginProcessor.h"
#include "plugin/PluginEditor.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

void addFloat (ParameterList& list, const juce::String& id, const juce::String& name,
               float start, float end, float step, float skew, float defaultValue)
{
    list.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                                 juce::NormalisableRange<float> (start, end, step, skew),
                                                                 defaultValue));
}

void addBool (ParameterList& list, const juce::String& id, const juce::String& name, bool defaultValue)
{
    list.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue));
}

void addChoice (ParameterList& list, const juce::String& id, const juce::String& name,
                const juce::StringArray& choices, int defaultIndex)
{
    list.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex));
}

float defaultBandFrequency (const juce::String& id)
{
    if (id == "HP") return 30.0f;
    if (id == "LS") return 120.0f;
    if (id == "B1") return 300.0f;
    if (id == "B2") return 1000.0f;
    if (id == "B3") return 3200.0f;
    if (id == "B4") return 6400.0f;
    if (id == "HS") return 10000.0f;
    return 18000.0f;
}
} // namespace

const std::array<VornelAudioProcessor::BandDefinition, 8>& VornelAudioProcessor::getBandDefinitions()
{
    static const std::array<BandDefinition, 8> bands {
        BandDefinition { "HP", "High Pass", 0 },
        BandDefinition { "LS", "Low Shelf", 1 },
        BandDefinition { "B1", "Bell 1", 2 },
        BandDefinition { "B2", "Bell 2", 2 },
        BandDefinition { "B3", "Bell 3", 2 },
        BandDefinition { "B4", "Bell 4", 2 },
        BandDefinition { "HS", "Lift", 3 },
        BandDefinition { "LP", "Low Pass", 4 },
    };
    return bands;
}

juce::AudioProcessorValueTreeState::ParameterLayout VornelAudioProcessor::createParameterLayout()
{
    ParameterList params;
    const juce::StringArray slopes { "12 dB/Oct", "18 dB/Oct", "24 dB/Oct" };

    addFloat (params, "INPUT_GAIN", "Input Gain", -24.0f, 24.0f, 0.01f, 1.0f, 0.0f);
    addFloat (params, "OUTPUT_GAIN", "Final Trim", -24.0f, 24.0f, 0.01f, 1.0f, 0.0f);
    addBool (params, "OUTPUT_PROTECT_ON", "Output Protect", true);
    addFloat (params, "OUTPUT_CEILING_DB", "Output Ceiling", -18.0f, 0.0f, 0.01f, 1.0f, -0.1f);
    addBool (params, "EQ_BYPASS", "EQ ON", true);
    addBool (params, "MASTER_BYPASS", "Master Bypass", false);
    addChoice (params, "OS_FACTOR", "Oversampling", { "1x", "2x", "4x" }, 1);
    addBool (params, "EQ_POST", "EQ Post Compression", false);
    addChoice (params, "HP_SLOPE", "High Pass Slope", slopes, 0);
    addChoice (params, "LP_SLOPE", "Low Pass Slope", slopes, 0);

    for (const auto& band : getBandDefinitions())
    {
        const bool isPass = band.filterType == 0 || band.filterType == 4;
        const bool isLift = band.id == "HS";
        addBool (params, band.id + "_ON", band.name + " Enabled", ! (band.id == "HP" || band.id == "LP"));
        addFloat (params, band.id + "_FREQ", band.name + " Frequency", 20.0f, 20000.0f, 1.0f, 0.25f,
                  defaultBandFrequency (band.id));
        addFloat (params, band.id + "_Q", band.name + " Q", 0.1f, 10.0f, 0.001f, 0.4f,
                  isLift ? 0.62f : (isPass ? 0.707f : 1.0f));
        addFloat (params, band.id + "_GAIN", band.name + " Gain", isLift ? 0.0f : -18.0f, 18.0f, 0.1f, 1.0f, 0.0f);
    }

    addChoice (params, "SAT_MACHINE", "Tape Machine", { "Master", "Classic", "Vintage" }, 0);
    addFloat (params, "SAT_INPUT_DB", "Tape HR", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f);
    addFloat (params, "SAT_DRIVE", "Tape Drive", 0.0f, 30.0f, 0.1f, 1.0f, 10.0f);
    addFloat (params, "SAT_CHAR", "Tape Character", 0.0f, 1.0f, 0.001f, 1.0f, 0.1f);
    addFloat (params, "SAT_MEM", "Tape Memory", 0.0f, 1.0f, 0.001f, 1.0f, 0.5f);
    addFloat (params, "SAT_COMP", "Tape Compression", 0.0f, 1.0f, 0.001f, 1.0f, 0.1f);
    addChoice (params, "SAT_SPEED", "Tape Speed", { "15 ips", "30 ips" }, 1);
    addFloat (params, "SAT_HFSOFT", "Tape HF Softening", 0.0f, 12.0f, 0.1f, 1.0f, 0.0f);
    addFloat (params, "SAT_LFBUMP", "Tape LF Bump", 0.0f, 6.0f, 0.1f, 1.0f, 1.0f);
    addFloat (params, "SAT_MIX", "Tape Mix", 0.0f, 100.0f, 0.1f, 1.0f, 50.0f);
    addBool (params, "SAT_LEVEL_MATCH_ON", "Tape Level Match", true);
    addFloat (params, "SAT_OUTPUT_DB", "Tape Output", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f);
    addBool (params, "SAT_BYPASS", "Tape In", true);

    addChoice (params, "DIST_STYLE", "Distortion Style", { "Tube", "Iron", "Excite", "Clip" }, 0);
    addFloat (params, "DIST_DRIVE", "Distortion Drive", 0.0f, 36.0f, 0.1f, 1.0f, 3.0f);
    addFloat (params, "DIST_TONE", "Distortion Tone", -6.0f, 6.0f, 0.1f, 1.0f, 0.0f);
    addFloat (params, "DIST_MIX", "Distortion Mix", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f);
    addBool (params, "DIST_BYPASS", "Distortion In", true);

    addFloat (params, "COMP_INPUT_GAIN_DB", "Compressor Input", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f);
    addFloat (params, "COMP_CEILING_DB", "Compressor Ceiling", -40.0f, 0.0f, 0.1f, 1.0f, -20.0f);
    addFloat (params, "COMP_ATTACK_RELEASE_MS", "Compressor AttackToRelease", 1.0f, 300.0f, 1.0f, 1.0f, 10.0f);
    addFloat (params, "COMP_RELEASE_MS", "Compressor Release", 10.0f, 2000.0f, 1.0f, 1.0f, 150.0f);
    addFloat (params, "COMP_OUTPUT_GAIN_DB", "Compressor Output", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f);
    addFloat (params, "COMP_DRY_MIX", "Compression Dry/Wet", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f);
    addBool (params, "COMP_BYPASS", "Comp In", true);

    addChoice (params, "CONSOLE_MODE", "Console Mode", { "Clean", "Thick", "Punch", "Focus" }, 3);
    addFloat (params, "CONSOLE_AMOUNT", "Console Amount", 0.0f, 100.0f, 1.0f, 1.0f, 30.0f);
    addBool (params, "MAGIC_AIR", "Magic Air", false);
    addBool (params, "MAGIC_WIDEN", "Magic Widen", false);

    addFloat (params, "DEESS_AMOUNT", "De-Ess Amount", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f);
    addBool (params, "DEESS_BYPASS", "De-Ess In", false);
    addBool (params, "DEESS_DELTA", "De-Ess Delta", false);

    return { params.begin(), params.end() };
}

const juce::StringArray& VornelAudioProcessor::getEqParameterIds()
{
    static const juce::StringArray ids = []
    {
        juce::StringArray list { "INPUT_GAIN", "EQ_BYPASS", "EQ_POST", "HP_SLOPE", "LP_SLOPE" };
        for (const auto& band : getBandDefinitions())
            for (const auto* suffix : { "_ON", "_FREQ", "_Q", "_GAIN" })
                list.add (band.id + suffix);
        return list;
    }();
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getTapeParameterIds()
{
    static const juce::StringArray ids { "SAT_MACHINE", "SAT_INPUT_DB", "SAT_DRIVE", "SAT_CHAR",
                                         "SAT_MEM", "SAT_COMP", "SAT_SPEED", "SAT_HFSOFT",
                                         "SAT_LFBUMP", "SAT_MIX", "SAT_LEVEL_MATCH_ON", "SAT_BYPASS" };
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getDistortionParameterIds()
{
    static const juce::StringArray ids { "DIST_STYLE", "DIST_DRIVE", "DIST_TONE", "DIST_MIX", "DIST_BYPASS" };
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getCompressorParameterIds()
{
    static const juce::StringArray ids { "COMP_INPUT_GAIN_DB", "COMP_CEILING_DB", "COMP_ATTACK_RELEASE_MS",
                                         "COMP_RELEASE_MS", "COMP_OUTPUT_GAIN_DB", "COMP_DRY_MIX",
                                         "COMP_BYPASS" };
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getMagicParameterIds()
{
    static const juce::StringArray ids { "CONSOLE_MODE", "CONSOLE_AMOUNT", "MAGIC_AIR", "MAGIC_WIDEN" };
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getDeEssParameterIds()
{
    static const juce::StringArray ids { "DEESS_AMOUNT", "DEESS_BYPASS", "DEESS_DELTA" };
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getAllParameterIds()
{
    static const juce::StringArray ids = []
    {
        juce::StringArray list;
        list.addArray (getEqParameterIds());
        list.addArray (getTapeParameterIds());
        list.addArray (getDistortionParameterIds());
        list.addArray (getCompressorParameterIds());
        list.addArray (getMagicParameterIds());
        list.addArray (getDeEssParameterIds());
        list.addArray (juce::StringArray { "OUTPUT_GAIN", "OUTPUT_PROTECT_ON", "OUTPUT_CEILING_DB", "OS_FACTOR" });
        return list;
    }();
    return ids;
}

VornelAudioProcessor::VornelAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, "PARAMETERS", createParameterLayout())
{
}

VornelAudioProcessor::~VornelAudioProcessor() = default;

juce::AudioProcessorEditor* VornelAudioProcessor::createEditor()
{
    return new VornelAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VornelAudioProcessor();
}
