// Reference counting of external objects, their two messages, and the play-back marker:
// registration of the play-back object and the loading of its module on demand.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "OrvoExternalObject.h"
#include "OrvoUnderPlayBack.h"

namespace {

constexpr const char* kNegativeMessage =
    "Negative ref counter in OrvoExternalObject. Is there a leak ?\n";
constexpr const char* kReleaseMessage =
    "You cannot delete an external object, please use 'Release'.\n";

// --- External objects --------------------------------------------------------------------------

// A client object that counts its destructions. Its destructor is public so that the test can
// also destroy it the wrong way.
class Probe : public OrvoExternalObject {
 public:
  explicit Probe(int* destroyed) : destroyed_(destroyed) {}
  Probe(const Probe&) = default;
  ~Probe() override { ++*destroyed_; }
  int ClientOperation0(void*) override { return 0; }
  int ClientOperation1(void*) override { return 1; }

 private:
  int* destroyed_;
};

class PlainShape : public OrvoExternalShape {
 public:
  int ClientOperation0(void*) override { return 0; }
  int ClientOperation1(void*) override { return 1; }
};

// Each scenario returns false as soon as an object went before its last Release (and then stops
// touching it); destroyed counts the destructions.
using Scenario = bool (*)(int* destroyed);

TEST(OrvoExternalObject, ReleaseCountsDownAndDeletesOnTheLastReference) {
  struct Case {
    const char* name;
    Scenario scenario;
    int expectedDestroyed;
    const char* expectedOutput;
  };
  const Case cases[] = {
      {"new object released once",
       [](int* d) {
         (new Probe(d))->Release();
         return true;
       },
       1, ""},
      {"AddRef then two Release calls",
       [](int* d) {
         auto* p = new Probe(d);
         p->AddRef();
         p->Release();
         if (*d != 0) return false;
         p->Release();
         return true;
       },
       1, ""},
      {"a copy of a count of 3 starts at 3",
       [](int* d) {
         auto* original = new Probe(d);
         original->AddRef();
         original->AddRef();
         auto* copy = new Probe(*original);
         copy->Release();
         copy->Release();
         if (*d != 0) return false;
         copy->Release();  // the third release deletes the copy
         if (*d != 1) return false;
         for (int i = 0; i < 3; ++i) original->Release();
         return true;
       },
       2, ""},
      {"copy assignment takes the count",
       [](int* d) {
         auto* target = new Probe(d);
         auto* source = new Probe(d);
         source->AddRef();
         *target = *source;  // target now holds 2
         target->Release();
         if (*d != 0) return false;
         target->Release();
         source->Release();
         source->Release();
         return true;
       },
       2, ""},
      {"destroying an object that still has its reference",
       [](int* d) {
         Probe onStack(d);
         return true;
       },
       1, kReleaseMessage},
  };
  for (const Case& c : cases) {
    int destroyed = 0;
    ::testing::internal::CaptureStdout();
    bool inOrder = c.scenario(&destroyed);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.expectedOutput) << c.name;
    EXPECT_TRUE(inOrder) << c.name << ": deleted before its last Release";
    EXPECT_EQ(destroyed, c.expectedDestroyed) << c.name;
  }
}

// Copies itself while it is being deleted: the copy starts with the count the object had at
// that moment, 0, which is the only sound way to hold an object whose count is not positive.
class Snapshotting : public Probe {
 public:
  Snapshotting(int* destroyed, Probe** copy) : Probe(destroyed), copy_(copy) {}
  ~Snapshotting() override { *copy_ = new Probe(static_cast<const Probe&>(*this)); }

 private:
  Probe** copy_;
};

TEST(OrvoExternalObject, ReleaseAtZeroOrBelowReportsAndDoesNotDelete) {
  int destroyed = 0;
  Probe* zero = nullptr;
  (new Snapshotting(&destroyed, &zero))->Release();
  ASSERT_NE(zero, nullptr);
  ASSERT_EQ(destroyed, 1);

  ::testing::internal::CaptureStdout();
  zero->Release();  // 0 -> -1
  zero->Release();  // -1 -> -2
  std::string released = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(released, std::string(kNegativeMessage) + kNegativeMessage);
  EXPECT_EQ(destroyed, 1);

  ::testing::internal::CaptureStdout();
  delete zero;  // the wrong way: reported, destroyed all the same
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), kReleaseMessage);
  EXPECT_EQ(destroyed, 2);
}

