/*
 * Exercises the Chaine string class: its reference-counted storage, its editing and search
 * methods, its two orderings and its loading of texts by resource number. Copies share one block
 * until one of them changes, so the storage tests check both the text and the owner count after
 * each kind of change. The resource test works through a lookup function registered for the whole
 * process, which it must take out again at its end.
 */
#include "runtime/Chaine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// Mirror of the block header, in memory order: changing the order or width of these fields breaks
// HeaderOf.
struct Words {
    std::uint32_t refs, size, capacity;
};

// The three header words as they lie in memory before the characters.
Words HeaderOf(const Chaine& s) {
    Words w;
    // The header is three 4-byte words, so it starts 12 bytes before the first character. Copying
    // the bytes avoids reading them through a pointer of another type.
    std::memcpy(&w, s.c_str() - 12, sizeof w);
    return w;
}

TEST(ChaineStorage, HeaderWordsStandBeforeTheCharacters) {
    const Chaine s("Dossier");
    const Words w = HeaderOf(s);
    EXPECT_EQ(w.refs, 1u);
    // The size word counts the ending zero: 7 letters + 1 = 8.
    EXPECT_EQ(w.size, 8u);
    EXPECT_GE(w.capacity, 8u);
    EXPECT_EQ(s.RefCount(), w.refs);
    EXPECT_EQ(s.SizeWord(), w.size);
    EXPECT_EQ(s.Capacity(), w.capacity);
    EXPECT_EQ(s.c_str()[7], '\0');
}

// The owner count goes from 1 to 2 with the copy and back to 1 on both sides once b has its own
// block.
TEST(ChaineStorage, CopySharesUntilOneChanges) {
    Chaine a("abc");
    Chaine b = a;
    EXPECT_TRUE(b.SharesBufferWith(a));
    EXPECT_EQ(a.RefCount(), 2u);
    EXPECT_EQ(HeaderOf(a).refs, 2u);

    b += "d";
    EXPECT_FALSE(b.SharesBufferWith(a));
    EXPECT_EQ(a.RefCount(), 1u);
    EXPECT_EQ(b.RefCount(), 1u);
    EXPECT_EQ(a, "abc");
    EXPECT_EQ(b, "abcd");

    // Every kind of change unshares before writing.
    Chaine c = a;
    c.SetAt(0, 'X');
    Chaine d = a;
    d.MakeUpper();
    Chaine e = a;
    // GetBuffer(5) must leave room for the ending zero as well, since strcpy writes 6 bytes.
    // ReleaseBuffer without a length then takes the new length from that zero.
    std::strcpy(e.GetBuffer(5), "12345");
    e.ReleaseBuffer();
    Chaine f = a;
    f.Replace('b', '-');
    Chaine g = a;
    g.ReleaseBuffer(1);  // without GetBuffer: still must not cut the shared block
    EXPECT_EQ(a, "abc");
    EXPECT_EQ(g, "a");
    EXPECT_EQ(c, "Xbc");
    EXPECT_EQ(d, "ABC");
    EXPECT_EQ(e, "12345");
    EXPECT_EQ(f, "a-c");
    EXPECT_EQ(a.RefCount(), 1u);
}

// Whichever way a string becomes empty, it must end on the common empty buffer, whose size word is
// 1 for the zero alone. Editing that leaves an own block of length 0 would fail the sharing check
// below.
TEST(ChaineStorage, AllEmptyStringsShareOneBufferWithSizeOne) {
    Chaine made("x");
    made.Truncate(0);
    Chaine deleted("abc");
    deleted.Delete(0, 3);
    Chaine emptied("abc");
    emptied.Empty();
    Chaine released("abc");
    released.GetBuffer(10);
    released.ReleaseBuffer(0);
    // The moved-from string is used on purpose: it must be a valid empty string.
    Chaine moved("abc");
    Chaine target(std::move(moved));
    const Chaine empties[] = {Chaine(),
                              Chaine(""),
                              Chaine(static_cast<const char*>(nullptr)),
                              Chaine(std::string_view()),
                              Chaine("abc").Left(0),
                              Chaine("abc").Mid(5),
                              made,
                              deleted,
                              emptied,
                              released,
                              moved};
    for (const Chaine& e : empties) {
        EXPECT_EQ(e.SizeWord(), 1u);
        EXPECT_EQ(e.Length(), 0u);
        EXPECT_STREQ(e.c_str(), "");
        EXPECT_TRUE(e.SharesBufferWith(empties[0]));
    }
}

