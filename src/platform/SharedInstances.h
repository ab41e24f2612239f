#pragma once

// Every process-wide instance (`T::shared()`) lives here, so a test can start from a clean
// process state with one call to `SharedInstances::resetAll()`.
//
// Instances are created on first use and destroyed in the reverse order of their creation,
// so an instance that asked for another one while it was built outlives nothing it uses.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class SharedInstances {
public:
    template <class T> static T& get() {
        if (T* instance = Slot<T>::instance.load(std::memory_order_acquire)) {
            return *instance;
        }
        std::lock_guard lock(mutex());
        if (T* instance = Slot<T>::instance.load(std::memory_order_acquire)) {
            return *instance;
        }
        // Built outside the slot, so a constructor that asks for other instances registers
        // them first and they outlive this one.
        auto owned = std::make_shared<T>();
        entries().push_back(Entry{[owned]() mutable {
            // Cleared before the destructor runs: a destructor that asks for an instance that
            // is already gone gets a fresh one (destroyed later in the same reset), never a
            // dangling one.
            Slot<T>::instance.store(nullptr, std::memory_order_release);
            owned.reset();
        }});
        Slot<T>::instance.store(owned.get(), std::memory_order_release);
        return *owned;
    }

    template <class T> static bool exists() {
        return Slot<T>::instance.load(std::memory_order_acquire) != nullptr;
    }

    // Destroys every instance, newest first. Instances created while others are destroyed
    // are destroyed too before this returns.
    static void resetAll();

    // Runs `hook` on every reset, after the instances are gone; for process state that is not
    // an instance (a cache, a counter).
    static void addResetHook(std::function<void()> hook);

private:
    struct Entry {
        std::function<void()> destroy;
    };
    struct EntryList;
    template <class T> struct Slot { static inline std::atomic<T*> instance{nullptr}; };

    static std::recursive_mutex& mutex();
    static std::vector<Entry>& entries();
};

} // namespace platform
