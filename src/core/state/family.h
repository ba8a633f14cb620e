#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <type_traits>

namespace detail {
template <typename T>
void releaseInstance(T* instance)
{
    if constexpr (std::is_base_of_v<QObject, T>) {
        // A coroutine of the instance may still be on the stack; let the event loop delete it.
        instance->deleteLater();
    } else {
        delete instance;
    }
}
} // namespace detail

// Instances per key (one sheet controller per character id...), handed out as shared handles.
// A screen observes an instance by holding its handle; the instance is released when the last
// handle goes, and the next request for its key builds a fresh one.
template <typename Key, typename T>
class Family {
public:
    using Factory = std::function<T*(const Key&)>;

    explicit Family(Factory factory) : m_factory(std::move(factory)) {}

    [[nodiscard]] std::shared_ptr<T> get(const Key& key)
    {
        if (auto it = m_instances.find(key); it != m_instances.end()) {
            if (auto existing = it->second.lock()) {
                return existing;
            }
        }
        std::shared_ptr<T> created(m_factory(key), &detail::releaseInstance<T>);
        m_instances[key] = created;
        return created;
    }

    // Whether an instance for `key` is currently held by someone.
    [[nodiscard]] bool isAlive(const Key& key) const
    {
        const auto it = m_instances.find(key);
        return it != m_instances.end() && !it->second.expired();
    }

private:
    Factory m_factory;
    std::map<Key, std::weak_ptr<T>> m_instances;
};

// One instance released when unobserved: a family with a single key.
template <typename T>
class AutoReleased {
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
