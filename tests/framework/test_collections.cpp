// The one container: growth, ownership, removal, walks that change the
// collection while they run, search, sort and the dump.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "capture_stdout.h"
#include "framework/collections.h"

namespace {

// An item with a value that counts its own destruction.
class Item : public __NCBase {
public:
    explicit Item(int32_t value, int32_t* destroyed = nullptr) : value(value), destroyed(destroyed) {}
    ~Item() override {
        // The counter is optional; with a null pointer the item's destruction goes uncounted,
        // which the tests that do not check ownership rely on.
        if (destroyed != nullptr) ++*destroyed;
    }
    const char* ClassName() const override { return "Item"; }
    // The base dump writes the header line with ClassName, then this adds the value line; the
    // collection dump test expects exactly these two lines for each item.
    void DebugDump() override {
        __NCBase::DebugDump();
        DebugOutDigit("Value: ", value);
    }
    int32_t value;
    int32_t* destroyed;
};

// The cast is unchecked, so every object passed must really be an Item; the helpers below only
// call it for non-null slots.
int32_t ValueOf(__NCBase& object) { return static_cast<Item&>(object).value; }

// A handler whose answers come from functions set by the test.
class ScriptedHandler : public NCIteratorHandler {
public:
    // Records each visited value, then answers with onIterate, or true (keep walking) when none is
    // set.
    bool Iterate(__NCBase& object) override {
        seen.push_back(ValueOf(object));
        return onIterate ? onIterate(object) : true;
    }
    // Records the slot index and hands on to Iterate, so seen also fills during ForEachIndex
    // walks.
    bool IterateIndex(__NCBase& object, int32_t index) override {
        indexes.push_back(index);
        return Iterate(object);
    }
    // Without onMatch nothing matches, so FindFirst answers null for a handler that sets none.
    bool Match(__NCBase& object) override { return onMatch ? onMatch(object) : false; }
    // Answers the difference of the values: 3 against 1 gives 2, so the first sorts after the
    // second. The call count lets tests see whether Sort compared anything at all.
    int32_t Compare(__NCBase& a, __NCBase& b) override {
        ++comparisons;
        return ValueOf(a) - ValueOf(b);
    }
    std::function<bool(__NCBase&)> onIterate;
    std::function<bool(__NCBase&)> onMatch;
    std::vector<int32_t> seen;
    std::vector<int32_t> indexes;
    int32_t comparisons = 0;
};

// Null slots map to -1, the same mark Fill takes for a null item, so expected vectors read like
// the input.
std::vector<int32_t> Values(const __NCCollection& collection) {
    std::vector<int32_t> values;
    for (int32_t i = 0; i < collection.GetCount(); ++i) {
        __NCBase* item = collection.GetItemAt(i);
        values.push_back(item != nullptr ? ValueOf(*item) : -1);
    }
    return values;
}

void Fill(__NCCollection& collection, const std::vector<int32_t>& values, int32_t* destroyed = nullptr) {
    // A negative value adds a null slot: {1, -1, 2} makes three slots with a null in the middle.
    // Every other value becomes a new Item the collection then owns.
    for (int32_t value : values) collection.Add(value < 0 ? nullptr : new Item(value, destroyed));
}

}  // namespace

TEST(Collection, GrowsTenSlotsAtATime) {
    __NCCollection collection;
    // No array exists until the first Add.
    EXPECT_EQ(collection.GetArraySize(), 0);
    // Pairs of (items added so far, expected capacity): the 11th item grows the array from 10 to
    // 20 and the 21st from 20 to 30.
    const std::vector<std::pair<int32_t, int32_t>> countToCapacity = {{1, 10}, {10, 10}, {11, 20}, {20, 20}, {21, 30}};
    int32_t added = 0;
    for (const auto& step : countToCapacity) {
        // Add answers the new count, one more than the items added before it.
        for (; added < step.first; ++added) EXPECT_EQ(collection.Add(new Item(added)), added + 1);
        EXPECT_EQ(collection.GetArraySize(), step.second) << "after " << step.first << " items";
    }
    // Removing never shrinks the array.
    while (collection.GetCount() > 0) {
        // DeleteItemAt only takes the pointer out of the array, so the item is fetched first and
        // the test deletes it itself.
        __NCBase* item = collection.GetItemAt(0);
        EXPECT_TRUE(collection.DeleteItemAt(0));
        delete item;
    }
    EXPECT_EQ(collection.GetArraySize(), 30);
}

