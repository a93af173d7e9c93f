#include "platform/releasequeue.h"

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
        m_busy = false;
        m_changed.notify_all();
    }
}