// The empty buffer is common to all empty strings, so one write into it would show up in unrelated
// ones. The last check reads a new empty string to prove it is still intact.
TEST(ChaineStorage, ChangingAnEmptyCopyNeverWritesTheSharedBuffer) {
    Chaine a;
    Chaine b = a;
    b += 'x';
    char* buffer = a.GetBuffer(4);
    std::strcpy(buffer, "abcd");
    a.ReleaseBuffer();
    EXPECT_EQ(a, "abcd");
    EXPECT_EQ(b, "x");
    EXPECT_STREQ(Chaine().c_str(), "");
}

// The source text lies inside the string being changed, so it must still be readable after the
// block grows or moves. From "abcabc", appending 2 characters at offset 1 adds "bc"; inserting the
// tail at offset 6 puts "bc" in front; assigning the tail at offset 8 of the 10 characters leaves
// "bc".
TEST(ChaineStorage, SelfReferencesAreSafe) {
    Chaine s("abc");
    s += s;
    EXPECT_EQ(s, "abcabc");
    s.Append(s.c_str() + 1, 2);
    EXPECT_EQ(s, "abcabcbc");
    s.Insert(0, s.c_str() + 6);
    EXPECT_EQ(s, "bcabcabcbc");
    s = s;
    EXPECT_EQ(s, "bcabcabcbc");
    s = s.c_str() + 8;
    EXPECT_EQ(s, "bc");
}

// Eight threads copy, assign, move and release the same block, so an owner count that is not
// atomic would lose updates.
TEST(ChaineStorage, ConcurrentCopiesKeepTheCountRight) {
    const Chaine shared("shared text between threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&shared, t] {
            for (int i = 0; i < 20000; ++i) {
                Chaine copy = shared;
                Chaine other;
                other = copy;
                // The remainder runs from 0 to 6, so threads 0 to 6 unshare at different turns and
                // thread 7 only copies.
                if (i % 7 == t) {
                    other += "!";  // unshares while the others copy
                    ASSERT_EQ(other.Length(), shared.Length() + 1);
                }
                Chaine moved(std::move(copy));
            }
        });
    }
    // The count can be checked only after the joins, when the copies of the threads are gone and
    // the owner left is this one.
    for (auto& th : threads) th.join();
    EXPECT_EQ(shared.RefCount(), 1u);
    EXPECT_EQ(shared, "shared text between threads");
}

