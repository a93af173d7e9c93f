/*
 * A process-wide registry of handlers by notification name, with copy-on-write lists. Adding or
 * removing an observer replaces a name's list under the mutex with a new shared one, so a post
 * takes shared pointers to the lists under the lock and calls the handlers outside it. Observers
 * of the null name hear every post. A removed entry is also flagged, so a post that took the lists
 * earlier skips it. m_changes counts list changes so postEach can refresh its lists. While m_sink
 * is set, posts go to it instead of to the observers.
 */
#include "platform/notificationcenter.h"

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const void *owner, const QString &name,
                                                               Handler handler)
{
    std::lock_guard lock(m_mutex);
    auto entry = std::make_shared<Entry>();
    entry->id = m_nextId++;
    entry->owner = owner;
    entry->handler = std::move(handler);

    auto list = std::make_shared<EntryList>();
    // The name's list is copied, never changed in place, so lists already taken by a post stay as
    // they were.
    if (auto it = m_byName.constFind(name); it != m_byName.constEnd())
        *list = **it;
    list->push_back(entry);
    m_byName.insert(name, std::move(list));
    // The release increment pairs with postEach's acquire load, which then sees that the lists
    // changed.
    m_changes.fetch_add(1, std::memory_order_release);
    return entry->id;
}

template<typename Pred>
void NotificationCenter::removeWhere(Pred pred)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_byName.begin(); it != m_byName.end();) {
        const EntryList &old = **it;
        auto kept = std::make_shared<EntryList>();
        kept->reserve(old.size());
        for (const auto &entry : old) {
            // The flag lets a delivery still running on older lists skip this entry.
            if (pred(it.key(), *entry))
                entry->removed.store(true, std::memory_order_release);
            else
                kept->push_back(entry);
        }
        if (kept->size() != old.size())
            m_changes.fetch_add(1, std::memory_order_release);
        // A name left with no observers is erased, so observerCount gives 0 and snapshot finds no
        // list for it.
        if (kept->empty()) {
            it = m_byName.erase(it);
        } else {
            // An unchanged list is left in place, so lists already taken stay shared with it.
            if (kept->size() != old.size())
                it.value() = std::move(kept);
            ++it;
        }
    }
}

void NotificationCenter::removeObserver(ObserverId id)
{
    removeWhere([id](const QString &, const Entry &e) { return e.id == id; });
}

void NotificationCenter::removeObserver(const void *owner)
{
    removeWhere([owner](const QString &, const Entry &e) { return e.owner == owner; });
}

void NotificationCenter::removeObserver(const void *owner, const QString &name)
{
    removeWhere([owner, &name](const QString &key, const Entry &e) { return e.owner == owner && key == name; });
}

void NotificationCenter::post(const QString &name, const QVariant &object)
{
    post(Notification{name, object});
}

NotificationCenter::Snapshot NotificationCenter::snapshot(const QString &name) const
{
    Snapshot lists;
    std::lock_guard lock(m_mutex);
    // The count is read under the same lock as the lists, so it matches the lists taken.
    lists.changes = m_changes.load(std::memory_order_relaxed);
    if (auto it = m_byName.constFind(name); it != m_byName.constEnd())
        lists.named = *it;
    // For the null name the named list is already the everything list, so it is not taken twice.
    if (!name.isNull()) {
        if (auto it = m_byName.constFind(QString()); it != m_byName.constEnd())
            lists.everything = *it;
    }
    return lists;
}

void NotificationCenter::deliver(const Snapshot &lists, const Notification &notification)
{
    // Observers of the name are called before the observers of every name.
    for (const auto *list : {lists.named.get(), lists.everything.get()}) {
        if (!list)
            continue;
        for (const auto &entry : *list) {
            // No lock is held here, so a handler may add or remove observers without waiting on
            // the mutex.
            if (!entry->removed.load(std::memory_order_acquire))
                entry->handler(notification);
        }
    }
}

void NotificationCenter::post(const Notification &notification)
{
    // With a sink set, the observer lists are never consulted.
    if (m_sink)
        m_sink(notification);
    else
        deliver(snapshot(notification.name), notification);
}

void NotificationCenter::postEach(const QString &name, std::span<const QVariant> objects)
{
    if (objects.empty())
        return;
    if (m_sink) {
        // One notification is reused, only its object replaced for each call.
        Notification notification{name, {}};
        for (const QVariant &object : objects) {
            notification.object = object;
            m_sink(notification);
        }
        return;
    }
    Snapshot lists = snapshot(name);
    Notification notification{name, {}};
    for (const QVariant &object : objects) {
        // A handler that added or removed an observer: the next object goes
        // to the lists as they are now, as a post of its own would.
        if (m_changes.load(std::memory_order_acquire) != lists.changes)
            lists = snapshot(name);
        notification.object = object;
        deliver(lists, notification);
    }
}

int NotificationCenter::observerCount(const QString &name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_byName.constFind(name);
    // Only observers of exactly this name are counted, not those of every name.
    return it == m_byName.constEnd() ? 0 : int((*it)->size());
}
