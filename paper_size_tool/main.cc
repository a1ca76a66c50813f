// mediactl: adds or removes a user-defined label format of one printer model.
#include <cstdio>

#include "paper_size_tool/paper_size_tool.h"

int main(int argc, char* argv[]) {
  return RunPaperSizeTool(argc, argv, KX_DRIVER_ROOT_PATH, stdout, stderr);
}
