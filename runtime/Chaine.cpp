/*
 * Implements storage, editing, searching and comparison for a reference-counted, copy-on-write
 * string. Copying shares a block and raises its count; before characters are written, unshare
 * gives the string a block of its own or assign builds a new one. The size word must then be
 * brought in line, usually through setLength, because Length reads it instead of scanning. release
 * gives up a block and leaves the string on the static empty one. Since edits may move or free the
 * block, a pointer from c_str, View or GetBuffer must not be used after a later edit.
 */
#include "runtime/Chaine.h"

#include "runtime/Charset.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

// data_ points just past this header, which is found again by stepping back sizeof(Header) bytes.
// The literal 12 used below relies on these three words staying 12 bytes long.
struct Chaine::Header {
    std::atomic<std::uint32_t> refs;
    std::uint32_t size;      // length + 1
    std::uint32_t capacity;  // bytes available for the characters, terminating zero included
};

namespace {

// The block of every empty string, laid out like a heap block. Its count is set high
// and never changed (copies of an empty string do not count), so it is never freed.
struct alignas(8) StaticEmpty {
    std::atomic<std::uint32_t> refs;
    std::uint32_t size;
    std::uint32_t capacity;
    char text[4];
};
// constinit has the block ready before any dynamic initialisation, so global strings in other
// source files can point at it. The size word 1 makes Length() return 0.
constinit StaticEmpty gEmpty{{0x40000000u}, 1u, 1u, {0, 0, 0, 0}};

std::atomic<StringResourceLookup> gResourceLookup{nullptr};

// The margin of 64 keeps the terminating zero and the 12 header bytes within 32 bits: 4294967231 +
// 1 + 12 is still below 4294967295.
constexpr std::size_t kMaxLength = std::numeric_limits<std::uint32_t>::max() - 64;

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

unsigned char Fold(char c) noexcept { return FoldCase1252(static_cast<unsigned char>(c)); }

// Folded comparison, terminating zero included, as signed 8-bit values.
int CompareFolded(const char* a, const char* b) noexcept {
    // Signed bytes put folded characters from 0x80 up below ASCII and even below the terminating
    // zero: 0xC9 counts as -55, so a string continued by that byte sorts before its own prefix.
    for (;; ++a, ++b) {
        const auto fa = static_cast<signed char>(Fold(*a));
        const auto fb = static_cast<signed char>(Fold(*b));
        if (fa != fb) return fa < fb ? -1 : 1;
        if (fa == 0) return 0;
    }
}

// Reads length bytes at both pointers without looking for an end, so callers must first check that
// the range lies inside the string.
bool MatchesNoCase(const char* at, const char* text, std::size_t length) noexcept {
    for (std::size_t i = 0; i < length; ++i)
        if (Fold(at[i]) != Fold(text[i])) return false;
    return true;
}

}  // namespace

// ---- storage ----------------------------------------------------------------

Chaine::Header* Chaine::header() const noexcept { return reinterpret_cast<Header*>(data_ - sizeof(Header)); }

static_assert(sizeof(StaticEmpty) >= 12 + 1);
// EmptyData() is treated like heap text, so header() must land on the start of gEmpty when it
// steps back from text.
static_assert(offsetof(StaticEmpty, text) == 12, "the characters follow the three header words");

static char* EmptyData() noexcept { return gEmpty.text; }

// Returns a pointer to the characters, not to the raw block. The new block is already a valid
// empty string with one owner: count 1, size 1 and a zero in front; the caller fills in text and
// size.
static char* AllocateBlock(std::size_t capacity) {
    if (capacity > kMaxLength + 1) throw std::bad_alloc();
    void* raw = ::operator new(12 + capacity);
    auto* words = static_cast<std::uint32_t*>(raw);
    new (words) std::atomic<std::uint32_t>(1);
    words[1] = 1;
    words[2] = static_cast<std::uint32_t>(capacity);
    char* text = static_cast<char*>(raw) + 12;
    text[0] = 0;
    return text;
}

void Chaine::release() noexcept {
    if (data_ == EmptyData()) return;
    Header* h = header();
    // fetch_sub returns the count before the subtraction, so 1 means this was the last owner. The
    // acquire-release order makes other threads' earlier use of the block finish before it is
    // freed.
    if (h->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        h->refs.~atomic();
        ::operator delete(static_cast<void*>(h));
    }
    data_ = EmptyData();
}

