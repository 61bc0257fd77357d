#pragma once

#include <cmath>

/** Decibels to linear gain, in the three forms the chain uses. They are not interchangeable: a
    float and a double evaluation of 10^(dB / 20) differ in the last bits, and the gains feed
    bit-exact paths, so each call keeps the arithmetic it was written with. The deleted overloads
    make a float/double mix-up a compile error instead of a silent change of precision. */
namespace vornel::decibels
{
/** 10^(dB / 20) in float. */
inline float gainFromDb (float db) noexcept
{
    return std::pow (10.0f, db / 20.0f);
}
float gainFromDb (double) = delete;

/** 10^(dB / 20) in double: filter designs and other set-up arithmetic. */
inline double gainFromDbPrecise (double db) noexcept
{
    return std::pow (10.0, db / 20.0);
}
double gainFromDbPrecise (float) = delete;

/** 10^(dB / 20) in float; nothing at or below -100 dB (and for NaN). */
inline float gainFromDbOrSilence (float db) noexcept
{
    return db > -100.0f ? gainFromDb (db) : 0.0f;
}
float gainFromDbOrSilence (double) = delete;

/** The input and output trims' gain: 10^(dB x 0.05) in float, nothing at or below -100 dB.
    Multiplying by 0.05f rounds differently from the division by 20 above: kept for the trims. */
inline float trimGainFromDb (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
}
float trimGainFromDb (double) = delete;
} // namespace vornel::decibels
