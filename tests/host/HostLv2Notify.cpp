// Hosts the built LV2 with lilv, as a plain LV2 host does (no UI, the plug-in's own state and
// presets), and reads the plug-in's notify port: a host learns every parameter's value, in plain
// units, within the first blocks after instantiation, after a state restore and after a program
// change, even when it throws away the output of the first runs (as Ardour does, running the
// plug-in into scratch buffers to measure its latency), and hears nothing while nothing changes.
// Usage: vornel_host_lv2_notify <bundle folder> <plug-in URI>

#include "support/PrivateUserFolders.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kExpectedParameters = 74;
constexpr uint32_t kBlock = 256;
constexpr double kRate = 48000.0;
constexpr size_t kAtomBytes = 1 << 16;

int failures = 0;

void fail (const std::string& why)
{
    std::cerr << "FAIL: " << why << std::endl;
    ++failures;
}

/** The host's URID map: one number per URI, for the plug-in and for lilv's state code. */
struct UridMap
{
    std::vector<std::string> uris;

    LV2_URID map (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) (i + 1);
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    const char* unmap (LV2_URID urid) const { return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr; }

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID u) { return static_cast<UridMap*> (h)->unmap (u); } };
};

/** Each parameter's values as the plug-in announced them, in order, by parameter URID. */
using Announcements = std::map<LV2_URID, std::vector<float>>;

struct World
{
    LilvWorld* world = lilv_world_new();
    UridMap urids;
    const LilvPlugin* plugin = nullptr;
    std::map<LV2_URID, float> defaults; // every parameter's lv2:default, in plain units
    int32_t maxBlock = (int32_t) kBlock;
    std::array<LV2_Options_Option, 2> options {};
    LV2_Feature mapFeature { LV2_URID__map, &urids.mapFeature };
    LV2_Feature unmapFeature { LV2_URID__unmap, &urids.unmapFeature };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[5] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    ~World() { lilv_world_free (world); }

    LilvNode* uri (const char* text) { return lilv_new_uri (world, text); }
};

/** One running instance with every port connected; the host's atom input is empty unless a test
    writes into it. */
class Instance
{
public:
    explicit Instance (World& w) : world (w)
    {
        instance = lilv_plugin_instantiate (world.plugin, kRate, world.features);
        if (instance == nullptr)
            return;
        for (auto& channel : audio)
            channel.assign (kBlock, 0.0f);
        const std::pair<const char*, void*> ports[] {
            { "audio_in_1", audio[0].data() },
            { "audio_in_2", audio[1].data() },
            { "audio_out_1", audio[2].data() },
            { "audio_out_2", audio[3].data() },
            { "in", input.data() },
            { "out", output.data() },
            { "latency", &latency },
            { "freeWheeling", &freeWheeling },
            { "enabled", &enabled },
        };
        for (const auto& [symbol, data] : ports)
        {
            LilvNode* node = lilv_new_string (world.world, symbol);
            const LilvPort* port = lilv_plugin_get_port_by_symbol (world.plugin, node);
            lilv_node_free (node);
            if (port == nullptr)
                fail (std::string ("no port \"") + symbol + "\"");
            else
                lilv_instance_connect_port (instance, lilv_port_get_index (world.plugin, port), data);
        }
        lilv_instance_activate (instance);
    }

    ~Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    bool valid() const { return instance != nullptr; }

    /** Runs blocks of a quiet tone and collects every patch:Set the plug-in writes meanwhile. */
    Announcements run (int blocks)
    {
        Announcements heard;
        for (int b = 0; b < blocks; ++b)
        {
            for (uint32_t i = 0; i < kBlock; ++i)
                audio[0][i] = audio[1][i] = 0.1f * std::sin (0.03f * (float) (i + kBlock * (uint32_t) b));
            auto* in = reinterpret_cast<LV2_Atom_Sequence*> (input.data());
            if (! hostWrote)
            {
                in->atom.type = world.urids.map (LV2_ATOM__Sequence);
                in->atom.size = sizeof (LV2_Atom_Sequence_Body);
                in->body = { 0, 0 };
            }
            hostWrote = false;
            auto* out = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
            out->atom.type = world.urids.map (LV2_ATOM__Chunk);
            out->atom.size = (uint32_t) (kAtomBytes - sizeof (LV2_Atom));

            lilv_instance_run (instance, kBlock);
            collect (*out, heard);
        }
        return heard;
    }

    /** Sends the plug-in patch:Set messages for the next block, as a host's own control does. */
    void sendValues (const std::map<LV2_URID, float>& values)
    {
        auto& u = world.urids;
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &u.mapFeature);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.data()), kAtomBytes);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& [property, value] : values)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, u.map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, u.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, property);
            lv2_atom_forge_key (&forge, u.map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
        hostWrote = true;
    }

    LilvState* save()
    {
        return lilv_state_new_from_instance (world.plugin, instance, &world.urids.mapFeature, nullptr, nullptr, nullptr,
                                             nullptr, portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                             world.features);
    }

    void restore (const LilvState* state) { lilv_state_restore (state, instance, nullptr, nullptr, 0, world.features); }

