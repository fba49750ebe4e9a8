/*
 * Registers one global GoogleTest environment during static initialisation, before tests run.
 */
#include "no_children_left.hpp"

namespace {
const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing_support::NoChildrenLeft);
}