TEST(Collection, RequireElementRoundsUpToTheNextMultipleOfTen) {
    __NCCollection collection;
    // Zero and negative requests make no array at all.
    collection._RequireElement(0);
    collection._RequireElement(-3);
    EXPECT_EQ(collection.GetArraySize(), 0);
    // A request grows the array only when it exceeds the current size, and then to the next
    // multiple of ten above it: 10 against 0 gives 20, 20 against 20 keeps 20, 21 against 20 gives
    // 30.
    collection._RequireElement(10);
    EXPECT_EQ(collection.GetArraySize(), 20);
    collection._RequireElement(20);  // room enough already
    EXPECT_EQ(collection.GetArraySize(), 20);
    collection._RequireElement(21);
    EXPECT_EQ(collection.GetArraySize(), 30);
}

TEST(Collection, OwnsItsItemsAndReleasesThemOnce) {
    int32_t destroyed = 0;
    {
        __NCCollection collection;
        // The null slot counts as an item but has nothing to destroy, so DeleteAll below destroys
        // only the two Items left, bringing the count from 1 to 3.
        Fill(collection, {1, -1, 2, 3}, &destroyed);
        __NCBase* taken = collection.GetItemAt(0);
        ASSERT_TRUE(collection.DeleteItemAt(0));
        EXPECT_EQ(destroyed, 0);
        delete taken;  // the caller's now
        EXPECT_EQ(destroyed, 1);
        collection.DeleteAll();
        EXPECT_EQ(destroyed, 3);
        EXPECT_EQ(collection.GetCount(), 0);
        // These two are destroyed by the collection's destructor at the closing brace, taking the
        // count from 3 to 5.
        Fill(collection, {4, 5}, &destroyed);
    }
    EXPECT_EQ(destroyed, 5);
}

TEST(Collection, GetItemAtAnswersNullOutsideTheItems) {
    __NCCollection collection;
    Fill(collection, {7, -1});
    // An index out of range and a null slot both answer null, so a caller cannot tell them apart
    // by the result alone.
    EXPECT_EQ(collection.GetItemAt(-1), nullptr);
    EXPECT_EQ(collection.GetItemAt(2), nullptr);
    EXPECT_EQ(collection.GetItemAt(1), nullptr);  // a null item
    ASSERT_NE(collection.GetItemAt(0), nullptr);
    EXPECT_EQ(ValueOf(*collection.GetItemAt(0)), 7);
}

TEST(Collection, DeleteItemAtMovesTheLaterItemsDown) {
    __NCCollection collection;
    Fill(collection, {1, 2, 3});
    std::vector<__NCBase*> removed;
    removed.push_back(collection.GetItemAt(2));
    // Removing the last slot leaves the earlier ones where they are; removing slot 0 below moves 2
    // down into it.
    EXPECT_TRUE(collection.DeleteItemAt(2));
    EXPECT_EQ(Values(collection), (std::vector<int32_t>{1, 2}));
    removed.push_back(collection.GetItemAt(0));
    EXPECT_TRUE(collection.DeleteItemAt(0));
    EXPECT_EQ(Values(collection), (std::vector<int32_t>{2}));
    // Out-of-range indices answer false and leave the collection as it was.
    EXPECT_FALSE(collection.DeleteItemAt(1));
    EXPECT_FALSE(collection.DeleteItemAt(-1));
    EXPECT_EQ(Values(collection), (std::vector<int32_t>{2}));
    for (__NCBase* item : removed) delete item;
}

TEST(Collection, ElementExistsComparesAddresses) {
    __NCCollection collection;
    Fill(collection, {5});
    Item equal(5);
    EXPECT_TRUE(collection.ElementExists(collection.GetItemAt(0)));
    // An item with an equal value at another address is not found: only the pointer is compared.
    EXPECT_FALSE(collection.ElementExists(&equal));
}

