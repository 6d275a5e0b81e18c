// Preloaded (LD_PRELOAD) into a process under test: from SIGUSR2 on, every call into the
// allocator blocks for good, as when a thread holds the allocator's lock and never lets go.
// Writes "heap frozen" to stderr when it takes effect.

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <unistd.h>

extern "C" {
void *__libc_malloc(size_t size);
void __libc_free(void *pointer);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
}

namespace {

std::atomic<bool> g_frozen{false};

void holdWhenFrozen()
{
    while (g_frozen.load(std::memory_order_relaxed))
        ::pause();
}

void freeze(int)
{
    g_frozen = true;
    static const char said[] = "heap frozen\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, said, sizeof said - 1);
}

__attribute__((constructor)) void freezeOnSigusr2()
{
    struct sigaction action = {};
    action.sa_handler = freeze;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR2, &action, nullptr);
}

} // namespace

extern "C" {

void *malloc(size_t size)
{
    holdWhenFrozen();
    return __libc_malloc(size);
}

void free(void *pointer)
{
    holdWhenFrozen();
    __libc_free(pointer);
}

void *calloc(size_t count, size_t size)
{
    holdWhenFrozen();
    return __libc_calloc(count, size);
}

void *realloc(void *pointer, size_t size)
{
    holdWhenFrozen();
    return __libc_realloc(pointer, size);
}

void *memalign(size_t alignment, size_t size)
{
    holdWhenFrozen();
    return __libc_memalign(alignment, size);
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void **pointer, size_t alignment, size_t size)
{
    void *memory = memalign(alignment, size);
    if (!memory)
        return ENOMEM;
    *pointer = memory;
    return 0;
}

} // extern "C"
