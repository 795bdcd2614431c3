// Test entry: the same application object the program uses, then every test.

#include <gtest/gtest.h>

#include "velm_application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  TVelmApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