// Makes the block this string's own, with room for minCapacity characters plus the
// terminating zero; the contents are kept.
void Chaine::unshare(std::size_t minCapacity) {
    const std::size_t length = Length();
    // The static block never counts as owned, whatever its count, because writing to it would
    // change every empty string. The acquire load pairs with the decrement in release, so a former
    // sharer has finished with the block before it is changed in place.
    const bool own = data_ != EmptyData() && header()->refs.load(std::memory_order_acquire) == 1;
    if (own && header()->capacity >= minCapacity + 1) return;
    // The current length counts too, since the copy below takes the whole old text even when less
    // was asked for, as Truncate does on a shared string.
    std::size_t capacity = std::max(minCapacity, length) + 1;
    // An owned block grows by at least half, so repeated appends do not reallocate each time: with
    // capacity 11 and 12 characters wanted, 13 bytes would do but 16 are taken. The next line
    // drops the extra when it would pass the limit.
    if (own) capacity = std::max<std::size_t>(capacity, header()->capacity + header()->capacity / 2);
    if (capacity > kMaxLength + 1) capacity = std::max(minCapacity, length) + 1;
    char* text = AllocateBlock(capacity);
    std::memcpy(text, data_, length + 1);
    reinterpret_cast<Header*>(text - 12)->size = static_cast<std::uint32_t>(length + 1);
    // The old block may be freed here, so this has to follow the copy.
    release();
    data_ = text;
}

void Chaine::assign(const char* text, std::size_t length) {
    if (length == 0) {
        release();
        return;
    }
    if (length > kMaxLength) throw std::bad_alloc();
    // text may point into this string's own block: build the new block first.
    char* block = AllocateBlock(length + 1);
    std::memcpy(block, text, length);
    block[length] = 0;
    reinterpret_cast<Header*>(block - 12)->size = static_cast<std::uint32_t>(length + 1);
    release();
    data_ = block;
}

Chaine::Chaine() noexcept : data_(EmptyData()) {}
Chaine::Chaine(const char* text) : data_(EmptyData()) {
    if (text) assign(text, std::strlen(text));
}
Chaine::Chaine(const char* text, std::size_t length) : data_(EmptyData()) {
    if (text) assign(text, length);
}
// A view with a null pointer and size 0 is fine, because assign returns on length 0 before reading
// the text.
Chaine::Chaine(std::string_view text) : data_(EmptyData()) { assign(text.data(), text.size()); }
Chaine::Chaine(char c, std::size_t count) : data_(EmptyData()) {
    if (count == 0) return;
    unshare(count);
    std::memset(data_, c, count);
    data_[count] = 0;
    header()->size = static_cast<std::uint32_t>(count + 1);
}

Chaine::Chaine(unsigned id) : data_(EmptyData()) {
    if (id >= 65536) return;
    const StringResourceLookup lookup = gResourceLookup.load(std::memory_order_acquire);
    // A failed lookup may have left some text behind, so the string is emptied again. Without a
    // registered lookup it simply stays empty.
    if (lookup && !lookup(id, *this)) Empty();
}

Chaine::Chaine(const Chaine& other) noexcept : data_(other.data_) {
    // Relaxed order is enough for the increment, because other already holds a reference that
    // keeps the block alive.
    if (data_ != EmptyData()) header()->refs.fetch_add(1, std::memory_order_relaxed);
}

Chaine::Chaine(Chaine&& other) noexcept : data_(other.data_) { other.data_ = EmptyData(); }

Chaine& Chaine::operator=(const Chaine& other) noexcept {
    // Comparing blocks instead of objects catches both self-assignment and two strings that
    // already share, where the count is right as it stands.
    if (data_ != other.data_) {
        if (other.data_ != EmptyData()) other.header()->refs.fetch_add(1, std::memory_order_relaxed);
        release();
        data_ = other.data_;
    }
    return *this;
}

Chaine& Chaine::operator=(Chaine&& other) noexcept {
    // Moving a string onto itself must do nothing, as release would throw its text away. If two
    // different strings share one block, one reference is dropped and the other taken over.
    if (this != &other) {
        release();
        data_ = other.data_;
        other.data_ = EmptyData();
    }
    return *this;
}

