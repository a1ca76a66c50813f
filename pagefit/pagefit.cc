// Not built yet.
#include "pagefit/pagefit.h"

int RunPagefit(int, char* const[], FILE*, FILE*) { return 0; }
