// Formatting and encodings of Chaine.
#include "runtime/Chaine.h"

#include "runtime/Charset.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using chaine_format::Arg;

// snprintf into a std::string, growing as needed.
template <typename... V>
void AppendPrintf(std::string& out, const char* spec, V... values) {
    // Short results are formatted on the stack. snprintf returns the length it needed without the
    // zero, so up to 127 characters fit here, while 128 or more take a second pass into a string
    // of the exact size.
    char small[128];
    const int n = std::snprintf(small, sizeof small, spec, values...);
    if (n < 0) return;
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec, values...);
    out.append(big.data(), static_cast<std::size_t>(n));
}

long long AsSigned(const Arg& a) noexcept {
    switch (a.kind) {
    case Arg::kSigned: return a.i;
    case Arg::kUnsigned: return static_cast<long long>(a.u);
    case Arg::kDouble: return static_cast<long long>(a.d);
    // Strings, pointers and missing arguments count as 0 in a numeric conversion.
    default: return 0;
    }
}

unsigned long long AsUnsigned(const Arg& a) noexcept {
    switch (a.kind) {
    case Arg::kSigned: return static_cast<unsigned long long>(a.i);
    case Arg::kUnsigned: return a.u;
    case Arg::kDouble: return static_cast<unsigned long long>(a.d);
    default: return 0;
    }
}

double AsDouble(const Arg& a) noexcept {
    switch (a.kind) {
    case Arg::kSigned: return static_cast<double>(a.i);
    case Arg::kUnsigned: return static_cast<double>(a.u);
    case Arg::kDouble: return a.d;
    default: return 0;
    }
}

// Lets %s accept a number, which prints in decimal, where printf would read it as an address.
// Pointers and missing arguments give empty text.
std::string AsText(const Arg& a) {
    switch (a.kind) {
    case Arg::kString: return a.s ? std::string(a.s, a.n) : std::string();
    case Arg::kSigned: return std::to_string(a.i);
    case Arg::kUnsigned: return std::to_string(a.u);
    case Arg::kDouble: return std::to_string(a.d);
    default: return std::string();
    }
}

// Integer of the width the length modifier names, as printf would read it.
long long NarrowSigned(long long v, const std::string& length) noexcept {
    if (length == "hh") return static_cast<signed char>(v);
    if (length == "h") return static_cast<short>(v);
    // Without a modifier the value is cut to int, so an unsigned 4294967295 prints as -1 under %d.
    // With "h", 70000 becomes 4464.
    if (length.empty()) return static_cast<int>(v);
    return v;  // l, ll, I64, z, j, t: 64 bits here
}

unsigned long long NarrowUnsigned(unsigned long long v, const std::string& length) noexcept {
    if (length == "hh") return static_cast<unsigned char>(v);
    if (length == "h") return static_cast<unsigned short>(v);
    if (length.empty()) return static_cast<unsigned int>(v);
    return v;
}

}  // namespace

Chaine Chaine::FormatArgs(const char* format, const Arg* args, std::size_t count) {
    if (!format) return Chaine();
    std::string out;
    std::size_t next = 0;
    // Once the list is used up, this keeps returning an empty Arg, so surplus conversions print 0
    // or nothing instead of reading past the array.
    const auto take = [&]() -> Arg { return next < count ? args[next++] : Arg{}; };

    for (const char* p = format; *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            p += 2;
            continue;
        }
        // %[flags][width][.precision][length]conversion
        std::string spec = "%";
        // q scans ahead while p stays on the '%', so an unfinished specification can be copied out
        // unchanged.
        const char* q = p + 1;
        while (*q && std::strchr("-+ #0", *q)) spec += *q++;
        if (*q == '*') {
            // The width from the argument is written into spec as digits, because AppendPrintf
            // passes on a single value: "%*d" with 5 and 42 becomes "%5lld". A negative width
            // turns into the '-' flag, as in printf.
            spec += std::to_string(static_cast<int>(AsSigned(take())));
            ++q;
        }
        while (*q >= '0' && *q <= '9') spec += *q++;
        if (*q == '.') {
            spec += *q++;
            if (*q == '*') {
                spec += std::to_string(static_cast<int>(AsSigned(take())));
                ++q;
            }
            while (*q >= '0' && *q <= '9') spec += *q++;
        }
        // The modifier is kept out of spec. It only selects the narrowing, and integers are then
        // always printed through "ll" to match the 64-bit value passed.
        std::string length;
        if (q[0] == 'I' && q[1] == '6' && q[2] == '4') {
            length = "ll";
            q += 3;
        }
        while (*q && std::strchr("hlLqjzt", *q)) length += *q++;
        const char conversion = *q;
        if (!conversion) {
            out.append(p, q);
            break;
        }  // a lone '%' at the end stays
        // p moves past the conversion before the switch, so each case continues the loop at the
        // right place.
        p = q + 1;
        switch (conversion) {
        case 'd':
        case 'i': AppendPrintf(out, (spec + "lld").c_str(), NarrowSigned(AsSigned(take()), length)); break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            AppendPrintf(out, (spec + "ll" + conversion).c_str(), NarrowUnsigned(AsUnsigned(take()), length));
            break;
        case 'c':
            // Going through unsigned char turns a negative char such as -23 into 233, the same
            // byte.
            AppendPrintf(out, (spec + 'c').c_str(), static_cast<int>(static_cast<unsigned char>(AsSigned(take()))));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': AppendPrintf(out, (spec + conversion).c_str(), AsDouble(take())); break;
        case 's':
        case 'S': {
            // The named string keeps the characters alive during the call. They go through
            // c_str(), so text stops at its first zero byte, while flags, width and precision
            // still apply.
            const std::string text = AsText(take());
            AppendPrintf(out, (spec + 's').c_str(), text.c_str());
            break;
        }
        case 'p': {
            const Arg a = take();
            AppendPrintf(out, (spec + 'p').c_str(), a.kind == Arg::kPointer ? a.p : nullptr);
            break;
        }
        // No argument is taken for the conversion itself, so the ones after it still get theirs.
        default:  // unknown conversion: copied as it stands
            out.append(spec + length + conversion);
            break;
        }
    }
    return Chaine(out);
}

Chaine Chaine::FormatV(const char* format, va_list args) {
    if (!format) return Chaine();
    va_list copy;
    // The measuring pass uses up the list it is given, so it runs on a copy and args stays fresh
    // for the writing pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return Chaine();
    Chaine result;
    char* buffer = result.GetBuffer(static_cast<std::size_t>(n));
    // GetBuffer(n) guarantees n + 1 bytes, which leaves room for the zero; ReleaseBuffer(n) then
    // records the length.
    std::vsnprintf(buffer, static_cast<std::size_t>(n) + 1, format, args);
    result.ReleaseBuffer(n);
    return result;
}

Chaine Chaine::FromUtf8(std::string_view utf8, bool* lossless) { return Chaine(Utf8ToCp1252(utf8, lossless)); }

// View passes the full length, so a zero byte inside the text does not end the input to the
// conversion.
std::string Chaine::ToUtf8() const { return Cp1252ToUtf8(View()); }

Chaine Chaine::FromCp850(std::string_view oem) { return Chaine(Cp850ToCp1252(oem)); }
