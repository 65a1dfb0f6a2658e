#pragma once

// Calls a C function of the library with arguments of a kind, chosen from the types of its parameters: a
// number, a text, a buffer with its size, a record, an out-parameter or a callback. tools/sweep-calls lists
// every function of the public headers and marks the parameters that are named as sizes or counts; the
// rest is read from the function's type here.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace sweep {

/// What a call passes. Each variant is a call of its own.
enum Variant : unsigned {
    nulls,        ///< every pointer NULL, every size 0, every number 0
    empty_texts,  ///< "" for every text, 1-byte buffers, zeroed records, 0 for numbers
    long_texts,   ///< 100,000 characters for every text, buffers that hold them
    marked_texts, ///< a text holding a line break, "]", a quote, "|" and "&"
    minus_one,    ///< -1 for every number that is not a size
    int_min,
    int_max,
    no_arguments, ///< for a function without parameters
    variant_count
};
const char *name_of(Variant variant);

/// The values of a variant.
std::string_view text_of(Variant variant);
long long number_of(Variant variant);
/// The size of a buffer of bytes, and the count of an array of anything else.
std::size_t bytes_of(Variant variant);
std::size_t count_of(Variant variant);

enum class Kind { number, text, bytes, out, record, stream, opaque, callback, value };

template <typename T>
constexpr bool is_character =
    std::is_same_v<std::remove_cv_t<T>, char> || std::is_same_v<std::remove_cv_t<T>, signed char> ||
    std::is_same_v<std::remove_cv_t<T>, unsigned char>;

template <typename P>
constexpr Kind kind_of() {
    if constexpr (std::is_arithmetic_v<P> || std::is_enum_v<P>) {
        return Kind::number;
    } else if constexpr (std::is_pointer_v<P>) {
        using T = std::remove_cv_t<std::remove_pointer_t<P>>;
        if constexpr (std::is_function_v<T>)
            return Kind::callback;
        else if constexpr (std::is_void_v<T>)
            return Kind::bytes;
        else if constexpr (is_character<T>)
            return Kind::text;
        else if constexpr (std::is_same_v<T, std::FILE>)
            return Kind::stream;
        else if constexpr (std::is_pointer_v<T>)
            return Kind::out;
        else if constexpr (requires { sizeof(T); })
            return Kind::record;
        else
            return Kind::opaque;
    } else {
        return Kind::value;
    }
}

constexpr bool has_size(Kind kind) {
    return kind == Kind::text || kind == Kind::bytes || kind == Kind::out || kind == Kind::record;
}
constexpr bool is_array(Kind kind) { return kind == Kind::out || kind == Kind::record; }

/// A size or count and the pointer that it measures, each pointing at the other.
struct Pairing {
    int partner = -1;
    bool in_bytes = false; ///< a size in bytes, else a count of elements
    bool slots = false;    ///< for a text: a count of slots of its size follows the size
};

/// The parameters, as bits by position, whose names make them a size in bytes, the length of a constant
/// text (a size too), or a count of elements.
struct Names {
    unsigned long long sizes = 0, lengths = 0, counts = 0;
};

template <typename P>
constexpr bool is_constant_text() {
    if constexpr (std::is_pointer_v<P>)
        return is_character<std::remove_pointer_t<P>> && std::is_const_v<std::remove_pointer_t<P>>;
    else
        return false;
}

/// How many bytes a count of elements of a text buffer stands for, whatever they hold.
inline constexpr std::size_t text_element = 1024;

template <typename... P>
struct Layout {
    static constexpr std::size_t count = sizeof...(P);
    static constexpr std::array<Kind, count> kinds{kind_of<P>()...};
    static constexpr std::array<bool, count> constant_texts{is_constant_text<P>()...};

