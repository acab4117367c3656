/*
 * Tests the sorted map, its variant that ignores case, the sorted set and the array. The sorted
 * containers are addressed by index as well as by key, so the checks follow how indexes move when
 * entries come and go. Copies of the map and the array share their storage until one is changed,
 * and the tests verify that the other keeps its content.
 */
#include "runtime/Chaine.h"
#include "runtime/FDictionnaryNoCase.h"
#include "runtime/FSortedMap.h"
#include "runtime/PTableau.h"
#include "runtime/PUniqueT.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lists the keys in iteration order, to compare order and content at once. The key type needs a
// Str() method, as Chaine has.
template <typename Map>
std::vector<std::string> Keys(const Map& map) {
    std::vector<std::string> keys;
    for (const auto& pair : map) keys.push_back(pair.first.Str());
    return keys;
}

// Searches give an index. Exact gives -1 when the key is absent. First greater and previous are
// strict and skip an equal key: "d" at 1 gives 2 and 0. Past the end, first greater gives the
// size, here 3, while previous gives -1 before the first key.
TEST(FSortedMap, FourLookupModes) {
    FSortedMap<Chaine, int> map;
    map.SetAt("d", 4);
    map.SetAt("b", 2);
    map.SetAt("f", 6);
    ASSERT_EQ(Keys(map), (std::vector<std::string>{"b", "d", "f"}));

    const struct {
        const char* key;
        int exact, firstGreater, previous;
    } cases[] = {
        {"a", -1, 0, -1}, {"b", 0, 1, -1}, {"c", -1, 1, 0}, {"d", 1, 2, 0}, {"f", 2, 3, 1}, {"g", -1, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(map.Find(c.key), c.exact);
        EXPECT_EQ(map.Lookup(c.key, map.eExact), c.exact);
        EXPECT_EQ(map.Lookup(c.key, map.eFirstGreater), c.firstGreater);
        EXPECT_EQ(map.Lookup(c.key, map.ePrevious), c.previous);
    }
    EXPECT_EQ(map.Size(), 3u);

    // Inserting "c" with the value 0 moves "d" from index 1 to 2, so an index taken before an
    // insertion no longer holds. Asking again finds the entry and adds nothing.
    EXPECT_EQ(map.Lookup("c", map.eFindOrInsert), 1);
    EXPECT_EQ(map.Size(), 4u);
    EXPECT_EQ(map.ValueAt(1), 0);
    EXPECT_EQ(map.FindOrInsert("c"), 1);
    EXPECT_EQ(map.Size(), 4u);
    EXPECT_EQ(map.ValueAt(2), 4);
    map["z"] = 26;
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"b", "c", "d", "f", "z"}));
    int value = 0;
    EXPECT_TRUE(map.Lookup(Chaine("z"), value));
    EXPECT_EQ(value, 26);
    EXPECT_TRUE(map.RemoveKey("c"));
    EXPECT_FALSE(map.RemoveKey("c"));
    EXPECT_EQ(map.Find("d"), 1);
}

TEST(FSortedMap, ChaineKeysInUnsignedByteOrderAndCopyOnWrite) {
    FSortedMap<Chaine, int> map;
    // The operator creates a missing entry at 0, so the repeated "alpha" counts up to 2.
    for (const char* key : {"\xe9t\xe9", "alpha", "Zulu", "Alpha", "alpha"}) map[key] += 1;
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"Alpha", "Zulu", "alpha", "\xe9t\xe9"}));
    EXPECT_EQ(map.ValueAt(2), 2);

    FSortedMap<Chaine, int> copy = map;
    EXPECT_TRUE(copy.SharesStorageWith(map));
    copy["beta"] = 1;
    EXPECT_FALSE(copy.SharesStorageWith(map));
    EXPECT_EQ(map.Size(), 4u);
    EXPECT_EQ(copy.Size(), 5u);
    EXPECT_EQ(map.Find("beta"), -1);
}

