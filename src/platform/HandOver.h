#pragma once
// Marks a hand-over between threads that passes through Qt's own queues (a posted event, a
// queued call). Qt waits inside its futex mutexes and semaphores, which ThreadSanitizer
// cannot see, so without the marks everything handed over that way looks unordered to it.
// The sender calls HandOver(channel) after it has written what it hands over and before it
// posts; the receiver calls TakeOver(channel) before it reads any of it. `channel` is one
// fixed address of the hand-over, not anything handed over. Without the sanitizer both are
// empty.

#if defined(__SANITIZE_THREAD__)
#define VELV_TSAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELV_TSAN_BUILD 1
#endif
#endif

#ifdef VELV_TSAN_BUILD
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace velv {

inline void HandOver([[maybe_unused]] const void* channel)
{
#ifdef VELV_TSAN_BUILD
    __tsan_release(const_cast<void*>(channel));
#endif
}

inline void TakeOver([[maybe_unused]] const void* channel)
{
#ifdef VELV_TSAN_BUILD
    __tsan_acquire(const_cast<void*>(channel));
#endif
}

} // namespace velv
