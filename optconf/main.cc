// optconf: shows and changes the print settings of one printer model.
#include <cstdio>

#include "common/model_table.h"
#include "optconf/optconf.h"

static_assert(DriverRootFits(KX_DRIVER_ROOT_PATH),
              "the driver root is too long for the paths of a model's tree");

int main(int argc, char* argv[]) {
  return RunOptconf(argc, argv, KX_DRIVER_ROOT_PATH, stdout, stderr);
}