TEST(CollectionWalk, SkipsNullsAndStopsAtTheFirstFalseAnswer) {
    __NCCollection collection;
    Fill(collection, {1, -1, 2, 3});
    ScriptedHandler handler;
    int32_t calls = 0;
    // Item 1 answers true (calls becomes 1), the null slot is skipped, item 2 answers false (calls
    // becomes 2) and stops the walk, so ForEach counts one true answer while seen holds both
    // values.
    handler.onIterate = [&calls](__NCBase&) { return ++calls < 2; };
    EXPECT_EQ(collection.ForEach(handler), 1);
    EXPECT_EQ(handler.seen, (std::vector<int32_t>{1, 2}));
}

TEST(CollectionWalk, ForEachIndexPassesTheIndexOfEachItem) {
    __NCCollection collection;
    Fill(collection, {1, -1, 2});
    ScriptedHandler handler;
    EXPECT_EQ(collection.ForEachIndex(handler), 2);
    // The index passed is the slot index, nulls included, so the item after the null slot gets
    // index 2 and the count answered is 2.
    EXPECT_EQ(handler.indexes, (std::vector<int32_t>{0, 2}));
}

TEST(CollectionWalk, VisitsItemsThatTheHandlerAdds) {
    __NCCollection collection;
    Fill(collection, {0});
    ScriptedHandler handler;
    // Each visit appends value + 1, and the walk reads the count again at every step, so items
    // added during the walk are visited too. Values 0 to 24 answer true and 25 answers false: 25
    // true answers and 26 items.
    handler.onIterate = [&collection](__NCBase& object) {
        if (ValueOf(object) >= 25) return false;
        collection.Add(new Item(ValueOf(object) + 1));
        return true;
    };
    EXPECT_EQ(collection.ForEach(handler), 25);
    EXPECT_EQ(collection.GetCount(), 26);
    EXPECT_EQ(handler.seen.back(), 25);
}

TEST(CollectionWalk, ItemsThatTheHandlerRemovesShortenTheWalk) {
    __NCCollection collection;
    Fill(collection, {1, 2, 3, 4});
    ScriptedHandler handler;
    // Visiting slot 0 (value 1) removes 4, leaving three items; slot 1 (value 2) removes 3,
    // leaving two; slot 2 is then past the count and the walk ends after two visits.
    handler.onIterate = [&collection](__NCBase&) {
        __NCBase* last = collection.GetItemAt(collection.GetCount() - 1);
        collection.DeleteItemAt(collection.GetCount() - 1);
        delete last;
        return true;
    };
    EXPECT_EQ(collection.ForEach(handler), 2);
    EXPECT_EQ(handler.seen, (std::vector<int32_t>{1, 2}));
}

TEST(CollectionWalk, ToEndFromStartsAtTheIndexAndSkipsNegativeOnes) {
    __NCCollection collection;
    Fill(collection, {1, 2, 3});
    ScriptedHandler fromOne;
    EXPECT_EQ(collection.ToEndFrom(1, fromOne), 2);
    EXPECT_EQ(fromOne.seen, (std::vector<int32_t>{2, 3}));
    ScriptedHandler pastEnd;
    // A start equal to the count visits nothing and answers 0.
    EXPECT_EQ(collection.ToEndFrom(3, pastEnd), 0);
    EXPECT_TRUE(pastEnd.seen.empty());
    ScriptedHandler fromNegative;
    // A negative start is treated as 0, so all three items are visited.
    EXPECT_EQ(collection.ToEndFrom(-2, fromNegative), 3);
    EXPECT_EQ(fromNegative.seen, (std::vector<int32_t>{1, 2, 3}));
}

TEST(CollectionWalk, WalksCallNoPreOrPostProcessing) {
    // Every pre- and post-processing hook fails the test if it is called; the walks, FindFirst and
    // Sort must call none of them.
    class Strict : public NCIteratorHandler {
    public:
        bool PreProcess() override { return Fail(); }
        bool PreProcessIfExist() override { return Fail(); }
        void PostProcess() override { Fail(); }
        void PostProcessIfExist() override { Fail(); }
        bool Fail() {
            ADD_FAILURE() << "pre- or post-processing called";
            return false;
        }
    } handler;
    __NCCollection collection;
    Fill(collection, {1, 2});
    EXPECT_EQ(collection.ForEach(handler), 2);
    EXPECT_EQ(collection.ForEachIndex(handler), 2);
    EXPECT_EQ(collection.FindFirst(handler), nullptr);
    collection.Sort(handler);
}

