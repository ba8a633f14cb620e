#pragma once

#include <QMetaObject>
#include <QObject>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>

// Instances per key (one sheet controller per character id...), handed out as shared handles.
// A screen observes an instance by holding its handle; the instance is released when the last
// handle goes, and the next request for its key after that builds a fresh one. A key never has two
// live instances, and the family keeps nothing for a key nobody observes.
//
// A QObject instance is released from the event loop rather than at once, as a coroutine or signal
// of its own may be what dropped the last handle (its screen closing inside one of its emissions).
// Until then it is still the instance of its key: asking for the key again before the release runs
// (a screen closed and opened again in one turn) hands the same instance back, and the release is
// dropped. Other instances are deleted with their last handle.
template <typename Key, typename T> class Family {
public:
    using Factory = std::function<T*(const Key&)>;

    explicit Family(Factory factory)
        : m_factory(std::move(factory))
        , m_registry(std::make_shared<Registry>())
    {
    }

    // Instances nobody observes any more are deleted now. An instance still observed outlives the
    // family and is released with its last handle.
    ~Family()
    {
        for (auto& [key, entry] : m_registry->entries) {
            if (entry.handle.expired()) {
                delete entry.instance;
            }
        }
    }

    Family(const Family&) = delete;
    Family& operator=(const Family&) = delete;

    [[nodiscard]] std::shared_ptr<T> get(const Key& key)
    {
        auto& entries = m_registry->entries;
        if (auto it = entries.find(key); it != entries.end()) {
            if (std::shared_ptr<T> existing = it->second.handle.lock()) {
                return existing;
            }
            // Unobserved and waiting for its release: observed again instead.
            std::shared_ptr<T> revived = handleFor(key, it->second.instance);
            it->second.handle = revived;
            return revived;
        }
        T* instance = m_factory(key);
        std::shared_ptr<T> created = handleFor(key, instance);
        entries.emplace(key, Entry{instance, created});
        return created;
    }

    // Whether an instance for `key` is currently held by someone.
    [[nodiscard]] bool isAlive(const Key& key) const
    {
        const auto& entries = m_registry->entries;
        const auto it = entries.find(key);
        return it != entries.end() && !it->second.handle.expired();
    }

    // The instances that exist now: observed ones, and unobserved QObjects whose release is due.
    [[nodiscard]] std::size_t size() const { return m_registry->entries.size(); }

private:
    struct Entry {
        T* instance = nullptr;
        std::weak_ptr<T> handle;
    };

    struct Registry {
        std::map<Key, Entry> entries;
        // Due releases are queued on this object, so that they are dropped with the family.
        QObject context;
    };

    [[nodiscard]] std::shared_ptr<T> handleFor(const Key& key, T* instance) const
    {
        // The handle does not own the instance: its end only tells the family.
        return std::shared_ptr<T>(instance, [weak = std::weak_ptr<Registry>(m_registry), key](T* released) {
            const std::shared_ptr<Registry> registry = weak.lock();
            if (!registry) {
                // The family is gone and left this instance to its handles.
                if constexpr (std::is_base_of_v<QObject, T>) {
                    released->deleteLater();
                } else {
                    delete released;
                }
                return;
            }
            if constexpr (std::is_base_of_v<QObject, T>) {
                QMetaObject::invokeMethod(
                    &registry->context, [weak, key]() { releaseIfUnobserved(weak, key); }, Qt::QueuedConnection);
            } else {
                releaseIfUnobserved(weak, key);
            }
        });
    }

    static void releaseIfUnobserved(const std::weak_ptr<Registry>& weak, const Key& key)
    {
        const std::shared_ptr<Registry> registry = weak.lock();
        if (!registry) {
            return;
        }
        const auto it = registry->entries.find(key);
        if (it == registry->entries.end() || !it->second.handle.expired()) {
            return; // observed again meanwhile
        }
        T* instance = it->second.instance;
        registry->entries.erase(it);
        delete instance;
    }

    Factory m_factory;
    std::shared_ptr<Registry> m_registry;
};

// One instance released when unobserved: a family with a single key.
template <typename T> class AutoReleased {
public:
    using Factory = std::function<T*()>;

    explicit AutoReleased(Factory factory)
        : m_family([f = std::move(factory)](const int&) { return f(); })
    {
    }

    [[nodiscard]] std::shared_ptr<T> get() { return m_family.get(0); }
    [[nodiscard]] bool isAlive() const { return m_family.isAlive(0); }

private:
    Family<int, T> m_family;
};
