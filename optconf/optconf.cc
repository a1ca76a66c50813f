// Not built yet.
#include "optconf/optconf.h"

int RunOptconf(int, char* const[], const std::string&, FILE*, FILE*) { return 0; }