TEST(OrvoExternalShape, DefaultsOfAShapeThatDoesNotOverrideThem) {
  auto* shape = new PlainShape;
  EXPECT_EQ(shape->GetShapePrecision(), 0.0);
  double radius = -5, x = -5, y = -5, z = -5;
  shape->GetBoundingSphere(radius, x, y, z);
  EXPECT_EQ(radius, 1.0);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 0.0);
  EXPECT_EQ(z, 0.0);
  ::testing::internal::CaptureStdout();
  shape->Release();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace

// --- Play-back marker --------------------------------------------------------------------------

namespace {

constexpr const char* kPlayBackVariable = "PlayBack_zip";

class Marker : public OrvoUnderPlayBack {
 public:
  unsigned char IsActive() override { return 1; }
  int OnOperatorStream(int, OrvoOperator*, OrvoStream*) override { return 0; }
  int ClientOperation2(void*) override { return 2; }
  int ClientOperation3(void*) override { return 3; }
};

// The trace stream writes to standard output; in a child process it is sent to standard
// error, where the death-test machinery can match it.
void TraceToStderr() {
  std::cout.rdbuf(std::cerr.rdbuf());
}

// The one-shot state of the play-back marker lives for the whole process, so each scenario
// runs in a freshly started child.
class OrvoUnderPlayBackDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

}  // namespace

TEST(OrvoUnderPlayBack, TheFirstObjectRegistersItselfUntilItIsDestroyed) {
  ASSERT_EQ(OrvoUnderPlayBack::GetRegisteredObject(), nullptr);
  {
    Marker first;
    EXPECT_EQ(OrvoUnderPlayBack::GetRegisteredObject(), &first);
    {
      Marker second;
      Marker copy(first);
      copy = second;
      EXPECT_EQ(OrvoUnderPlayBack::GetRegisteredObject(), &first);
    }
    EXPECT_EQ(OrvoUnderPlayBack::GetRegisteredObject(), &first);
    // A registered object is returned without looking for the module.
    EXPECT_EQ(OrvoUnderPlayBack::GetSingleton(0), &first);
    EXPECT_EQ(OrvoUnderPlayBack::GetSingleton(1), &first);
    EXPECT_EQ(OrvoUnderPlayBack::HasDynamicLoadingBeenTried(), 0);
  }
  EXPECT_EQ(OrvoUnderPlayBack::GetRegisteredObject(), nullptr);
}

