#pragma once

// Containers whose every change is seen: the field lists of the kinds and the
// descriptors, the keyed formulas and the lists joined from them. They are
// public members written in place from many places, so the caches built on
// them (item layouts, compiled formulas, code lists, the key index) cannot
// rely on their writers to say so.
//
// Every access that can change the contents (a non-const element, iterator or
// data pointer, any insertion, removal, resize, assignment or swap) and every
// construction advances one process-wide generation before it hands out
// anything mutable. Const access leaves it alone. So a cache that keeps the
// generation it was built at and the address of what it read still holds
// while both are unchanged: any write anywhere since, or another object at
// that address, shows as a newer generation. A write the cache did not need
// only costs it a check again. Readers on a hot path read through const
// references so that they do not advance it.

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kb::frame {

namespace Internal {
inline std::atomic<std::uint64_t> trackedChanges{1};
} // namespace Internal

// The generation of every tracked container: it only grows.
inline std::uint64_t trackedGeneration()
{
    return Internal::trackedChanges.load(std::memory_order_relaxed);
}

template <class C>
class TrackedContainer {
public:
    using container_type = C;
    using value_type = typename C::value_type;
    using size_type = typename C::size_type;
    using difference_type = typename C::difference_type;
    using reference = typename C::reference;
    using const_reference = typename C::const_reference;
    using iterator = typename C::iterator;
    using const_iterator = typename C::const_iterator;
    using reverse_iterator = typename C::reverse_iterator;
    using const_reverse_iterator = typename C::const_reverse_iterator;

    TrackedContainer() { changed(); }
    TrackedContainer(std::initializer_list<value_type> init) : m_c(init) { changed(); }
    TrackedContainer(const C& c) : m_c(c) { changed(); }
    TrackedContainer(C&& c) noexcept : m_c(std::move(c)) { changed(); }
    TrackedContainer(const TrackedContainer& o) : m_c(o.m_c) { changed(); }
    TrackedContainer(TrackedContainer&& o) noexcept : m_c(std::move(o.m_c)) { changed(); }
    template <class It>
    TrackedContainer(It first, It last) : m_c(first, last)
    {
        changed();
    }

    TrackedContainer& operator=(const TrackedContainer& o)
    {
        changed();
        m_c = o.m_c;
        return *this;
    }
    TrackedContainer& operator=(TrackedContainer&& o) noexcept
    {
        changed();
        m_c = std::move(o.m_c);
        return *this;
    }
    template <class V>
        requires(!std::is_same_v<std::remove_cvref_t<V>, TrackedContainer> && std::is_assignable_v<C&, V &&>)
    TrackedContainer& operator=(V&& v)
    {
        changed();
        m_c = std::forward<V>(v);
        return *this;
    }
    TrackedContainer& operator=(std::initializer_list<value_type> init)
    {
        changed();
        m_c = init;
        return *this;
    }

    // --- reading: the generation stays ---------------------------------
    const C& get() const { return m_c; }
    operator const C&() const { return m_c; }
    operator std::string_view() const
        requires std::is_same_v<C, std::string>
    {
        return m_c;
    }
    size_type size() const { return m_c.size(); }
    bool empty() const { return m_c.empty(); }
    size_type capacity() const { return m_c.capacity(); }
    const_reference operator[](size_type i) const { return m_c[i]; }
    const_reference at(size_type i) const { return m_c.at(i); }
    const_reference front() const { return m_c.front(); }
    const_reference back() const { return m_c.back(); }
    const_iterator begin() const { return m_c.begin(); }
    const_iterator end() const { return m_c.end(); }
    const_iterator cbegin() const { return m_c.cbegin(); }
    const_iterator cend() const { return m_c.cend(); }
    const_reverse_iterator rbegin() const { return m_c.rbegin(); }
    const_reverse_iterator rend() const { return m_c.rend(); }
    auto data() const { return m_c.data(); }
    const char* c_str() const
        requires std::is_same_v<C, std::string>
    {
        return m_c.c_str();
    }

    // --- writing: the generation advances first -------------------------
    C& edit()
    {
        changed();
        return m_c;
    }
    reference operator[](size_type i) { return edit()[i]; }
    reference at(size_type i) { return edit().at(i); }
    reference front() { return edit().front(); }
    reference back() { return edit().back(); }
    iterator begin() { return edit().begin(); }
    iterator end() { return edit().end(); }
    reverse_iterator rbegin() { return edit().rbegin(); }
    reverse_iterator rend() { return edit().rend(); }
    auto data() { return edit().data(); }
    template <class... A>
    void push_back(A&&... a)
    {
        edit().push_back(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) emplace_back(A&&... a)
    {
        return edit().emplace_back(std::forward<A>(a)...);
    }
    void pop_back() { edit().pop_back(); }
    template <class... A>
    decltype(auto) insert(A&&... a)
    {
        return edit().insert(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) erase(A&&... a)
    {
        return edit().erase(std::forward<A>(a)...);
    }
    template <class... A>
    void resize(A&&... a)
    {
        edit().resize(std::forward<A>(a)...);
    }
    template <class... A>
    void assign(A&&... a)
    {
        edit().assign(std::forward<A>(a)...);
    }
    void reserve(size_type n) { edit().reserve(n); }
    void clear() { edit().clear(); }
    void swap(TrackedContainer& o) { edit().swap(o.edit()); }
    void swap(C& c) { edit().swap(c); }
    template <class V>
    TrackedContainer& operator+=(V&& v)
        requires requires(C& c) { c += std::forward<V>(v); }
    {
        edit() += std::forward<V>(v);
        return *this;
    }

    friend bool operator==(const TrackedContainer& a, const TrackedContainer& b) { return a.m_c == b.m_c; }
    friend bool operator==(const TrackedContainer& a, const C& b) { return a.m_c == b; }

private:
    static void changed() { Internal::trackedChanges.fetch_add(1, std::memory_order_relaxed); }

    C m_c;
};

template <class T>
using Tracked = TrackedContainer<std::vector<T>>;
using TrackedText = TrackedContainer<std::string>;

template <class C>
void swap(TrackedContainer<C>& a, TrackedContainer<C>& b)
{
    a.swap(b);
}

} // namespace kb::frame
