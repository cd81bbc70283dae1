/*
 * Constructs the processor by default and checks its reported name.
 */
#include <gtest/gtest.h>
#include "engine/KestruneProcessor.h"
TEST (Smoke, Name) { kst::KestruneProcessor p; EXPECT_EQ (p.getName(), "Quorvane Studio"); }
