// mediactl: adds or removes a user-defined label format of one printer model.
#include <cstdio>

#include "mediactl/mediactl.h"

int main(int argc, char* argv[]) {
  return RunMediactl(argc, argv, KX_DRIVER_ROOT_PATH, stdout, stderr);
}
