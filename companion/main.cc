// kxpapertoolcups stand-in: accepts mediactl's two argument lists.
#include <cstdio>

#include "companion/kxpapertoolcups.h"

int main(int argc, char* argv[]) { return RunKxPaperToolCups(argc, argv, stderr); }
