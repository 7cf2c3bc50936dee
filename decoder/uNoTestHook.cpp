#include "uPrepareReaders.h"

void TestHook(int) {}