    /// For each parameter, the size or count that goes with a pointer, or the pointer that it measures. A
    /// size stands beside its pointer, after it or before it; a count goes with an array first.
    static constexpr std::array<Pairing, count> pairings(Names names) {
        const unsigned long long sizes = names.sizes | names.lengths, counts = names.counts;
        std::array<Pairing, count> pairing{};
        // On the first look a count takes only an array and a size only a buffer of bytes.
        const auto free_pointer = [&](std::size_t i, bool first_look, std::size_t number) {
            const bool a_size = sizes >> number & 1, a_length = names.lengths >> number & 1;
            return i < count && has_size(kinds[i]) && pairing[i].partner < 0 &&
                   (!first_look || is_array(kinds[i]) != a_size) &&
                   (!constant_texts[i] || a_length || !a_size);
        };
        const auto pair = [&](std::size_t number, std::size_t pointer, bool in_bytes) {
            pairing[number] = {static_cast<int>(pointer), in_bytes};
            pairing[pointer] = {static_cast<int>(number), in_bytes};
        };
        for (std::size_t i = 0; i < count; ++i) {
            const bool in_bytes = sizes >> i & 1;
            if (kinds[i] != Kind::number || !(in_bytes || (counts >> i & 1)))
                continue;
            // A buffer of `count` slots of `size` bytes each.
            if (!in_bytes && i > 1 && pairing[i - 1].in_bytes &&
                pairing[i - 1].partner == static_cast<int>(i - 2) && kinds[i - 2] == Kind::text) {
                pairing[i] = {static_cast<int>(i - 2), false, true};
                pairing[i - 2].slots = true;
                continue;
            }
            for (const bool first_look : {true, false}) {
                if (pairing[i].partner >= 0)
                    break;
                if (i > 0 && free_pointer(i - 1, first_look, i))
                    pair(i, i - 1, in_bytes);
                else if (free_pointer(i + 1, first_look, i) &&
                         !(i + 2 < count && (sizes | counts) >> (i + 2) & 1))
                    pair(i, i + 1, in_bytes);
            }
        }
        return pairing;
    }

    /// The variants that differ for these parameters.
    static constexpr unsigned variants(Names names) {
        if (count == 0)
            return 1u << no_arguments;
        const auto pairing = pairings(names);
        bool pointers = false, texts = false, numbers = false;
        for (std::size_t i = 0; i < count; ++i) {
            pointers = pointers || has_size(kinds[i]) || kinds[i] == Kind::stream;
            texts = texts || kinds[i] == Kind::text || kinds[i] == Kind::out || kinds[i] == Kind::bytes ||
                    kinds[i] == Kind::stream;
            numbers = numbers || (kinds[i] == Kind::number && pairing[i].partner < 0);
        }
        unsigned mask = 0;
        if (pointers)
            mask |= 1u << nulls | 1u << empty_texts;
        if (texts)
            mask |= 1u << long_texts | 1u << marked_texts;
        if (numbers)
            mask |= 1u << minus_one | 1u << int_min | 1u << int_max;
        if (!mask) // only callbacks, handles or records by value
            mask = 1u << nulls;
        return mask;
    }
};

/// The memory of one call's arguments.
class Arguments {
public:
    explicit Arguments(Variant variant) : variant_(variant) {}

    Variant variant() const { return variant_; }
    /// A zeroed block of `bytes` bytes, so that a read or write past it is an overrun.
    void *block(std::size_t bytes);
    /// The variant's text, alone in a block of its own length, or in a buffer of `bytes`.
    char *text();
    char *text_in(std::size_t bytes);
    /// A file of its own that holds the variant's text, read from its start.
    std::FILE *stream();

private:
    Variant variant_;
};

template <typename P>
P number(long long value) {
    if constexpr (std::is_enum_v<P>)
        return static_cast<P>(static_cast<std::underlying_type_t<P>>(value));
    else
        return static_cast<P>(value);
}

/// How many elements a variant gives a pointer of `kind` that comes with a size or count.
inline std::size_t elements_of(Variant variant, Kind kind, Pairing pairing) {
    if (is_array(kind))
        return count_of(variant);
    if (pairing.slots)
        return bytes_of(variant) * count_of(variant);
    return pairing.in_bytes ? bytes_of(variant) : count_of(variant) * text_element;
}

