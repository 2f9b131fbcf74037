#pragma once

// Objects of the program as stored expressions see them. An object exposes a
// table of members, one table per class: properties (read-only unless a
// setter is declared), sub-objects and methods. Names are case-insensitive.
// Nothing that is not in a table can be reached from a stored text.
//
// A subsystem describes its class once:
//
//     const kb::expr::Members& obstSumMembers()
//     {
//         static const auto table = kb::expr::ClassMembers<ObstSum>()
//             .field("Stavka", &ObstSum::Stavka)
//             .field("WorkX", &ObstSum::WorkX, kb::expr::Access::Writable)
//             .method("SrBolP", 2, 2, [](ObstSum& o, const kb::expr::Args& a) {
//                 return kb::expr::Value(o.SrBolP(a.number(0), a.logical(1)));
//             })
//             .build();
//         return table;
//     }
//
// and lends an object to expressions with kb::expr::Bound<ObstSum>(oSm, obstSumMembers()).
// Member tables must live as long as the objects that use them (a static is
// the usual home).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "data/expr/call.h"
#include "data/expr/eval_error.h"

namespace kb::expr {

class Object;

enum class MemberKind { Property, Object, Method };
enum class Access { ReadOnly, Writable };

struct Member {
    std::string name; // as registered, for messages
    MemberKind kind = MemberKind::Property;
    std::function<Value(const void* self)> get;                    // Property
    std::function<void(void* self, const Value&)> set;             // Property; empty: read-only
    std::function<Object*(void* self)> object;                     // Object
    std::function<Value(void* self, CallContext&, const Args&)> call; // Method
    int minArgs = 0;
    int maxArgs = 0;
    // A method without effects of its own beyond evaluating formulas, which
    // the evaluator may call again after undoing those (compiled formulas do).
    bool repeatable = false;

    // The same as plain functions, set for data members and for functions
    // without captures, which the evaluator calls without std::function;
    // `data` holds what they act by (a data member's pointer).
    Value (*fastGet)(const void* self, const void* data) = nullptr;
    double (*fastNumber)(const void* self, const void* data) = nullptr; // a number-typed data member
    void (*fastSet)(void* self, const void* data, const Value&) = nullptr;
    void (*fastSetNumber)(void* self, const void* data, double) = nullptr; // a writable floating member
    Object* (*fastObject)(void* self, const void* data) = nullptr;
    Value (*fastCall)(void* self, CallContext&, const Args&) = nullptr;
    alignas(std::uint64_t) unsigned char data[16] = {};
    // A double data member: its offset in the object, read and written there
    // without a call; -1 otherwise.
    std::ptrdiff_t numberAt = -1;

    const double* numberIn(const void* self) const
    {
        return reinterpret_cast<const double*>(static_cast<const char*>(self) + numberAt);
    }

    Value read(const void* self) const { return fastGet ? fastGet(self, data) : get(self); }
    void write(void* self, const Value& v) const { fastSet ? fastSet(self, data, v) : set(self, v); }
    Object* reach(void* self) const { return fastObject ? fastObject(self, data) : object(self); }
    Value invoke(void* self, CallContext& ctx, const Args& a) const
    {
        return fastCall ? fastCall(self, ctx, a) : call(self, ctx, a);
    }
};

// The members of one class. Built once, then only read.
class Members {
public:
    // Throws std::invalid_argument on a duplicate name (any case) or a member
    // without its function.
    void add(Member member);

    // The index of the member, case-insensitively; -1 when there is none.
    int find(std::string_view name) const;
    // The same for a name already folded by foldName().
    int findFolded(const std::string& folded) const;
    const Member& at(int index) const { return m_members[static_cast<std::size_t>(index)]; }
    std::size_t size() const { return m_members.size(); }

    // Tells tables apart for the lookups cached in parsed trees: a new table,
    // or one that gains a member, gets a new id; a copy keeps it, since its
    // indices are the same.
    std::uint64_t id() const { return m_id; }

