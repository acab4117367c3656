// Chaine: the 8-bit (Windows-1252) string of the whole system.
//
// One pointer to the characters; a header of three 32-bit words stands before them:
// the reference count (atomic), the size in bytes including the terminating zero,
// and the capacity of the block. Every empty string shares one static buffer whose
// size word is 1. Copies share the block; the first change unshares it.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

class Chaine;

// One argument of Chaine::Format, captured with its type so that a conversion never
// reads an argument of another type or past the last one.
namespace chaine_format {
struct Arg {
    enum Kind : unsigned char { kNone, kSigned, kUnsigned, kDouble, kString, kPointer };
    Kind kind = kNone;
    long long i = 0;
    unsigned long long u = 0;
    double d = 0;
    const char* s = nullptr;  // kString: characters (nullptr prints nothing)
    std::size_t n = 0;        // kString: length
    const void* p = nullptr;
};
template <typename T>
Arg MakeArg(const T& value) noexcept;
}  // namespace chaine_format

class Chaine {
public:
    Chaine() noexcept;
    Chaine(const char* text);  // nullptr gives the empty string
    Chaine(const char* text, std::size_t length);
    Chaine(std::string_view text);
    Chaine(char c, std::size_t count);
    // A number below 65536 is a string resource id, loaded through the registered
    // resource lookup (empty when none is registered or the id is unknown).
    explicit Chaine(unsigned id);
    explicit Chaine(int id) : Chaine(static_cast<unsigned>(id)) {}
    Chaine(const Chaine& other) noexcept;
    Chaine(Chaine&& other) noexcept;
    Chaine& operator=(const Chaine& other) noexcept;
    Chaine& operator=(Chaine&& other) noexcept;
    Chaine& operator=(const char* text);
    ~Chaine();

    // Reading
    const char* c_str() const noexcept { return data_; }
    operator const char*() const noexcept { return data_; }
    std::size_t Length() const noexcept;  // bytes, without the terminating zero
    bool IsEmpty() const noexcept { return Length() == 0; }
    // Any integer index as it is: with a 32-bit size_t, s[0] would otherwise be as near to
    // the built-in subscript through the const char* conversion as to a size_t member.
    template <class Index, class = std::enable_if_t<std::is_integral_v<Index>>>
    char operator[](Index index) const noexcept {
        return data_[index];
    }
    char At(std::size_t index) const noexcept { return data_[index]; }
    std::string_view View() const noexcept { return {data_, Length()}; }
    std::string Str() const { return std::string(data_, Length()); }

    // Header words, for tests and diagnostics.
    std::uint32_t RefCount() const noexcept;
    std::uint32_t SizeWord() const noexcept;  // Length() + 1
    std::uint32_t Capacity() const noexcept;
    bool SharesBufferWith(const Chaine& other) const noexcept { return data_ == other.data_; }

    // Changing (each unshares the block first)
    Chaine& operator+=(const Chaine& other);
    Chaine& operator+=(const char* text);
    Chaine& operator+=(char c);
    Chaine& Append(const char* text, std::size_t length);
    void SetAt(std::size_t index, char c);
    void Empty();
    void Truncate(std::size_t length);
    char* GetBuffer(std::size_t minLength);             // writable buffer of at least minLength + 1 bytes
    void ReleaseBuffer(std::ptrdiff_t newLength = -1);  // -1: up to the first zero
    Chaine& MakeUpper();                                // with the Windows-1252 capitalisation table
    Chaine& MakeLower();
    Chaine& TrimLeft();
    Chaine& TrimRight();
    Chaine& Trim();
    int Replace(const char* oldText, const char* newText);  // returns the number of replacements
    int Replace(char oldChar, char newChar);
    Chaine& Insert(std::size_t index, const char* text);
    Chaine& Delete(std::size_t index, std::size_t count = 1);

    // Parts
    Chaine Left(std::size_t count) const;
    Chaine Right(std::size_t count) const;
    Chaine Mid(std::size_t first) const;
    Chaine Mid(std::size_t first, std::size_t count) const;

    // Searching: a position, or -1
    int Find(char c, std::size_t start = 0) const noexcept;
    int Find(const char* text, std::size_t start = 0) const noexcept;
    int FindNoCase(const char* text, std::size_t start = 0) const noexcept;
    int ReverseFind(char c) const noexcept;
    int ReverseFind(const char* text) const noexcept;
    int ReverseFindNoCase(const char* text) const noexcept;
    bool StartsWith(const char* text) const noexcept;
    bool StartsWithNoCase(const char* text) const noexcept;
    bool EndsWithNoCase(const char* text) const noexcept;

    // Comparing. Exact: sizes first, then bytes. NoCase: both sides folded with the
    // Windows-1252 capitalisation table, then compared byte by byte, terminating zero
    // included, as signed 8-bit values.
    bool Equals(const Chaine& other) const noexcept;
    bool EqualsNoCase(const char* other) const noexcept;
    int Compare(const char* other) const noexcept;        // byte order, unsigned (strcmp)
    int CompareNoCase(const char* other) const noexcept;  // folded, signed bytes

