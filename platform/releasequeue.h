#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

// Frees what it is given on a thread of its own, in the order given: the
// records of a large scan are hundreds of thousands of nodes, and freeing
// them where the user waits (the GUI thread) would hold it for a third of a
// second.
//
// What is handed over must be referenced from nowhere that still reads it
// once release() returns, except through shared ownership of its own (a
// node a preview still holds lives on, freed by whichever owner lets go
// last). Its destructor must be safe on any thread: plain data, no widgets.
// Each time the queue runs empty, the memory freed goes back to the system.
class ReleaseQueue
{
public:
    ReleaseQueue();
    // Frees whatever is still queued, on the queue's thread, then joins it.
    ~ReleaseQueue();
    ReleaseQueue(const ReleaseQueue &) = delete;
    ReleaseQueue &operator=(const ReleaseQueue &) = delete;

    // Takes value over (moved, not copied) and frees it later on the
    // queue's thread. Returns at once.
    template<typename T>
    void release(T &&value)
    {
        post(std::make_unique<Held<std::decay_t<T>>>(std::forward<T>(value)));
    }

    // Waits until everything handed over so far is freed (and given back).
    void waitIdle();
    // The thread that frees.
    std::thread::id threadId() const { return m_thread.get_id(); }

private:
    struct Item
    {
        virtual ~Item() = default;
    };
    template<typename T>
    struct Held : Item
    {
        explicit Held(T &&v)
            : value(std::move(v))
        {
        }
        T value;
    };

    void post(std::unique_ptr<Item> item);
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Item>> m_items;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};