// Positions count from 0: the separators stand at 8 and 13, and the last "s" at 18. A search that
// fails gives -1, and a length beyond the end is cut to the text.
TEST(ChaineEditing, PartsSearchAndEdits) {
    const Chaine s("Dossiers\\Demo\\Infos.btr");
    EXPECT_EQ(s.Left(8), "Dossiers");
    EXPECT_EQ(s.Right(3), "btr");
    EXPECT_EQ(s.Mid(9, 4), "Demo");
    EXPECT_EQ(s.Mid(9), "Demo\\Infos.btr");
    EXPECT_EQ(s.Left(100), s);
    EXPECT_EQ(s.Find('\\'), 8);
    EXPECT_EQ(s.Find('\\', 9), 13);
    EXPECT_EQ(s.Find("Demo"), 9);
    EXPECT_EQ(s.Find("demo"), -1);
    EXPECT_EQ(s.FindNoCase("DEMO"), 9);
    EXPECT_EQ(s.ReverseFind('\\'), 13);
    EXPECT_EQ(s.ReverseFind("s"), 18);
    EXPECT_EQ(s.ReverseFindNoCase("S"), 18);
    // The searched text has 24 characters against 23, so a start computed as the difference of the
    // lengths would fall below zero.
    EXPECT_EQ(s.ReverseFindNoCase("DOSSIERS\\DEMO\\INFOS.BTR!"), -1);
    EXPECT_TRUE(s.StartsWith("Dossiers"));
    EXPECT_FALSE(s.StartsWith("dossiers"));
    EXPECT_TRUE(s.StartsWithNoCase("DOSSIERS"));
    EXPECT_TRUE(s.EndsWithNoCase(".BTR"));
    EXPECT_FALSE(s.EndsWithNoCase("x.Infos.btr.long.suffix.longer.than.the.text"));

    Chaine t("  \t a b \r\n");
    EXPECT_EQ(t.Trim(), "a b");
    Chaine r("a--b--c");
    EXPECT_EQ(r.Replace("--", "+"), 2);
    EXPECT_EQ(r, "a+b+c");
    EXPECT_EQ(r.Replace("x", "y"), 0);
    // "a+b+c" becomes "a123+b+c", then loses its first 2 characters. The chaining works because
    // Insert hands back the string itself.
    r.Insert(1, "123").Delete(0, 2);
    EXPECT_EQ(r, "23+b+c");
    EXPECT_EQ(Chaine('-', 3), "---");
    EXPECT_EQ(Chaine("a") + "b" + 'c' + Chaine("d"), "abcd");
    EXPECT_EQ("x" + Chaine("y"), "xy");
}

// Only letters with a pair in the table change. The bytes f7, f0, fe and ff stay in both
// directions, although f7, f0 and fe lie 32 above other characters just as e9 lies above c9.
TEST(ChaineEditing, CaseChangesUseTheWindows1252Table) {
    Chaine s("\xe9t\xe9 \xf7 \xf0 \xfe \xff z");
    s.MakeUpper();
    EXPECT_EQ(s, "\xc9T\xc9 \xf7 \xf0 \xfe \xff Z");
    s.MakeLower();
    EXPECT_EQ(s, "\xe9t\xe9 \xf7 \xf0 \xfe \xff z");
}

// Bytes compare as 0 to 255, so c9 (201) comes after "a" (97). Zero bytes are part of the text:
// two strings that differ only behind one are not equal.
TEST(ChaineCompare, ExactAndUnsignedOrder) {
    EXPECT_TRUE(Chaine("abc") == Chaine("abc"));
    EXPECT_FALSE(Chaine("abc") == Chaine("abC"));
    EXPECT_FALSE(Chaine("abc") == "ab");
    EXPECT_TRUE(Chaine(std::string_view("a\0b", 3)) == Chaine(std::string_view("a\0b", 3)));
    EXPECT_FALSE(Chaine(std::string_view("a\0b", 3)) == Chaine(std::string_view("a\0c", 3)));
    EXPECT_FALSE(Chaine(std::string_view("a\0b", 3)) == Chaine("a"));
    // Unsigned bytes: "Alain" < "Zo\xe9" < "alain" < "\xc9ric".
    EXPECT_TRUE(Chaine("Alain") < Chaine("Zo\xe9"));
    EXPECT_TRUE(Chaine("Zo\xe9") < Chaine("alain"));
    EXPECT_TRUE(Chaine("alain") < Chaine("\xc9ric"));
    EXPECT_FALSE(Chaine("\xc9ric") < Chaine("Alain"));
    EXPECT_TRUE(Chaine("ab") < Chaine("abc"));
    EXPECT_FALSE(Chaine("ab") < Chaine("ab"));
    EXPECT_LT(Chaine("a").Compare("\xe9"), 0);
    EXPECT_GT(Chaine("b").Compare("a"), 0);
    EXPECT_EQ(Chaine("b").Compare("b"), 0);
}