Chaine& Chaine::operator=(const char* text) {
    if (!text)
        release();
    else
        assign(text, std::strlen(text));
    return *this;
}

Chaine::~Chaine() { release(); }

std::size_t Chaine::Length() const noexcept { return header()->size - 1; }
std::uint32_t Chaine::RefCount() const noexcept { return header()->refs.load(std::memory_order_acquire); }
std::uint32_t Chaine::SizeWord() const noexcept { return header()->size; }
std::uint32_t Chaine::Capacity() const noexcept { return header()->capacity; }

// ---- changing -----------------------------------------------------------------

// Sets the length of an unshared block; an empty result goes back to the shared empty buffer.
void Chaine::setLength(std::size_t length) {
    if (length == 0) {
        release();
        return;
    }
    data_[length] = 0;
    header()->size = static_cast<std::uint32_t>(length + 1);
}

Chaine& Chaine::Append(const char* text, std::size_t length) {
    if (!text || length == 0) return *this;
    const std::size_t old = Length();
    if (length > kMaxLength - old) throw std::bad_alloc();
    // unshare may free the block that text points into, so an overlapping range is copied out
    // first. The copy lies in another block, so the nested call takes the normal path.
    if (data_ != EmptyData() && text >= data_ && text < data_ + old + 1) {
        const Chaine copy(text, length);  // appending a part of itself
        return Append(copy.c_str(), length);
    }
    unshare(old + length);
    std::memcpy(data_ + old, text, length);
    setLength(old + length);
    return *this;
}

Chaine& Chaine::operator+=(const Chaine& other) {
    // An empty target just shares the other block, with no characters copied.
    if (IsEmpty()) return *this = other;
    const Chaine keep(other);  // other may be this very string
    return Append(keep.c_str(), keep.Length());
}
Chaine& Chaine::operator+=(const char* text) { return text ? Append(text, std::strlen(text)) : *this; }
Chaine& Chaine::operator+=(char c) { return Append(&c, 1); }

void Chaine::SetAt(std::size_t index, char c) {
    // The terminating zero is out of range too, so it cannot be overwritten; an index past the
    // text is ignored.
    if (index >= Length()) return;
    unshare(Length());
    data_[index] = c;
}

void Chaine::Empty() { release(); }

void Chaine::Truncate(std::size_t length) {
    if (length >= Length()) return;
    if (length == 0) {
        release();
        return;
    }
    unshare(length);
    setLength(length);
}

// Writing through the returned pointer does not update the size word, so ReleaseBuffer must follow
// before Length or another method relies on the new text.
char* Chaine::GetBuffer(std::size_t minLength) {
    unshare(std::max(minLength, Length()));
    // Zeros past the text, so that ReleaseBuffer(-1) never reads unwritten bytes.
    std::memset(data_ + Length(), 0, header()->capacity - Length());
    return data_;
}

void Chaine::ReleaseBuffer(std::ptrdiff_t newLength) {
    if (data_ == EmptyData()) return;
    if (header()->refs.load(std::memory_order_acquire) != 1) unshare(Length());  // no GetBuffer before
    // One byte is held back for the terminating zero: with capacity 11, a newLength of 50 is cut
    // to 10. Any negative value, not just -1, means a scan for the first zero.
    const std::size_t room = header()->capacity - 1;
    std::size_t length = newLength < 0 ? strnlen(data_, room) : static_cast<std::size_t>(newLength);
    setLength(std::min(length, room));
}

Chaine& Chaine::MakeUpper() {
    for (std::size_t i = 0; i < Length(); ++i) {
        const char folded = static_cast<char>(Fold(data_[i]));
        if (folded != data_[i]) {
            // Unsharing waits for the first character that really changes, so text already in
            // upper case keeps sharing its block. Later calls find the block owned and return at
            // once; data_ is indexed afresh because it may have moved.
            unshare(Length());
            data_[i] = folded;
        }
    }
    return *this;
}

