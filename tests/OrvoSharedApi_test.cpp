// Links the shared library, not the static test build: every call here must resolve through
// the library's exported API, as it does for the solver's modules.
#include <gtest/gtest.h>

#include <sstream>

#include "OrvoUtilities.h"

TEST(OrvoSharedApi, StringsAndStreams) {
  OrvoString s("x");
  s << 42 << ' ' << 0.1;
  EXPECT_STREQ(s.str(), "x42 0.10000000000000001");
  std::ostringstream os;
  OrvoStream out(&os);
  out << orvsetw(2) << s.subString(0, 3) << orvendl;
  out.WriteDouble(1.0);
  EXPECT_EQ(os.str(), "  x42\n1");
}

TEST(OrvoSharedApi, ConfigurationAndSystem) {
  OrvoSetEnv("OrvoSharedApiKey", "7");
  EXPECT_EQ(OrvoGetEnvI("OrvoSharedApiKey"), 7);
  OrvoUnsetEnv("OrvoSharedApiKey");
  EXPECT_GE(GetGlobalParameters().GetPrecision(), 0);
  EXPECT_STREQ(OrvoGetFileExt("a/b.txt").str(), OrvoGetFileExt("a\\b.txt").str());
  (void)OrvoClock();
}

TEST(OrvoSharedApi, ContainersAndGeometry) {
  OrvoHashTable table;
  int a = 0, b = 0;
  table.Insert(&a);
  table.Insert(&b);
  EXPECT_EQ(table.Size(), 2);
  EXPECT_EQ(table.Locate(&a), &a);

  OrvoArray<int> ints;
  for (int i = 0; i < 40; ++i) ints.Append(i);
  EXPECT_EQ(ints.Size(), 40);
  OrvoBoolArray flags(10, 0);
  flags.Set(3, 1);
  EXPECT_EQ(flags.Count(), 1);

  Orvo3Vector x(1, 0, 0), y(0, 1, 0);
  Orvo3Vector z = (x ^ y);
  EXPECT_DOUBLE_EQ(z.Norm(), 1.0);
}

// Data and explicit template instantiations cross a DLL's boundary by other rules than plain
// functions (data through an import slot, every member of an instantiation exported on its own).
TEST(OrvoSharedApi, ExportedConstantsAndInstantiations) {
  EXPECT_EQ(OrvoEpsilon, 1e-15);
  const double* goal = &OrvoGoalAccuracy;  // the address, too, is the library's own
  EXPECT_EQ(*goal, 1e-12);

  ORVSTLVector<double, 36> values;
  for (int i = 0; i < 100; ++i) values.push_back(0.5 * i);  // grows past its inline part
  EXPECT_EQ(values.size(), 100);
  EXPECT_EQ(values[99], 49.5);

  int items[3] = {0, 0, 0};
  OrvoPriorityQueueWrapper<void*, OrvoMore<void*>> queue{OrvoMore<void*>(nullptr)};
  queue.Insert(&items[0], &items[3], static_cast<int>(sizeof(int)));
  ASSERT_EQ(queue.Size(), 3u);
  EXPECT_EQ(queue.Top(), &items[2]);  // without a comparison object, the greatest first
  queue.Pop();
  EXPECT_EQ(queue.Top(), &items[1]);
}