    // Path helpers (backslash, slash and colon are separators).
    Chaine GetDirectory() const;         // before the last separator, without it; a root keeps its separator
    Chaine GetFileName() const;          // after the last separator
    Chaine GetFileTitle() const;         // file name without extension
    Chaine GetExtension() const;         // after the last dot that no separator follows, without the dot
    Chaine& RemoveTrailingSeparators();  // a root ("C:\", "\") keeps its separator
    Chaine& ReplaceSlashes();            // '/' becomes '\'
    static Chaine JoinPath(const Chaine& first, const Chaine& second);  // absolute second replaces first
    static bool IsAbsolutePath(const char* path) noexcept;              // "C:\x", "C:", "\x", "\\server\share"
    Chaine ValidFileName() const;                                       // the runtime's file-name cleaning

    // printf-style formatting of the system's own format strings:
    // %s, %d, %i, %u, %ld, %hd, %c, %x, %%, widths and zero padding (%04d, %02d).
    // Arguments keep their type: a Chaine, std::string or string_view passes for %s
    // as it is (no .c_str() needed), numbers are converted to what the conversion
    // expects, and a missing argument prints as empty or 0.
    template <typename... Args>
    static Chaine Format(const char* format, const Args&... args) {
        const chaine_format::Arg list[] = {chaine_format::MakeArg(args)..., chaine_format::Arg{}};
        return FormatArgs(format, list, sizeof...(Args));
    }
    template <typename... Args>
    static Chaine FormatId(unsigned id, const Args&... args) {  // the string resource id as format
        const Chaine format(id);
        return Format(format.c_str(), args...);
    }
    static Chaine FormatArgs(const char* format, const chaine_format::Arg* args, std::size_t count);
    // A C variable argument list, for callers that already hold one. printf rules
    // apply: a %s argument must be a const char* (pass .c_str(), never a Chaine).
    static Chaine FormatV(const char* format, va_list args);

    // Encodings
    static Chaine FromUtf8(std::string_view utf8, bool* lossless = nullptr);  // unmappable -> '?'
    std::string ToUtf8() const;
    static Chaine FromCp850(std::string_view oem);  // characters Windows-1252 lacks -> '?'

private:
    struct Header;
    Header* header() const noexcept;
    void assign(const char* text, std::size_t length);
    void unshare(std::size_t minCapacity);
    void setLength(std::size_t length);
    void release() noexcept;
    char* data_;
};

// Operators
Chaine operator+(const Chaine& a, const Chaine& b);
Chaine operator+(const Chaine& a, const char* b);
Chaine operator+(const char* a, const Chaine& b);
Chaine operator+(const Chaine& a, char b);
bool operator==(const Chaine& a, const Chaine& b) noexcept;  // exact
bool operator==(const Chaine& a, const char* b) noexcept;    // exact
bool operator<(const Chaine& a, const Chaine& b) noexcept;   // unsigned byte order

// Case-insensitive ordering functor, for containers.
struct ChaineLessNoCase {
    bool operator()(const Chaine& a, const Chaine& b) const noexcept { return a.CompareNoCase(b) < 0; }
};

// Lookup of string resources by id. The class library registers the resource chain's
// lookup; tests may register a table of their own. Returns false when the id is unknown.
using StringResourceLookup = bool (*)(unsigned id, Chaine& text);
void SetStringResourceLookup(StringResourceLookup lookup);

template <typename T>
chaine_format::Arg chaine_format::MakeArg(const T& value) noexcept {
    Arg arg;
    using D = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_base_of_v<Chaine, D>) {
        arg.kind = Arg::kString;
        arg.s = value.c_str();
        arg.n = value.Length();
    } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
        arg.kind = Arg::kString;
        arg.s = value.data();
        arg.n = value.size();
    } else if constexpr (std::is_array_v<D>) {
        static_assert(std::is_same_v<std::remove_cv_t<std::remove_extent_t<D>>, char>, "only char arrays format as %s");
        arg.kind = Arg::kString;
        arg.s = value;
        arg.n = std::char_traits<char>::length(value);
    } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
        arg.kind = Arg::kString;
        arg.s = value;
        arg.n = value ? std::char_traits<char>::length(value) : 0;
    } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
        arg.kind = Arg::kString;
    } else if constexpr (std::is_pointer_v<D>) {
        arg.kind = Arg::kPointer;
        arg.p = value;
    } else if constexpr (std::is_enum_v<D>) {
        arg.kind = Arg::kSigned;
        arg.i = static_cast<long long>(value);
    } else if constexpr (std::is_floating_point_v<D>) {
        arg.kind = Arg::kDouble;
        arg.d = static_cast<double>(value);
    } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
        arg.kind = Arg::kSigned;
        arg.i = value;
    } else {
        static_assert(std::is_integral_v<D>, "Chaine::Format takes strings, numbers and pointers");
        arg.kind = Arg::kUnsigned;
        arg.u = value;
    }
    return arg;
}
