/*
 * Checks reference counting, weak references, calls by selector name and creation of classes by
 * name. Two small classes, one derived from the other, register their methods in tables, and the
 * tests reach those methods through strings, so a selector missing from a table cannot be
 * performed even if the C++ method exists.
 */
#include <gtest/gtest.h>

#include "plinthar/HVClass.h"
#include "plinthar/HVException.h"
#include "plinthar/HVObject.h"

namespace {

class Counter : public HVObject {
  HV_CLASS(Counter, HVObject)
 public:
  // Counts live instances, LoudCounter included since it runs this constructor, which lets a test
  // see destruction from outside.
  static inline int alive = 0;
  Counter() { ++alive; }
  ~Counter() override { --alive; }
  int value = 0;
  void increment() { ++value; }
  void add(int n) { value += n; }
  int current() const { return value; }
  // Takes an object pointer that may be null, to show how an empty value arrives as an argument.
  std::string describeSender(HVObject* sender) { return sender ? sender->className() : "nil"; }
};

class LoudCounter : public Counter {
  HV_CLASS(LoudCounter, Counter)
 public:
  void shout() { value *= 10; }
};

}  // namespace

HV_CLASS_DEFINE(Counter, {"increment", HVMethodOf(&Counter::increment)},
                {"add:", HVMethodOf(&Counter::add)}, {"current", HVMethodOf(&Counter::current)},
                {"describeSender:", HVMethodOf(&Counter::describeSender)})
HV_CLASS_DEFINE(LoudCounter, {"shout", HVMethodOf(&LoudCounter::shout)})

TEST(HVObject, RefsCountAndDestroy) {
  {
    HVRef<Counter> a = HVMake<Counter>();
    EXPECT_EQ(a->retainCount(), 1);
    HVRef<Counter> b = a;
    EXPECT_EQ(a->retainCount(), 2);
    // A reference to the base type shares the same count, so this is the third.
    HVRef<HVObject> base = b;
    EXPECT_EQ(a->retainCount(), 3);
    b.reset();
    base.reset();
    EXPECT_EQ(a->retainCount(), 1);
    EXPECT_EQ(Counter::alive, 1);
  }
  EXPECT_EQ(Counter::alive, 0);
}

TEST(HVObject, WeakReadsNullOnceGone) {
  HVWeak<Counter> weak;
  {
    HVRef<Counter> a = HVMake<Counter>();
    weak = a;
    EXPECT_EQ(weak.get(), a.get());
    HVRef<Counter> locked = weak.lock();
    // The strong reference and the locked one make 2; the weak one adds nothing.
    EXPECT_EQ(a->retainCount(), 2);
  }
  EXPECT_EQ(weak.get(), nullptr);
  EXPECT_FALSE(weak.lock());
  HVWeak<Counter> copy = weak;  // copies of a dead weak stay null
  EXPECT_TRUE(copy.expired());
}

TEST(HVObject, PerformThroughMethodTableAlongTheChain) {
  HVRef<LoudCounter> c = HVMake<LoudCounter>();
  EXPECT_TRUE(c->respondsToSelector("increment"));
  EXPECT_TRUE(c->respondsToSelector("shout"));
  EXPECT_FALSE(c->respondsToSelector("explode"));
  c->perform("add:", 4);
  c->perform("increment");
  c->perform("shout");
  // (0 + 4 + 1) * 10 = 50, which holds only if the calls ran in this order. "add:" and "increment"
  // are found in the superclass table.
  EXPECT_EQ(c->perform("current").intValue(), 50);
  EXPECT_EQ(c->perform("describeSender:", HVValue(c.get())).string(), "LoudCounter");
  EXPECT_EQ(c->perform("describeSender:", HVValue()).string(), "nil");
  EXPECT_TRUE(c->tryToPerform("increment", {}));
  // An unknown selector gives false here, whereas perform throws.
  EXPECT_FALSE(c->tryToPerform("explode", {}));
  EXPECT_THROW(c->perform("explode"), HVException);
}

TEST(HVClass, CreatesRegisteredClassesByName) {
  const HVClass* cls = HVClass::named("LoudCounter");
  ASSERT_NE(cls, nullptr);
  // Compared by address, so each class must have a single class object.
  EXPECT_EQ(cls->superclass(), &Counter::staticClass());
  HVRef<HVObject> obj = cls->createInstance();
  ASSERT_TRUE(obj);
  EXPECT_TRUE(obj->isKindOfClass("Counter"));
  EXPECT_TRUE(obj->isKindOfClass(HVObject::staticClass()));
  EXPECT_FALSE(HVClass::named("NoSuchClass"));
}
