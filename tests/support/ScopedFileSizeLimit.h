#pragma once

#include <csignal>
#include <sys/resource.h>

namespace vornel::test
{
/** While it lives, no file of this process can grow past the limit: a full disk on demand, even
    for root (who ignores file permissions). SIGXFSZ is ignored, so a write past the limit fails
    with EFBIG instead of ending the process. Write nothing else meanwhile: a test log redirected
    to a file would hit the limit too. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        const rlimit limit { bytes, previous.rlim_max };
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};
} // namespace vornel::test