Chaine& Chaine::MakeLower() {
    for (std::size_t i = 0; i < Length(); ++i) {
        const char lower = static_cast<char>(LowerCase1252(static_cast<unsigned char>(data_[i])));
        if (lower != data_[i]) {
            unshare(Length());
            data_[i] = lower;
        }
    }
    return *this;
}

Chaine& Chaine::TrimLeft() {
    std::size_t first = 0;
    while (first < Length() && IsBlank(data_[first])) ++first;
    return first ? Delete(0, first) : *this;
}

Chaine& Chaine::TrimRight() {
    std::size_t length = Length();
    while (length > 0 && IsBlank(data_[length - 1])) --length;
    Truncate(length);
    return *this;
}

// Trimming the right end first leaves fewer bytes for TrimLeft to move, and a string of blanks is
// already empty by then.
Chaine& Chaine::Trim() { return TrimRight().TrimLeft(); }

int Chaine::Replace(const char* oldText, const char* newText) {
    if (!oldText || !*oldText) return 0;
    if (!newText) newText = "";
    const std::size_t oldLength = std::strlen(oldText);
    std::string result;
    int count = 0;
    std::size_t pos = 0;
    const std::string_view text = View();
    // The search resumes after each match and never looks at inserted text: replacing "aa" by "b"
    // in "aaa" finds one match at 0, continues at 2 and gives "ba". The result is built apart
    // because the view and both arguments may refer to this block until assign replaces it.
    for (std::size_t hit; (hit = text.find(std::string_view(oldText, oldLength), pos)) != std::string_view::npos;
         pos = hit + oldLength, ++count) {
        result.append(text.substr(pos, hit - pos));
        result.append(newText);
    }
    if (count == 0) return 0;
    result.append(text.substr(pos));
    assign(result.data(), result.size());
    return count;
}

int Chaine::Replace(char oldChar, char newChar) {
    int count = 0;
    for (std::size_t i = 0; i < Length(); ++i) {
        if (data_[i] != oldChar) continue;
        unshare(Length());
        data_[i] = newChar;
        ++count;
    }
    return count;
}

Chaine& Chaine::Insert(std::size_t index, const char* text) {
    if (!text || !*text) return *this;
    index = std::min(index, Length());
    const Chaine inserted(text);  // text may point into this string
    const std::size_t old = Length();
    const std::size_t length = inserted.Length();
    if (length > kMaxLength - old) throw std::bad_alloc();
    unshare(old + length);
    // The ranges can overlap, hence memmove. Inserting "cd" at 2 in "abef" moves "ef" from 2 to 4,
    // fills 2 and 3, and setLength(6) writes the zero that was not moved.
    std::memmove(data_ + index + length, data_ + index, old - index);
    std::memcpy(data_ + index, inserted.c_str(), length);
    setLength(old + length);
    return *this;
}

Chaine& Chaine::Delete(std::size_t index, std::size_t count) {
    const std::size_t old = Length();
    if (index >= old || count == 0) return *this;
    // Clamping to what is left means a huge count deletes to the end. For "abcdef", index 1 and
    // count 2, three bytes move from 3 to 1 and the length becomes 4: "adef".
    count = std::min(count, old - index);
    if (count == old) {
        release();
        return *this;
    }
    unshare(old);
    std::memmove(data_ + index, data_ + index + count, old - index - count);
    setLength(old - count);
    return *this;
}

// ---- parts and searching -------------------------------------------------------

Chaine Chaine::Left(std::size_t count) const {
    // Asking for the whole string returns a sharing copy; a real part gets its own block.
    if (count >= Length()) return *this;
    return Chaine(data_, count);
}

Chaine Chaine::Right(std::size_t count) const {
    if (count >= Length()) return *this;
    return Chaine(data_ + Length() - count, count);
}

Chaine Chaine::Mid(std::size_t first) const {
    if (first == 0) return *this;
    if (first >= Length()) return Chaine();
    return Chaine(data_ + first, Length() - first);
}

Chaine Chaine::Mid(std::size_t first, std::size_t count) const {
    if (first >= Length()) return Chaine();
    // Clamping by subtraction avoids first + count, which could overflow for a very large count.
    count = std::min(count, Length() - first);
    if (first == 0 && count == Length()) return *this;
    return Chaine(data_ + first, count);
}

