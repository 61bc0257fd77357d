#pragma once

#include "common/ParameterDeclaration.h"
#include "dsp/ChainFrameParameters.h"
#include "dsp/CompressorParameters.h"
#include "dsp/ConsoleParameters.h"
#include "dsp/DeEsserParameters.h"
#include "dsp/DistortionParameters.h"
#include "dsp/EnhancerParameters.h"
#include "dsp/EqualiserParameters.h"
#include "dsp/TapeParameters.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

/** Every parameter of the product, gathered from the declarations of its owners: the layout, the
    section lists, the listener, the owner of each change and the presets' exclusions are built
    from here, so a parameter is declared in one place only. */
namespace vornel
{
/** Who a parameter's change goes to: the processor itself or one stage of the chain. */
enum class ParameterOwner
{
    processor,
    inputTrim,
    outputTrim,
    equaliser,
    tape,
    distortion,
    compressor,
    console,
    enhancer,
    deEsser
};

/** One owner's declarations and the section list they join. */
struct ParameterGroup
{
    ParameterOwner owner;
    ParameterSection section;
    std::span<const ParameterDeclaration> declarations;
};

inline constexpr std::array<ParameterGroup, 10> parameterGroups { {
    { ParameterOwner::processor, ParameterSection::frame, declarations::processor },
    { ParameterOwner::inputTrim, ParameterSection::equaliser, declarations::inputTrim }, // leaves with the EQ
    { ParameterOwner::outputTrim, ParameterSection::frame, declarations::outputTrim },
    { ParameterOwner::equaliser, ParameterSection::equaliser, declarations::equaliser },
    { ParameterOwner::tape, ParameterSection::tape, declarations::tape },
    { ParameterOwner::distortion, ParameterSection::distortion, declarations::distortion },
    { ParameterOwner::compressor, ParameterSection::compressor, declarations::compressor },
    { ParameterOwner::console, ParameterSection::magic, declarations::console },
    { ParameterOwner::enhancer, ParameterSection::magic, declarations::enhancer },
    { ParameterOwner::deEsser, ParameterSection::deEsser, declarations::deEsser },
} };

/** A declaration with its owner and section, as the tables below hold it. */
struct DeclaredParameter
{
    const ParameterDeclaration* declaration = nullptr;
    ParameterOwner owner = ParameterOwner::processor;
    ParameterSection section = ParameterSection::none; // none when outside the lists
};

namespace parametertable
{
constexpr std::size_t countDeclarations()
{
    std::size_t count = 0;
    for (const auto& group : parameterGroups)
        count += group.declarations.size();
    return count;
}

inline constexpr std::size_t numParameters = countDeclarations();

/** Every declaration at its host index; an index declared twice or left out leaves a slot empty. */
constexpr std::array<DeclaredParameter, numParameters> placeInHostOrder()
{
    std::array<DeclaredParameter, numParameters> placed {};
    for (const auto& group : parameterGroups)
    {
        for (const auto& declaration : group.declarations)
        {
            if (declaration.hostIndex < 0 || (std::size_t) declaration.hostIndex >= numParameters)
                continue;
            auto& slot = placed[(std::size_t) declaration.hostIndex];
            slot = slot.declaration == nullptr
                       ? DeclaredParameter { &declaration, group.owner, declaration.inSectionList ? group.section : ParameterSection::none }
                       : DeclaredParameter { nullptr, group.owner, ParameterSection::none };
        }
    }
    return placed;
}

constexpr bool everyHostIndexOnce (const std::array<DeclaredParameter, numParameters>& placed)
{
    for (const auto& slot : placed)
        if (slot.declaration == nullptr)
            return false;
    return true;
}

constexpr bool everyIdOnce (const std::array<DeclaredParameter, numParameters>& placed)
{
    for (std::size_t a = 0; a < placed.size(); ++a)
        for (std::size_t b = a + 1; b < placed.size(); ++b)
            if (std::string_view (placed[a].declaration->id) == placed[b].declaration->id)
                return false;
    return true;
}
} // namespace parametertable

/** Every parameter in the host's order. */
inline constexpr std::array<DeclaredParameter, parametertable::numParameters> parametersInHostOrder = parametertable::placeInHostOrder();

/** Every parameter ID in the host's order. */
inline constexpr auto parameterIdsInHostOrder = [] {
    std::array<const char*, parametertable::numParameters> ids {};
    for (std::size_t index = 0; index < ids.size(); ++index)
        ids[index] = parametersInHostOrder[index].declaration != nullptr ? parametersInHostOrder[index].declaration->id : "";
    return ids;
}();

// Hosts automate by index and saved states key on the IDs: both must be whole and unique.
static_assert (parametertable::everyHostIndexOnce (parametersInHostOrder), "a host index is declared twice or left out");
static_assert (parametertable::everyIdOnce (parametersInHostOrder), "a parameter ID is declared twice");
} // namespace vornel
