// Against libsquish and nvcompress/nvdecompress (placeholder, filled below).
#include <gtest/gtest.h>
