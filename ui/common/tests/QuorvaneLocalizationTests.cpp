#include "ui/common/QuorvaneLocalization.h"

#include <gtest/gtest.h>
