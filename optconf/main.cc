// optconf: shows and changes the print settings of one printer model.
#include <cstdio>

#include "optconf/optconf.h"

int main(int argc, char* argv[]) {
  return RunOptconf(argc, argv, KX_DRIVER_ROOT_PATH, stdout, stderr);
}