// With no entry, first greater gives 0, which is both the size and the place where a first key
// goes.
TEST(FSortedMap, EmptyMapLookups) {
    FSortedMap<int, int> map;
    EXPECT_EQ(map.Find(1), -1);
    EXPECT_EQ(map.FindFirstGreater(1), 0);
    EXPECT_EQ(map.FindPrevious(1), -1);
    EXPECT_EQ(map.FindOrInsert(1), 0);
    EXPECT_EQ(map.Size(), 1u);
}

// Setting an existing key under another spelling replaces the value but keeps the first spelling,
// so index 0 still shows the small accented letter with the value 4. The accented name leads
// because folded bytes compare as signed. Accents still count: "eric" is not found.
TEST(FDictionnaryNoCase, KeysFoldedAndIteratedInFoldedOrder) {
    FDictionnaryNoCase<int> folders;
    folders.SetAt("bob", 1);
    folders.SetAt("Alain", 2);
    folders.SetAt("\xe9ric", 3);
    folders.SetAt("\xc9RIC", 4);  // same key as "éric"
    folders.SetAt("alain", 5);    // same key as "Alain"
    folders.SetAt("Zo\xe9", 6);
    EXPECT_EQ(Keys(folders), (std::vector<std::string>{"\xe9ric", "Alain", "bob", "Zo\xe9"}));
    EXPECT_EQ(folders.ValueAt(0), 4);
    EXPECT_EQ(folders.ValueAt(1), 5);
    EXPECT_EQ(folders.Find("ALAIN"), 1);
    EXPECT_EQ(folders.Find("\xc9ric"), 0);
    EXPECT_EQ(folders.Find("eric"), -1);
    EXPECT_EQ(folders.FindFirstGreater("B"), 2);
}

// Add returns the index and whether the value was new. A duplicate gives the index of the one
// already there, so the second "m" returns 1 and false.
TEST(PUniqueT, SortedWithoutDuplicates) {
    PUniqueT<Chaine> set;
    const auto first = set.Add("m");
    EXPECT_EQ(first.first, 0u);
    EXPECT_TRUE(first.second);
    EXPECT_EQ(set.Add("a"), (std::pair<std::size_t, bool>{0, true}));
    EXPECT_EQ(set.Add("z"), (std::pair<std::size_t, bool>{2, true}));
    EXPECT_EQ(set.Add("m"), (std::pair<std::size_t, bool>{1, false}));
    EXPECT_EQ(set.Size(), 3u);
    EXPECT_EQ(set.Find("z"), 2);
    EXPECT_EQ(set.Find("b"), -1);
    EXPECT_TRUE(set.Remove("m"));
    EXPECT_EQ(set.Find("z"), 1);

    // The order given to the set also decides what is a duplicate.
    PUniqueT<Chaine, ChaineLessNoCase> noCase;
    noCase.Add("Demo");
    EXPECT_FALSE(noCase.Add("DEMO").second);
    EXPECT_EQ(noCase.Find("demo"), 0);
}

// Each copy is changed in a different way, by either sort or through a writable iterator, and must
// unshare first: a keeps 3, 1, 2 throughout.
TEST(PTableau, SortAndEditsUnshareTheCopy) {
    PTableau<int> a;
    for (int v : {3, 1, 2}) a.Add(v);
    PTableau<int> b = a;
    EXPECT_TRUE(b.SharesStorageWith(a));
    b.Sort();
    EXPECT_EQ(std::vector<int>(b.begin(), b.end()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{3, 1, 2}));
    PTableau<int> c = a;
    c.Sort([](int x, int y) { return x > y; });
    EXPECT_EQ(std::vector<int>(c.begin(), c.end()), (std::vector<int>{3, 2, 1}));
    PTableau<int> d = a;
    *d.MutableBegin() = 9;
    EXPECT_EQ(a[0], 3);
    EXPECT_EQ(d[0], 9);
    // Source and target are the same array, so the 3 elements must be read correctly while it
    // grows to 6.
    a.Append(a);
    EXPECT_EQ(a.Size(), 6u);
    EXPECT_EQ(a[5], 2);
}

}  // namespace
