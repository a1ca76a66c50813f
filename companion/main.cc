// kxpapertoolcups stand-in: accepts the paper size tool's two argument lists.
#include <cstdio>

#include "companion/kxpapertoolcups.h"

int main(int argc, char* argv[]) { return RunKxPaperToolCups(argc, argv, stderr); }