int Chaine::Find(char c, std::size_t start) const noexcept {
    const std::size_t pos = View().find(c, start);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

int Chaine::Find(const char* text, std::size_t start) const noexcept {
    if (!text) return -1;
    const std::size_t pos = View().find(text, start);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

int Chaine::FindNoCase(const char* text, std::size_t start) const noexcept {
    if (!text) return -1;
    const std::size_t length = std::strlen(text);
    if (length > Length()) return -1;
    // An empty text matches at start as long as start is not past the end.
    for (std::size_t i = start; i + length <= Length(); ++i)
        if (MatchesNoCase(data_ + i, text, length)) return static_cast<int>(i);
    return -1;
}

int Chaine::ReverseFind(char c) const noexcept {
    const std::size_t pos = View().rfind(c);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

int Chaine::ReverseFind(const char* text) const noexcept {
    if (!text) return -1;
    const std::size_t pos = View().rfind(text);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

int Chaine::ReverseFindNoCase(const char* text) const noexcept {
    if (!text) return -1;
    const std::size_t length = std::strlen(text);
    if (length > Length()) return -1;
    // The decrement happens in the test, so the unsigned index reaches 0 without wrapping. For 3
    // characters in a string of 6, i starts at 4 and position 3 is tried first.
    for (std::size_t i = Length() - length + 1; i-- > 0;)
        if (MatchesNoCase(data_ + i, text, length)) return static_cast<int>(i);
    return -1;
}

bool Chaine::StartsWith(const char* text) const noexcept { return text && View().starts_with(text); }

bool Chaine::StartsWithNoCase(const char* text) const noexcept {
    if (!text) return false;
    const std::size_t length = std::strlen(text);
    return length <= Length() && MatchesNoCase(data_, text, length);
}

bool Chaine::EndsWithNoCase(const char* text) const noexcept {
    if (!text) return false;
    const std::size_t length = std::strlen(text);
    return length <= Length() && MatchesNoCase(data_ + Length() - length, text, length);
}

// ---- comparing ------------------------------------------------------------------

bool Chaine::Equals(const Chaine& other) const noexcept {
    // A shared block settles equality without reading characters. Otherwise the full length is
    // compared, so zeros inside the text count, unlike in Compare, which stops at the first one.
    return data_ == other.data_ || (SizeWord() == other.SizeWord() && std::memcmp(data_, other.data_, Length()) == 0);
}

bool Chaine::EqualsNoCase(const char* other) const noexcept { return CompareFolded(data_, other ? other : "") == 0; }

int Chaine::Compare(const char* other) const noexcept {
    const int result = std::strcmp(data_, other ? other : "");
    return (result > 0) - (result < 0);
}

int Chaine::CompareNoCase(const char* other) const noexcept { return CompareFolded(data_, other ? other : ""); }

bool operator==(const Chaine& a, const Chaine& b) noexcept { return a.Equals(b); }

bool operator==(const Chaine& a, const char* b) noexcept {
    if (!b) b = "";
    const std::size_t length = std::strlen(b);
    return a.Length() == length && std::memcmp(a.c_str(), b, length) == 0;
}

bool operator<(const Chaine& a, const Chaine& b) noexcept {
    // Unsigned byte order, the terminating zero included (strcmp's order).
    const std::size_t n = std::min(a.SizeWord(), b.SizeWord());
    // Including the zero puts a prefix first: for "ab" and "abc" three bytes are compared, and 0
    // is less than 'c'.
    return std::memcmp(a.c_str(), b.c_str(), n) < 0;
}

Chaine operator+(const Chaine& a, const Chaine& b) {
    // r starts out sharing a's block; the append moves r to its own block, so a stays unchanged.
    Chaine r(a);
    r += b;
    return r;
}
Chaine operator+(const Chaine& a, const char* b) {
    Chaine r(a);
    r += b;
    return r;
}
Chaine operator+(const char* a, const Chaine& b) {
    Chaine r(a);
    r += b;
    return r;
}
Chaine operator+(const Chaine& a, char b) {
    Chaine r(a);
    r += b;
    return r;
}

// ---- resources -------------------------------------------------------------------

void SetStringResourceLookup(StringResourceLookup lookup) { gResourceLookup.store(lookup, std::memory_order_release); }
