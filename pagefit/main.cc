// pagefit: tells a spooler filter how to fit a job's page onto the label.
#include <cstdio>

#include "pagefit/pagefit.h"

int main(int argc, char* argv[]) { return RunPagefit(argc, argv, stdout, stderr); }