    // Marks the member added last as repeatable.
    void markRepeatable() { m_members.back().repeatable = true; }

private:
    std::uint64_t m_id = nextId();
    static std::uint64_t nextId();
    std::vector<Member> m_members;
    std::unordered_map<std::string, int> m_index;
};

// Upper case, by characters, as names are compared.
std::string foldName(std::string_view name);

// Something an expression can reach by name: a member table and the object
// the table's functions act on. Bound<T> lends an object of class T; a class
// may also derive from Object itself, passing its own table and `this`.
class Object {
public:
    Object(const Members& members, void* self) : m_members(&members), m_self(self) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const Members& members() const { return *m_members; }
    void* self() const { return m_self; }

private:
    const Members* m_members; // not owned
    void* m_self;             // not owned
};

// An object of class T lent to expressions; T itself knows nothing of them.
template <class T>
class Bound final : public Object {
public:
    Bound(T& target, const Members& members) : Object(members, &target) {}
    T& target() const { return *static_cast<T*>(self()); }
};

namespace Internal {

// The offset of a data member in its class: the member pointer as the
// Itanium C++ ABI (GCC, Clang) represents it; -1 where that is not known.
template <class T, class F>
std::ptrdiff_t offsetOf(F T::*member)
{
#if defined(__GNUC__)
    static_assert(sizeof member == sizeof(std::ptrdiff_t));
    std::ptrdiff_t offset;
    std::memcpy(&offset, &member, sizeof offset);
    return offset;
#else
    (void)member;
    return -1;
#endif
}

template <class F>
Value toValue(const F& v)
{
    if constexpr (std::is_same_v<F, Value>)
        return v;
    else if constexpr (std::is_same_v<F, bool>)
        return Value(v);
    else if constexpr (std::is_arithmetic_v<F>)
        return Value(static_cast<double>(v));
    else if constexpr (std::is_same_v<F, std::string> || std::is_same_v<F, Date>)
        return Value(v);
    else
        static_assert(sizeof(F) == 0, "no expression value for this member type");
}

// The value converted for a member of type F, or a type error before anything
// is assigned. Whole-number members take numbers rounded half away from zero.
double numberFor(const Value& v);
bool logicalFor(const Value& v);
const std::string& textFor(const Value& v);
const Date& dateFor(const Value& v);
long long wholeFor(const Value& v);

template <class F>
F fromValue(const Value& v)
{
    if constexpr (std::is_same_v<F, Value>)
        return v;
    else if constexpr (std::is_same_v<F, bool>)
        return logicalFor(v);
    else if constexpr (std::is_floating_point_v<F>)
        return static_cast<F>(numberFor(v));
    else if constexpr (std::is_integral_v<F>)
        return static_cast<F>(wholeFor(v));
    else if constexpr (std::is_same_v<F, std::string>)
        return textFor(v);
    else if constexpr (std::is_same_v<F, Date>)
        return dateFor(v);
    else
        static_assert(sizeof(F) == 0, "no expression value for this member type");
}

} // namespace Internal

// Builds the member table of class T with typed functions.
template <class T>
class ClassMembers {
public:
    // A data member of T; writable only when declared so.
    template <class F>
    ClassMembers& field(std::string name, F T::*member, Access access = Access::ReadOnly)
    {
        Member m;
        m.name = std::move(name);
        m.get = [member](const void* self) { return Internal::toValue(static_cast<const T*>(self)->*member); };
        static_assert(sizeof member <= sizeof m.data);
        std::memcpy(m.data, &member, sizeof member);
        m.fastGet = [](const void* self, const void* data) {
            F T::*p;
            std::memcpy(&p, data, sizeof p);
            return Internal::toValue(static_cast<const T*>(self)->*p);
        };
        if constexpr (std::is_same_v<F, double>)
            m.numberAt = Internal::offsetOf(member);
        if constexpr (std::is_arithmetic_v<F> && !std::is_same_v<F, bool>)
            m.fastNumber = [](const void* self, const void* data) {
                F T::*p;
                std::memcpy(&p, data, sizeof p);
                return static_cast<double>(static_cast<const T*>(self)->*p);
            };
        if (access == Access::Writable) {
            m.set = [member](void* self, const Value& v) {
                static_cast<T*>(self)->*member = Internal::fromValue<F>(v);
            };
            m.fastSet = [](void* self, const void* data, const Value& v) {
                F T::*p;
                std::memcpy(&p, data, sizeof p);
                static_cast<T*>(self)->*p = Internal::fromValue<F>(v);
            };
            if constexpr (std::is_floating_point_v<F>)
                m.fastSetNumber = [](void* self, const void* data, double x) {
                    F T::*p;
                    std::memcpy(&p, data, sizeof p);
                    static_cast<T*>(self)->*p = static_cast<F>(x);
                };
        }
        m_members.add(std::move(m));
        return *this;
    }