private:
    static const void* portValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto* me = static_cast<Instance*> (self);
        *size = sizeof (float);
        *type = me->world.urids.map (LV2_ATOM__Float);
        return std::string (symbol) == "enabled" ? &me->enabled : &me->freeWheeling;
    }

    void collect (const LV2_Atom_Sequence& out, Announcements& heard)
    {
        auto& u = world.urids;
        LV2_ATOM_SEQUENCE_FOREACH (&out, event)
        {
            if (event->body.type != u.map (LV2_ATOM__Object))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != u.map (LV2_PATCH__Set))
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, u.map (LV2_PATCH__property), &property, u.map (LV2_PATCH__value), &value, 0);
            if (property == nullptr || value == nullptr || property->type != u.map (LV2_ATOM__URID)
                || value->type != u.map (LV2_ATOM__Float))
            {
                fail ("a patch:Set without a URID property and a float value");
                continue;
            }
            heard[reinterpret_cast<const LV2_Atom_URID*> (property)->body].push_back (reinterpret_cast<const LV2_Atom_Float*> (value)->body);
        }
    }

    World& world;
    LilvInstance* instance = nullptr;
    std::array<std::vector<float>, 4> audio;
    std::vector<uint64_t> input = std::vector<uint64_t> (kAtomBytes / 8);
    std::vector<uint64_t> output = std::vector<uint64_t> (kAtomBytes / 8);
    bool hostWrote = false;
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
};

std::string nameOf (const World& world, LV2_URID urid)
{
    const std::string uri = world.urids.unmap (urid) != nullptr ? world.urids.unmap (urid) : "?";
    return uri.substr (uri.rfind (':') + 1);
}

/** Every parameter announced exactly once, with the value expected (to float precision). */
void expectEveryValue (const World& world, const Announcements& heard, const std::map<LV2_URID, float>& expected,
                       const std::string& when)
{
    int announced = 0;
    for (const auto& [urid, value] : expected)
    {
        const auto found = heard.find (urid);
        if (found == heard.end())
        {
            fail (when + ": " + nameOf (world, urid) + " not announced");
            continue;
        }
        ++announced;
        if (found->second.size() != 1)
            fail (when + ": " + nameOf (world, urid) + " announced " + std::to_string (found->second.size()) + " times");
        if (std::abs (found->second.back() - value) > 1.0e-5f * std::max (1.0f, std::abs (value)))
            fail (when + ": " + nameOf (world, urid) + " announced as " + std::to_string (found->second.back())
                  + ", expected " + std::to_string (value));
    }
    for (const auto& entry : heard)
        if (expected.count (entry.first) == 0)
            fail (when + ": a patch:Set for an unknown property " + nameOf (world, entry.first));
    std::cout << when << ": " << announced << " of " << expected.size() << " values announced" << std::endl;
}

void expectQuiet (const World& world, const Announcements& heard, const std::string& when)
{
    for (const auto& [urid, list] : heard)
        fail (when + ": " + nameOf (world, urid) + " announced " + std::to_string (list.size()) + " times with nothing changed");
}

/** Announcements repeated after the first: the values expected, nothing else. */
void expectOnlyValues (const World& world, const Announcements& heard, const std::map<LV2_URID, float>& expected,
                       const std::string& when)
{
    for (const auto& [urid, list] : heard)
    {
        const auto found = expected.find (urid);
        for (const auto value : list)
            if (found == expected.end() || std::abs (value - found->second) > 1.0e-5f * std::max (1.0f, std::abs (found->second)))
                fail (when + ": " + nameOf (world, urid) + " announced as " + std::to_string (value));
    }
}

/** The runs after an event. The host throws away the notify output of the first `thrownAway`
    runs and reads every value from the next one; the runs after that may repeat the same values,
    and within a few runs the plug-in falls quiet. Returns what the run read announced. */
Announcements expectAnnouncedAfter (const World& world, Instance& instance, int thrownAway,
                                    const std::map<LV2_URID, float>& expected, const std::string& when)
{
    instance.run (thrownAway);
    auto heard = instance.run (1);
    expectEveryValue (world, heard, expected, when);
    expectOnlyValues (world, instance.run (4), expected, when + ", repeated");
    expectQuiet (world, instance.run (8), when + ", then running");
    return heard;
}

