// Every field of a plain struct (an aggregate with no base), in order, without listing them:
// the fields are counted by how many values the struct takes in braces, then bound by a
// structured binding. The requests of Requests.def use it, so that what holds for a type of
// field (a coordinate scaled to device pixels) holds for every request without a list by hand.
#pragma once

#include <cstddef>
#include <utility>

namespace kit::display {

namespace detail {

// Stands for a value of any type in a brace initialiser; never called.
struct AnyField {
    template <class T>
    operator T() const;
};

template <class T, class... Taken>
constexpr size_t CountFields()
{
    if constexpr (requires { T{std::declval<Taken>()..., AnyField{}}; })
        return CountFields<T, Taken..., AnyField>();
    else
        return sizeof...(Taken);
}

} // namespace detail

template <class T>
inline constexpr size_t kFieldCount = detail::CountFields<T>();

#define KIT_FIELDS_BIND(count, ...)              \
    else if constexpr (kFieldCount<T> == count)  \
    {                                            \
        auto& [__VA_ARGS__] = value;             \
        (visit(__VA_ARGS__));                    \
    }

// Calls visit(field) for every field of value.
template <class T, class Visit>
void ForEachField(T& value, Visit&& visit_one)
{
    auto visit = [&](auto&... fields) { (visit_one(fields), ...); };
    static_assert(kFieldCount<T> <= 16, "ForEachField takes structs of up to 16 fields");
    if constexpr (kFieldCount<T> == 0) {
    }
    KIT_FIELDS_BIND(1, a)
    KIT_FIELDS_BIND(2, a, b)
    KIT_FIELDS_BIND(3, a, b, c)
    KIT_FIELDS_BIND(4, a, b, c, d)
    KIT_FIELDS_BIND(5, a, b, c, d, e)
    KIT_FIELDS_BIND(6, a, b, c, d, e, f)
    KIT_FIELDS_BIND(7, a, b, c, d, e, f, g)
    KIT_FIELDS_BIND(8, a, b, c, d, e, f, g, h)
    KIT_FIELDS_BIND(9, a, b, c, d, e, f, g, h, i)
    KIT_FIELDS_BIND(10, a, b, c, d, e, f, g, h, i, j)
    KIT_FIELDS_BIND(11, a, b, c, d, e, f, g, h, i, j, k)
    KIT_FIELDS_BIND(12, a, b, c, d, e, f, g, h, i, j, k, l)
    KIT_FIELDS_BIND(13, a, b, c, d, e, f, g, h, i, j, k, l, m)
    KIT_FIELDS_BIND(14, a, b, c, d, e, f, g, h, i, j, k, l, m, n)
    KIT_FIELDS_BIND(15, a, b, c, d, e, f, g, h, i, j, k, l, m, n, o)
    KIT_FIELDS_BIND(16, a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p)
}

#undef KIT_FIELDS_BIND

} // namespace kit::display
