#pragma once

#include <algorithm>
#include <cstddef>

/** Hands `process` the first numChannels channels in consecutive pieces of at most `capacity`
    samples: for a stage whose work buffers hold one piece, should the frame ever hand it more.

        forEachPiece<2> (channels, numChannels, n, capacity,
                         [&] (float* const* piece, int length) { processPiece (piece, length); });
*/
template <std::size_t MaxChannels, typename Process>
void forEachPiece (float* const* channels, int numChannels, int n, int capacity, Process&& process)
{
    if (capacity <= 0)
        return;

    for (int start = 0; start < n; start += capacity)
    {
        float* piece[MaxChannels] = {};
        for (int c = 0; c < std::min (numChannels, static_cast<int> (MaxChannels)); ++c)
            piece[c] = channels[c] + start;
        process (piece, std::min (capacity, n - start));
    }
}
