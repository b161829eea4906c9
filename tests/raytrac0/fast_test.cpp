// The fast engine against the faithful one (filled in with the engine).
#include <gtest/gtest.h>