TEST_F(OrvoUnderPlayBackDeathTest, WithoutTheVariableNothingIsLoadedEvenIfItIsSetLater) {
  EXPECT_EXIT(
      {
        TraceToStderr();
        unsetenv(kPlayBackVariable);
        bool ok = OrvoUnderPlayBack::GetSingleton(0) == nullptr;
        setenv(kPlayBackVariable, "1", 1);
        ok = ok && OrvoUnderPlayBack::GetSingleton(0) == nullptr;
        ok = ok && OrvoUnderPlayBack::HasDynamicLoadingBeenTried() == 0;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST_F(OrvoUnderPlayBackDeathTest, AMissingModuleIsTracedOnceAndNotRetried) {
  EXPECT_EXIT(
      {
        TraceToStderr();
        setenv(kPlayBackVariable, "1", 1);
        bool ok = OrvoUnderPlayBack::GetSingleton(0) == nullptr;
        ok = ok && OrvoUnderPlayBack::HasDynamicLoadingBeenTried() == 1;
        ok = ok && OrvoUnderPlayBack::GetSingleton(0) == nullptr;
        ok = ok && OrvoUnderPlayBack::GetSingleton(1) == nullptr;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^<\\*\\* OrvoUnderPlayBack\n$");
}

TEST_F(OrvoUnderPlayBackDeathTest, AForcedFirstCallLoadsWithoutTheVariable) {
  EXPECT_EXIT(
      {
        TraceToStderr();
        unsetenv(kPlayBackVariable);
        bool ok = OrvoUnderPlayBack::GetSingleton(1) == nullptr;
        ok = ok && OrvoUnderPlayBack::HasDynamicLoadingBeenTried() == 1;
        ok = ok && OrvoUnderPlayBack::GetSingleton(1) == nullptr;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^<\\*\\* OrvoUnderPlayBack\n$");
}

TEST_F(OrvoUnderPlayBackDeathTest, AFailedForcedLoadIsNotRetriedWhenTheVariableIsFirstRead) {
  EXPECT_EXIT(
      {
        TraceToStderr();
        unsetenv(kPlayBackVariable);
        bool ok = OrvoUnderPlayBack::GetSingleton(1) == nullptr;
        setenv(kPlayBackVariable, "1", 1);
        ok = ok && OrvoUnderPlayBack::GetSingleton(0) == nullptr;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^<\\*\\* OrvoUnderPlayBack\n$");
}

TEST(OrvoUnderPlayBack, DeletedThroughTheBaseClassItUnregisters) {
  static_assert(std::has_virtual_destructor_v<OrvoUnderPlayBack>);
  OrvoUnderPlayBack* marker = new Marker;
  EXPECT_EQ(OrvoUnderPlayBack::GetRegisteredObject(), marker);
  delete marker;
  EXPECT_EQ(OrvoUnderPlayBack::GetRegisteredObject(), nullptr);
}

// Runs in parallel mode reach the first look-up from several threads at once: the variable is
// read and the module tried once, and the failure traced once.
TEST_F(OrvoUnderPlayBackDeathTest, ThreadsAskingAtOnceLookUpOnce) {
  EXPECT_EXIT(
      {
        TraceToStderr();
        setenv(kPlayBackVariable, "1", 1);
        std::atomic<int> found{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
          threads.emplace_back([&found] {
            for (int k = 0; k < 100; ++k)
              if (OrvoUnderPlayBack::GetSingleton(0)) ++found;
          });
        for (std::thread& t : threads) t.join();
        const bool ok = found == 0 && OrvoUnderPlayBack::HasDynamicLoadingBeenTried() == 1;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^<\\*\\* OrvoUnderPlayBack\n$");
}

// The play-back module of tests/fixtures/playback, when the build provides it: the dynamic
// loader finds it through LD_LIBRARY_PATH, which a child process reads when it starts.
class OrvoUnderPlayBackModuleTest : public OrvoUnderPlayBackDeathTest {
 protected:
  void SetUp() override {
#ifndef ORVO_TEST_PLAYBACK_MODULE_DIR
    GTEST_SKIP() << "the test play-back module is not part of this build";
#else
    OrvoUnderPlayBackDeathTest::SetUp();
    const char* previous = std::getenv("LD_LIBRARY_PATH");
    hadPath_ = previous != nullptr;
    if (hadPath_) previousPath_ = previous;
    setenv("LD_LIBRARY_PATH", ORVO_TEST_PLAYBACK_MODULE_DIR, 1);
#endif
  }
  void TearDown() override {
    if (hadPath_)
      setenv("LD_LIBRARY_PATH", previousPath_.c_str(), 1);
    else
      unsetenv("LD_LIBRARY_PATH");
  }
  bool hadPath_ = false;
  std::string previousPath_;
};

TEST_F(OrvoUnderPlayBackModuleTest, TheVariableLoadsTheModuleWhoseObjectRegisters) {
  EXPECT_EXIT(
      {
        TraceToStderr();
        setenv(kPlayBackVariable, "1", 1);
        OrvoUnderPlayBack* playBack = OrvoUnderPlayBack::GetSingleton(0);
        bool ok = playBack != nullptr && playBack->IsActive() == 1;
        // The answer comes from the module's own code.
        ok = ok && playBack->OnOperatorStream(0, nullptr, nullptr) == 7;
        ok = ok && OrvoUnderPlayBack::GetSingleton(0) == playBack;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST_F(OrvoUnderPlayBackModuleTest, AForcedCallLoadsTheModuleWithoutTheVariable) {
  EXPECT_EXIT(
      {
        TraceToStderr();
        unsetenv(kPlayBackVariable);
        bool ok = OrvoUnderPlayBack::GetSingleton(0) == nullptr;
        OrvoUnderPlayBack* playBack = OrvoUnderPlayBack::GetSingleton(1);
        ok = ok && playBack != nullptr && playBack->IsActive() == 1;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^$");
}