    // A computed property: get(const T&) gives a Value; writable only when a
    // setter set(T&, const Value&) is given, which throws ProcedureError to
    // refuse a value before changing anything.
    template <class Get>
    ClassMembers& property(std::string name, Get get)
    {
        Member m;
        m.name = std::move(name);
        if constexpr (Stateless<Get>)
            m.fastGet = [](const void* self, const void*) { return Value(Get()(*static_cast<const T*>(self))); };
        m.get = [get = std::move(get)](const void* self) { return Value(get(*static_cast<const T*>(self))); };
        m_members.add(std::move(m));
        return *this;
    }

    template <class Get, class Set>
    ClassMembers& property(std::string name, Get get, Set set)
    {
        Member m;
        m.name = std::move(name);
        m.get = [get = std::move(get)](const void* self) { return Value(get(*static_cast<const T*>(self))); };
        m.set = [set = std::move(set)](void* self, const Value& v) { set(*static_cast<T*>(self), v); };
        m_members.add(std::move(m));
        return *this;
    }

    // A sub-object, reached as a path step (zFormc.oSm): get(T&) gives an
    // Object*, nullptr while the object does not exist. A compiled formula
    // keeps what get gave for the rest of its run, until a setter or a method
    // runs: reading members or writing number fields must not change it.
    template <class Get>
    ClassMembers& object(std::string name, Get get)
    {
        Member m;
        m.name = std::move(name);
        m.kind = MemberKind::Object;
        if constexpr (Stateless<Get>)
            m.fastObject = [](void* self, const void*) -> Object* { return Get()(*static_cast<T*>(self)); };
        m.object = [get = std::move(get)](void* self) -> Object* { return get(*static_cast<T*>(self)); };
        m_members.add(std::move(m));
        return *this;
    }

    // A method called as obj.Name(args); fn takes (T&, const Args&) or
    // (T&, CallContext&, const Args&) and returns a Value. maxArgs -1: any count.
    template <class Fn>
    ClassMembers& method(std::string name, int minArgs, int maxArgs, Fn fn)
    {
        Member m;
        m.name = std::move(name);
        m.kind = MemberKind::Method;
        m.minArgs = minArgs;
        m.maxArgs = maxArgs;
        if constexpr (Stateless<Fn>) {
            if constexpr (std::is_invocable_v<Fn&, T&, CallContext&, const Args&>)
                m.fastCall = [](void* self, CallContext& ctx, const Args& a) {
                    Fn fn;
                    return Value(fn(*static_cast<T*>(self), ctx, a));
                };
            else
                m.fastCall = [](void* self, CallContext&, const Args& a) {
                    Fn fn;
                    return Value(fn(*static_cast<T*>(self), a));
                };
        }
        if constexpr (std::is_invocable_v<Fn&, T&, CallContext&, const Args&>)
            m.call = [fn = std::move(fn)](void* self, CallContext& ctx, const Args& a) mutable {
                return Value(fn(*static_cast<T*>(self), ctx, a));
            };
        else
            m.call = [fn = std::move(fn)](void* self, CallContext&, const Args& a) mutable {
                return Value(fn(*static_cast<T*>(self), a));
            };
        m_members.add(std::move(m));
        return *this;
    }

    // The same for a method that only reads (see Member::repeatable).
    template <class Fn>
    ClassMembers& readingMethod(std::string name, int minArgs, int maxArgs, Fn fn)
    {
        method(std::move(name), minArgs, maxArgs, std::move(fn));
        m_members.markRepeatable();
        return *this;
    }

    // The finished table (a copy: keep it in a static of the class's binding).
    Members build() const { return m_members; }

private:
    // A function without captures (a lambda with an empty capture list): made
    // anew where it is called.
    template <class Fn>
    static constexpr bool Stateless = std::is_empty_v<Fn> && std::is_default_constructible_v<Fn>;

    Members m_members;
};

} // namespace kb::expr