/// A block for a pointer, `count` elements long. An array of text pointers with a count points at the
/// variant's texts; one without holds only NULL, the end of a list.
template <typename P>
P pointed(Arguments &arguments, std::size_t count, bool counted = true) {
    using T = std::remove_cv_t<std::remove_pointer_t<P>>;
    constexpr Kind kind = kind_of<P>();
    if constexpr (kind == Kind::text) {
        return reinterpret_cast<P>(arguments.text_in(count));
    } else if constexpr (kind == Kind::bytes) {
        return static_cast<P>(arguments.block(count));
    } else {
        T *elements = static_cast<T *>(arguments.block(count * sizeof(T)));
        if constexpr (kind == Kind::out && is_character<std::remove_pointer_t<T>>)
            for (std::size_t i = 0; counted && i < count; ++i)
                elements[i] = reinterpret_cast<T>(arguments.text());
        return elements;
    }
}

/// A record without a size is the first of a zeroed array: headers give some such lists a fixed length
/// (array parameters lose theirs in the type), and a record that ends in a flexible array needs room for it.
inline constexpr std::size_t unsized_records = 128;
/// Buffers without a size hold far more than the longest text.
inline constexpr std::size_t unsized_buffer = 2 << 20;

template <typename P>
P argument(Arguments &arguments, Pairing pairing, Kind partner_kind) {
    constexpr Kind kind = kind_of<P>();
    const Variant variant = arguments.variant();
    if constexpr (kind == Kind::number) {
        if (pairing.partner < 0)
            return number<P>(number_of(variant));
        // An array's count of elements is true whether the function takes it for a count or for bytes.
        const bool in_bytes = pairing.in_bytes && !is_array(partner_kind);
        return number<P>(static_cast<long long>(in_bytes ? bytes_of(variant) : count_of(variant)));
    } else if constexpr (kind == Kind::value) {
        return P{};
    } else if constexpr (kind == Kind::opaque || kind == Kind::callback) {
        return nullptr;
    } else {
        if (variant == nulls)
            return nullptr;
        if constexpr (kind == Kind::stream) {
            return arguments.stream();
        } else {
            if (pairing.partner >= 0)
                return pointed<P>(arguments, elements_of(variant, kind, pairing));
            if constexpr (kind == Kind::text)
                return std::is_const_v<std::remove_pointer_t<P>>
                           ? reinterpret_cast<P>(arguments.text())
                           : reinterpret_cast<P>(arguments.text_in(unsized_buffer));
            else if constexpr (kind == Kind::bytes)
                return static_cast<P>(arguments.block(unsized_buffer));
            else if constexpr (kind == Kind::record)
                return pointed<P>(
                    arguments,
                    std::max<std::size_t>(
                        1, std::min(unsized_records, unsized_buffer / sizeof(std::remove_pointer_t<P>))));
            else
                return pointed<P>(arguments, 1, false);
        }
    }
}

template <typename R, typename... P>
std::tuple<P...> arity(R (*)(P...));

template <auto function, Names names, typename R, typename... P, std::size_t... I>
void call_with(R (*)(P...), std::index_sequence<I...>, Variant variant) {
    using L = Layout<P...>;
    [[maybe_unused]] constexpr auto pairing = L::pairings(names);
    Arguments arguments{variant};
    // Braces evaluate the arguments in order, so that each block is made before the call.
    const auto call = [](auto... values) { function(values...); };
    std::apply(call, std::tuple<P...>{argument<P>(arguments, pairing[I],
                                                  pairing[I].partner >= 0 ? L::kinds[pairing[I].partner]
                                                                          : Kind::number)...});
}

template <auto function, Names names>
void call(Variant variant) {
    call_with<function, names>(
        function, std::make_index_sequence<std::tuple_size_v<decltype(arity(function))>>{}, variant);
}

template <typename R, typename... P>
constexpr unsigned variants_of(R (*)(P...), Names names) {
    return Layout<P...>::variants(names);
}

struct Caller {
    void (*call)(Variant);
    unsigned variants;
};

template <auto function, Names names = Names{}>
constexpr Caller caller() {
    return {&call<function, names>, variants_of(function, names)};
}

struct Entry {
    const char *header;
    const char *name;
    Caller caller;
};

/// Every function of the public headers, in the order of the headers.
std::vector<Entry> all_entries();
/// The variadic functions of the public headers, which the sweep cannot call.
std::vector<std::string> left_out();

} // namespace sweep