TEST(CollectionSearch, FindFirstAnswersTheFirstMatchingItem) {
    __NCCollection collection;
    Fill(collection, {1, -1, 4, 6, 8});
    NCIteratorHandler defaults;
    // The base handler's Match finds nothing.
    EXPECT_EQ(collection.FindFirst(defaults), nullptr);
    ScriptedHandler even;
    even.onMatch = [](__NCBase& object) { return ValueOf(object) % 2 == 0; };
    // The null slot is skipped and 4, in slot 2, is the first even value.
    EXPECT_EQ(collection.FindFirst(even), collection.GetItemAt(2));
}

TEST(CollectionSort, OrdersByCompareAndLeavesNullsInPlace) {
    struct SortCase {
        std::vector<int32_t> input;
        std::vector<int32_t> sorted;
    };
    // In the second case the non-null slots 0, 2, 3 and 4 receive 1, 2, 5 and 9 while the null
    // stays in slot 1.
    const std::vector<SortCase> cases = {
        {{3, 1, 2}, {1, 2, 3}},
        {{5, -1, 2, 9, 1}, {1, -1, 2, 5, 9}},
        {{2, 2, 1}, {1, 2, 2}},
    };
    for (const SortCase& c : cases) {
        __NCCollection collection;
        Fill(collection, c.input);
        ScriptedHandler handler;
        collection.Sort(handler);
        EXPECT_EQ(Values(collection), c.sorted);
    }
}

TEST(CollectionSort, EqualItemsDoNotKeepTheirOrder) {
    __NCCollection collection;
    Item* first = new Item(2);
    Item* second = new Item(2);
    collection.Add(first);
    collection.Add(second);
    collection.Add(new Item(1));
    ScriptedHandler handler;
    // Starting from {2 (first), 2 (second), 1}, the sort ends with 1, second, first: the two equal
    // items swap places, so callers must not count on a stable order.
    collection.Sort(handler);
    EXPECT_EQ(ValueOf(*collection.GetItemAt(0)), 1);
    EXPECT_EQ(collection.GetItemAt(1), second);
    EXPECT_EQ(collection.GetItemAt(2), first);
}

TEST(CollectionSort, DefaultCompareAndShortCollectionsMoveNothing) {
    __NCCollection collection;
    Fill(collection, {3, 1, 2});
    NCIteratorHandler defaults;
    // With the base handler's Compare the order stays as it was.
    collection.Sort(defaults);
    EXPECT_EQ(Values(collection), (std::vector<int32_t>{3, 1, 2}));
    __NCCollection single;
    Fill(single, {4});
    ScriptedHandler handler;
    single.Sort(handler);
    // A single item needs no comparison at all.
    EXPECT_EQ(handler.comparisons, 0);
}

TEST(CollectionDump, WritesTheSizesThenEachItemsOwnDump) {
    __NCCollection collection;
    Fill(collection, {7, -1, 9});
    StdoutCapture capture;
    // The capture must be active before the dump runs, or the text would go to the real stdout;
    // Finish answers what was written.
    ASSERT_TRUE(capture.Active());
    collection.DebugDump();
    // Three items fit in the first ten slots, hence "Array size:  10"; each slot gets a marker
    // line, then either the item's own dump or "(null item)".
    EXPECT_EQ(capture.Finish(),
              "======== DebugDump === Class Name: __NCCollection ========\n"
              "Array size:  10\n"
              "Number of items:  3\n"
              "===> Object item:  0\n"
              "======== DebugDump === Class Name: Item ========\n"
              "Value:  7\n"
              "===> Object item:  1\n"
              "(null item)\n"
              "===> Object item:  2\n"
              "======== DebugDump === Class Name: Item ========\n"
              "Value:  9\n");
}