bool loadPlugin (World& w, const std::string& bundle, const char* pluginUri)
{
    w.options[0] = { LV2_OPTIONS_INSTANCE, 0, w.urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                     w.urids.map (LV2_ATOM__Int), &w.maxBlock };
    w.options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

    lilv_world_load_plugin_classes (w.world);
    const std::string path = bundle.back() == '/' ? bundle : bundle + "/";
    LilvNode* bundleUri = lilv_new_file_uri (w.world, nullptr, path.c_str());
    lilv_world_load_bundle (w.world, bundleUri);
    lilv_node_free (bundleUri);

    LilvNode* uri = w.uri (pluginUri);
    w.plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (w.world), uri);
    if (w.plugin == nullptr)
        return false;
    lilv_plugin_get_num_ports (w.plugin); // lilv reads the plug-in's own file only when asked

    LilvNode* writable = w.uri (LV2_PATCH__writable);
    LilvNode* defaultValue = w.uri (LV2_CORE__default);
    LilvNodes* parameters = lilv_world_find_nodes (w.world, uri, writable, nullptr);
    LILV_FOREACH (nodes, i, parameters)
    {
        const LilvNode* parameter = lilv_nodes_get (parameters, i);
        LilvNode* value = lilv_world_get (w.world, parameter, defaultValue, nullptr);
        if (value == nullptr)
            fail (std::string ("no lv2:default for ") + lilv_node_as_uri (parameter));
        else
            w.defaults[w.urids.map (lilv_node_as_uri (parameter))] = lilv_node_as_float (value);
        lilv_node_free (value);
    }
    lilv_nodes_free (parameters);
    lilv_node_free (defaultValue);
    lilv_node_free (writable);
    lilv_node_free (uri);
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    const vornel::test::ScopedPrivateUserFolders folders;
    if (argc != 3)
    {
        std::cerr << "usage: vornel_host_lv2_notify <bundle folder> <plug-in URI>" << std::endl;
        return 2;
    }

    World world;
    if (! loadPlugin (world, argv[1], argv[2]))
    {
        fail (std::string ("lilv found no plug-in ") + argv[2] + " in " + argv[1]);
        return 1;
    }
    if ((int) world.defaults.size() != kExpectedParameters)
        fail (std::to_string (world.defaults.size()) + " writable parameters, expected " + std::to_string (kExpectedParameters));

    // A fresh instance: its values are the defaults the bundle declares.
    Instance first (world);
    if (! first.valid())
    {
        fail ("lilv could not instantiate the plug-in");
        return 1;
    }
    expectAnnouncedAfter (world, first, 1, world.defaults, "instantiated, first run thrown away");

    // The host's own changes, then its saved state restored into a second instance.
    std::map<LV2_URID, float> hostValues;
    for (const auto& [name, value] : { std::pair { "INPUT_GAIN", -6.5f }, { "OUTPUT_GAIN", 3.25f }, { "SAT_DRIVE", 24.0f } })
        hostValues[world.urids.map ((std::string (argv[2]) + ":" + name).c_str())] = value;
    first.sendValues (hostValues);
    first.run (2);
    auto expected = world.defaults;
    for (const auto& [urid, value] : hostValues)
        expected[urid] = value;

    std::unique_ptr<LilvState, decltype (&lilv_state_free)> saved (first.save(), lilv_state_free);
    // Two runs thrown away in a row, as when a host copies an instance.
    Instance second (world);
    expectAnnouncedAfter (world, second, 2, world.defaults, "instantiated, two runs thrown away");
    if (saved == nullptr)
        fail ("lilv could not save the state");
    else
    {
        second.restore (saved.get());
        expectAnnouncedAfter (world, second, 1, expected, "state restored, first run thrown away");
    }

    // A program change: the host loads one of the bundle's presets, which names a program.
    LilvNode* presetClass = world.uri (LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related (world.plugin, presetClass);
    const LilvNode* preset = nullptr;
    LILV_FOREACH (nodes, i, presets)
    {
        const std::string presetUri = lilv_node_as_uri (lilv_nodes_get (presets, i));
        if (presetUri.size() > 8 && presetUri.compare (presetUri.size() - 8, 8, ":preset5") == 0)
            preset = lilv_nodes_get (presets, i);
    }
    std::unique_ptr<LilvState, decltype (&lilv_state_free)> program (
        preset != nullptr ? lilv_state_new_from_world (world.world, &world.urids.mapFeature, preset) : nullptr, lilv_state_free);
    if (program == nullptr)
        fail ("no preset to load");
    else
    {
        second.restore (program.get());
        second.run (1); // thrown away
        const auto heard = second.run (1);
        // The program's values are checked below against what a restore of them announces.
        auto programValues = world.defaults;
        for (const auto& [urid, list] : heard)
            programValues[urid] = list.back();
        expectEveryValue (world, heard, programValues, "program changed, first run thrown away");
        expectOnlyValues (world, second.run (4), programValues, "program changed, repeated");
        expectQuiet (world, second.run (8), "program changed, then running");
        int changed = 0;
        for (const auto& [urid, value] : programValues)
            changed += value != expected[urid] ? 1 : 0;
        if (changed < 3)
            fail ("the program changed " + std::to_string (changed) + " values: it did not load");

        // What the host was told is what the plug-in holds: a third instance restored from the
        // state saved after the program change announces the same values.
        std::unique_ptr<LilvState, decltype (&lilv_state_free)> afterProgram (second.save(), lilv_state_free);
        // This host keeps every run.
        Instance third (world);
        third.run (4);
        third.restore (afterProgram.get());
        expectAnnouncedAfter (world, third, 0, programValues, "program's state restored, every run kept");
    }
    lilv_nodes_free (presets);
    lilv_node_free (presetClass);

    if (failures == 0)
        std::cout << "LV2 notify port: OK" << std::endl;
    return failures == 0 ? 0 : 1;
}
