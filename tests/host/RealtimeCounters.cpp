// The counting host's allocations and locks: the host program exports these in place of the C
// library's, so the plug-in's module reaches them too. Each counts only on a thread inside
// process(), and not in the host's own code there.

#include "Vst3TestHost.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <new>

using namespace vornel::test::vst3;

namespace
{
bool counted() noexcept { return inProcess && hostCode == 0; }

void* countAllocation (void* p) noexcept
{
    if (counted())
        ++allocationsInProcess;
    return p;
}

/** Counts a lock, then takes it with the C library's function of that name. */
template <int slot, typename Lock>
int takeCounted (const char* name, Lock* lock) noexcept
{
    using Call = int (*) (Lock*);
    static std::atomic<Call> real {};
    if (counted())
        ++locksInProcess;
    auto take = real.load (std::memory_order_relaxed);
    if (take == nullptr)
    {
        take = reinterpret_cast<Call> (dlsym (RTLD_NEXT, name));
        real.store (take, std::memory_order_relaxed);
    }
    return take (lock);
}
} // namespace

extern "C"
{
    void* __libc_malloc (size_t size);
    void* __libc_calloc (size_t count, size_t size);
    void* __libc_realloc (void* p, size_t size);
    void* __libc_memalign (size_t alignment, size_t size);

    void* malloc (size_t size) noexcept { return countAllocation (__libc_malloc (size)); }
    void* calloc (size_t count, size_t size) noexcept { return countAllocation (__libc_calloc (count, size)); }
    void* realloc (void* p, size_t size) noexcept { return countAllocation (__libc_realloc (p, size)); }
    void* memalign (size_t alignment, size_t size) noexcept { return countAllocation (__libc_memalign (alignment, size)); }
    void* aligned_alloc (size_t alignment, size_t size) noexcept { return countAllocation (__libc_memalign (alignment, size)); }
    int posix_memalign (void** result, size_t alignment, size_t size) noexcept
    {
        *result = countAllocation (__libc_memalign (alignment, size));
        return *result != nullptr ? 0 : ENOMEM;
    }

    int pthread_mutex_lock (pthread_mutex_t* m) noexcept { return takeCounted<0> ("pthread_mutex_lock", m); }
    int pthread_mutex_trylock (pthread_mutex_t* m) noexcept { return takeCounted<1> ("pthread_mutex_trylock", m); }
    int pthread_rwlock_rdlock (pthread_rwlock_t* l) noexcept { return takeCounted<2> ("pthread_rwlock_rdlock", l); }
    int pthread_rwlock_wrlock (pthread_rwlock_t* l) noexcept { return takeCounted<3> ("pthread_rwlock_wrlock", l); }
    int pthread_rwlock_tryrdlock (pthread_rwlock_t* l) noexcept { return takeCounted<4> ("pthread_rwlock_tryrdlock", l); }
    int pthread_rwlock_trywrlock (pthread_rwlock_t* l) noexcept { return takeCounted<5> ("pthread_rwlock_trywrlock", l); }
}

void* operator new (std::size_t size)
{
    if (auto* p = countAllocation (__libc_malloc (size == 0 ? 1 : size)))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size)
{
    return operator new (size);
}
