#include "platform/releasequeue.h"

#include <malloc.h>

ReleaseQueue::ReleaseQueue()
    : m_thread([this] { run(); })
{
}

ReleaseQueue::~ReleaseQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void ReleaseQueue::post(std::unique_ptr<Item> item)
{
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(item));
    }
    m_changed.notify_all();
}

void ReleaseQueue::waitIdle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_items.empty() && !m_busy; });
}

void ReleaseQueue::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_items.empty(); });
        // Stopping still frees what was handed over, here, as promised.
        if (m_items.empty())
            return;
        std::unique_ptr<Item> item = std::move(m_items.front());
        m_items.pop_front();
        m_busy = true;
        lock.unlock();
        item.reset();
        lock.lock();
        if (m_items.empty()) {
            // The allocator keeps what was freed for reuse, in the arenas of
            // the threads that made it; with a large scan's records that is
            // hundreds of megabytes, and the next scan's threads build up
            // their own beside it (the window grew to twice its size over a
            // few scans). Once nothing more is queued, it goes back.
            lock.unlock();
            ::malloc_trim(0);
            lock.lock();
        }
        m_busy = false;
        m_changed.notify_all();
    }
}