// Both sides are folded to capitals, then compared as signed bytes: c9 is -55 and comes before "A"
// (65). This is the opposite of operator<, which puts "Alain" before the accented name, so data
// sorted by one order cannot be searched with the other.
TEST(ChaineCompare, NoCaseFoldsThenComparesSignedBytes) {
    EXPECT_TRUE(Chaine("\xe9").EqualsNoCase("\xc9"));  // é = É
    EXPECT_TRUE(Chaine("Dossier").EqualsNoCase("DOSSIER"));
    EXPECT_FALSE(Chaine("\xe9").EqualsNoCase("E"));
    EXPECT_FALSE(Chaine("\xf7").EqualsNoCase("\xd7"));       // ÷ and × stay apart
    EXPECT_FALSE(Chaine("\xf0").EqualsNoCase("\xd0"));       // ð stays
    EXPECT_FALSE(Chaine("\xff").EqualsNoCase("\x9f"));       // ÿ stays
    EXPECT_LT(Chaine("\xc9ric").CompareNoCase("Alain"), 0);  // accented capital before A
    EXPECT_LT(Chaine("\xe9ric").CompareNoCase("alain"), 0);
    EXPECT_GT(Chaine("bob").CompareNoCase("ALAIN"), 0);
    EXPECT_LT(Chaine("ab").CompareNoCase("ABC"), 0);
    EXPECT_GT(Chaine("ab").CompareNoCase("AB\xe9"), 0);  // zero after the signed É
    EXPECT_EQ(Chaine("MiXeD").CompareNoCase("mixed"), 0);
    EXPECT_TRUE(ChaineLessNoCase{}(Chaine("\xc9ric"), Chaine("Alain")));
}

const char* const kTable[][2] = {
    {"10794", "Le fichier %s est introuvable."}, {"42", "Quarante-deux"}, {"65535", "last"}};

// Finds the text by a linear scan, reading the number from the first column of the table.
bool TableLookup(unsigned id, Chaine& text) {
    for (const auto& row : kTable) {
        if (std::strtoul(row[0], nullptr, 10) == id) {
            text = row[1];
            return true;
        }
    }
    // Written although the lookup fails, so that a Chaine which used the text without looking at
    // the return value would not be empty.
    text = "must not be seen";
    return false;
}

// Accepts any number, so an empty result while this is registered comes from Chaine's own range
// check.
bool AnswersEverything(unsigned, Chaine& text) {
    text = "answered";
    return true;
}

TEST(ChaineResource, LoadsThroughTheRegisteredLookup) {
    EXPECT_TRUE(Chaine(42u).IsEmpty());  // nothing registered yet
    SetStringResourceLookup(&TableLookup);
    EXPECT_EQ(Chaine(42u), "Quarante-deux");
    EXPECT_EQ(Chaine(42), "Quarante-deux");
    EXPECT_EQ(Chaine(65535u), "last");
    EXPECT_TRUE(Chaine(7u).IsEmpty());
    EXPECT_EQ(Chaine::FormatId(10794, Chaine("x.zip")), "Le fichier x.zip est introuvable.");

    SetStringResourceLookup(&AnswersEverything);
    EXPECT_EQ(Chaine(1u), "answered");
    // Resource numbers have 16 bits, so 65535 is the last one. A larger number must give an empty
    // string and not be cut to its low word, which for 0x12345 would be 0x2345.
    EXPECT_TRUE(Chaine(65536u).IsEmpty());
    EXPECT_TRUE(Chaine(0x12345u).IsEmpty());
    // The registration outlives the test, so it is removed here; the first check above relies on
    // starting without one.
    SetStringResourceLookup(nullptr);
    EXPECT_TRUE(Chaine(42u).IsEmpty());
}

}  // namespace
