#pragma once

#include <cstdint>

namespace vornel::test
{
/** Counts the heap allocations (global operator new, every overload) made on the calling thread
    while it is alive. The replacement operators live in AllocationCounter.cpp and forward to
    malloc/free, so they pair up correctly under AddressSanitizer too.

        vornel::test::AllocationCounter counter;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (counter.count(), 0);
*/
class AllocationCounter
{
public:
    AllocationCounter() noexcept;

    /** Allocations on this thread since construction (or the last restart). */
    std::int64_t count() const noexcept;

    /** Starts counting from zero again. */
    void restart() noexcept;

    /** Every allocation this thread has made since it started. */
    static std::int64_t threadTotal() noexcept;

private:
    std::int64_t start = 0;
};
} // namespace vornel::test
