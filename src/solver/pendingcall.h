#pragma once

#include <cstddef>
#include <new>
#include <utility>

// A call waiting to be made, with its arguments, held inline. The solver's output thread queues
// millions of them on a long log: a heap block for each, made on one thread and freed on the
// other, cost more than the calls themselves.
class PendingCall {
public:
    PendingCall() = default;
    template <typename Call> explicit PendingCall(Call call) : ops_(&opsOf<Call>)
    {
        static_assert(sizeof(Call) <= sizeof(storage_) &&
                          alignof(Call) <= alignof(std::max_align_t),
                      "the call does not fit in place");
        new (storage_) Call(std::move(call));
    }
    PendingCall(PendingCall&& other) noexcept { take(other); }
    PendingCall& operator=(PendingCall&& other) noexcept
    {
        if (this != &other) {
            reset();
            take(other);
        }
        return *this;
    }
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;
    ~PendingCall() { reset(); }

    void operator()() { ops_->call(storage_); }

private:
    struct Ops {
        void (*call)(void*);
        void (*move)(void* to, void* from);  // leaves `from` destroyed
        void (*destroy)(void*);
    };
    template <typename Call>
    static constexpr Ops opsOf = {
        [](void* call) { (*static_cast<Call*>(call))(); },
        [](void* to, void* from) {
            new (to) Call(std::move(*static_cast<Call*>(from)));
            static_cast<Call*>(from)->~Call();
        },
        [](void* call) { static_cast<Call*>(call)->~Call(); },
    };

    void take(PendingCall& other)
    {
        ops_ = std::exchange(other.ops_, nullptr);
        if (ops_)
            ops_->move(storage_, other.storage_);
    }
    void reset()
    {
        if (ops_)
            ops_->destroy(storage_);
        ops_ = nullptr;
    }

    alignas(std::max_align_t) unsigned char storage_[96];
    const Ops* ops_ = nullptr;
};
