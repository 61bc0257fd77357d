#pragma once

#include <juce_core/juce_core.h>

namespace hvk::updates
{
/** Stand-in until the update notifier lands: the processor only owns and destroys a service. */
struct Config
{
    juce::String product { "vornel" };
    juce::String version { "1.2.4" };
};

class Service
{
public:
    explicit Service (Config c) : config (std::move (c)) {}
    ~Service() = default;

    const Config config;

    JUCE_DECLARE_NON_COPYABLE (Service)
};
} // namespace hvk::updates
